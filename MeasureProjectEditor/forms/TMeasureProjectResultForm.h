// The project page of the navigator: the path of the project file and, on a tab of its
// own, the project's general information in a template-driven ini editor. The lamp button
// opens the lamp-set dialog and an edited LID flux recomputes the operating efficiency.
// Edits change only the page's copy of the information; nothing goes back to the file.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "TMeasureProjectInfoParam.h"
#include "TPathEdit.h"

class QLabel;
class QTabWidget;
class QVMemIniFile;
class QVIniFile;
class TIniFileEditForm;
class TMeasureProjectName;

class TMeasureProjectInfoParamForm : public QWidget {
  Q_OBJECT

 public:
  explicit TMeasureProjectInfoParamForm(QWidget* owner);
  ~TMeasureProjectInfoParamForm() override;

  // Takes a copy of the information and rebuilds the editor from template, the project's
  // user template and the values.
  void vSetParam(const TMeasureProjectInfoParam& param);
  void vSetReadOnly(bool readOnly);
  // Sections "<parent>/<name>/UserTemplate/<x>" of a project file as sections "<x>"; null
  // when none.
  static std::unique_ptr<QVMemIniFile> pGetUserTemplate(const char* projectFile, const char* parent, const char* name);

  // Fluxes of the information: LID flux "Lvk"/"Lichtstrom"; lamp flux the sum over the
  // lamps, or the LID flux when that sum is 0 (found false then).
  static void _vGetFluxes(QVIniFile& ini, double& lampFlux, double& lidFlux, bool& found);
  // "Betriebswirkungsgrad" in percent: 100 for a lamp flux up to 0.001; else LID / lamp
  // flux x 100, held at 100 only when no lamp flux was found.
  // The same of the shown information and its lamp list.
  void _vGetProjectFluxes(double& lampFlux, double& lidFlux, bool& found);
  // The information as the page shows it: its lamp list as the section "Lampe" holds lamps
  // in a result ("Anzahl", "Typ0", "Nummer0", "Leistung0", "Lichtstrom0", ...).
  QVMemIniFile _shownInfo();
  static double dEfficiency(double lampFlux, double lidFlux, bool found);
  void _vUpdateEfficiency(double lampFlux, double lidFlux, bool found);

  TMeasureProjectInfoParam& rGetInfoParam() { return _rInfoParam; }
  TIniFileEditForm* pGetEditor() const { return _pEditor; }

  QWidget* Panel1 = nullptr;

 public slots:
  void btLampen(QObject* sender);
  void vIFEFedLumFluxOnEditExit(QObject* sender);

 private:
  void _vFillEditor();
  void _vApplyReadOnly();

  TMeasureProjectInfoParam _rInfoParam;
  TIniFileEditForm* _pEditor = nullptr;
  bool _bReadOnly = false;
};

class TMeasureProjectResultForm : public QWidget {
  Q_OBJECT

 public:
  explicit TMeasureProjectResultForm(QWidget* owner);
  ~TMeasureProjectResultForm() override;

  void vShowProject(const TMeasureProjectName& name);
  // Kept for the information page when it is created later.
  void vSetReadOnly(bool readOnly);
  TMeasureProjectInfoParamForm* pGetInfoForm() const { return _pInfoForm; }

  QWidget* Panel1 = nullptr;
  QLabel* lbMProject = nullptr;
  TPathEdit* edProjectFilename = nullptr;  // the project file, its middle left out when long
  QTabWidget* PageControl1 = nullptr;

 private:
  void FormCreate();

  TMeasureProjectInfoParamForm* _pInfoForm = nullptr;
  bool _bReadOnly = false;
  bool _bReadOnlyAsked = false;
};
