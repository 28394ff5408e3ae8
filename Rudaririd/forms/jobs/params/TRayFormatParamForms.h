// The job forms of the nine ray-file target formats. One implementation: tabs
// "Allgemein" (the shared general page), "Formatspezifisch" (title and/or length unit, or
// nothing) and, for the spectral formats, "Spektrum" (the shared spectrum page). Each
// form holds its own copies of the format's parameters and of the merge parameters and
// hands them out on request.
#pragma once

#include <QWidget>
#include <string>

#include "TMergeParam.h"
#include "TProjectType.h"
#include "TRayFormatParam.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class TAssociateSpectrumParamForm;
class TGenerateRaysParamForm;

// What a format's form shows.
struct TFormatFormOptions {
  bool bTitle = false;      // edTitle on the format tab
  bool bUnit = false;       // rgUnit on the format tab
  bool bSpectrum = false;   // tab tsSpectrum
  bool bFormatTab = true;   // tab tsFormatSpecific shown
  const char* sCaptionDe = nullptr;  // caption set by vTranslate (none when null)
  const char* sCaptionEn = nullptr;
};

class TRayFormatParamForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kTitleLength = 24;

  // The general page's values are taken first.
  TMergeParam& rGetMergeParam();
  bool bIsChanged() const;
  void vClearChanged();
  void vTranslate();
  const TFormatFormOptions& rGetOptions() const { return mOptions; }
  // The selected item of rgUnit: the unit code (0 mm, 1 cm, 2 inch, 3 m).
  int iGetUnitIndex() const;
  TGenerateRaysParamForm* pGetGenerateRaysPage() const { return pGenerateRaysPage; }
  TAssociateSpectrumParamForm* pGetSpectrumPage() const { return pSpectrumPage; }

  QTabWidget* PageControl1 = nullptr;
  QWidget* tsGenerateRaysParam = nullptr;
  QWidget* tsFormatSpecific = nullptr;
  QWidget* tsSpectrum = nullptr;  // spectral forms only
  QLabel* lbTitle = nullptr;
  QLineEdit* edTitle = nullptr;
  QGroupBox* rgUnit = nullptr;
  QRadioButton* rbUnit[4] = {};  // the items of rgUnit
  QLabel* lbNoSettings = nullptr;  // the dash of a format without settings

 public slots:
  void commitClick();

 protected:
  TRayFormatParamForm(QWidget* owner, TProjectType projectType, const TMergeParam& mergeParam,
                      const std::string& sourcePath, const TFormatFormOptions& options);
  // Builds the pages on the subclass's copy (called once that copy exists).
  void FormCreate(TGenerateRaysParam* param);
  void _vShowParam(const std::string& sourcePath);
  void _vTakeParam();
  void _vSetUnitIndex(int index);

  virtual std::string _sGetTitle() const = 0;
  virtual void _vSetTitle(const std::string& title) = 0;
  virtual int _iGetUnit() const = 0;
  virtual void _vSetUnit(int unit) = 0;

  TProjectType eProjectType;
  TMergeParam MergeParam;
  std::string sSourcePath;
  bool bUpdating = false;
  bool bChanged = false;
  TGenerateRaysParamForm* pGenerateRaysPage = nullptr;
  TAssociateSpectrumParamForm* pSpectrumPage = nullptr;

 private:
  TFormatFormOptions mOptions;
};

// The copy of the format's parameters and the calls whose types differ per format.
template <class P>
class TRayFormatParamFormT : public TRayFormatParamForm {
 public:
  // sourcePath is used by the spectral forms only.
  void vSetParam(const P& param, const TMergeParam& mergeParam, const std::string& sourcePath = std::string()) {
    Param = param;
    MergeParam = mergeParam;
    _vShowParam(sourcePath);
  }
  // Every page's values are taken first.
  P& rGetParam() {
    _vTakeParam();
    return Param;
  }

 protected:
  TRayFormatParamFormT(QWidget* owner, TProjectType projectType, const P& param, const TMergeParam& mergeParam,
                       const std::string& sourcePath, const TFormatFormOptions& options)
      : TRayFormatParamForm(owner, projectType, mergeParam, sourcePath, options), Param(param) {
    FormCreate(&Param);
  }
  std::string _sGetTitle() const override {
    if constexpr (requires(const P& p) { p.sGetTitle(); }) return Param.sGetTitle();
    return std::string();
  }
  void _vSetTitle(const std::string& title) override {
    if constexpr (requires(P& p) { p.SetTitle(std::string()); }) Param.SetTitle(title);
  }
  int _iGetUnit() const override {
    if constexpr (requires(const P& p) { p.iGetUnit(); }) return Param.iGetUnit();
    return 0;
  }
  void _vSetUnit(int unit) override {
    if constexpr (requires(P& p) { p.SetUnit(0); }) Param.SetUnit(unit);
  }

  P Param;
};

class TAsapParamForm : public TRayFormatParamFormT<TAsapParam> {
  Q_OBJECT
 public:
  TAsapParamForm(QWidget* owner, TProjectType projectType, const TAsapParam& param, const TMergeParam& mergeParam);
};

class TLucidShapeParamForm : public TRayFormatParamFormT<TLucidShapeParam> {
  Q_OBJECT
 public:
  TLucidShapeParamForm(QWidget* owner, TProjectType projectType, const TLucidShapeParam& param,
                       const TMergeParam& mergeParam, const std::string& sourcePath);
};

class TLightToolsBinaryParamForm : public TRayFormatParamFormT<TLightToolsParam> {
  Q_OBJECT
 public:
  TLightToolsBinaryParamForm(QWidget* owner, TProjectType projectType, const TLightToolsParam& param,
                             const TMergeParam& mergeParam, const std::string& sourcePath);
};

class TZemaxParamForm : public TRayFormatParamFormT<TZemaxParam> {
  Q_OBJECT
 public:
  TZemaxParamForm(QWidget* owner, TProjectType projectType, const TZemaxParam& param, const TMergeParam& mergeParam,
                  const std::string& sourcePath);
};

class TTraceProParamForm : public TRayFormatParamFormT<TTraceProParam> {
  Q_OBJECT
 public:
  TTraceProParamForm(QWidget* owner, TProjectType projectType, const TTraceProParam& param,
                     const TMergeParam& mergeParam, const std::string& sourcePath);
};

class TSpeosParamForm : public TRayFormatParamFormT<TSpeosParam> {
  Q_OBJECT
 public:
  TSpeosParamForm(QWidget* owner, TProjectType projectType, const TSpeosParam& param, const TMergeParam& mergeParam,
                  const std::string& sourcePath);
};

class TSimuluxParamForm : public TRayFormatParamFormT<TSimuluxParam> {
  Q_OBJECT
 public:
  TSimuluxParamForm(QWidget* owner, TProjectType projectType, const TSimuluxParam& param,
                    const TMergeParam& mergeParam);
};

class TPhotopiaParamForm : public TRayFormatParamFormT<TPhotopiaParam> {
  Q_OBJECT
 public:
  TPhotopiaParamForm(QWidget* owner, TProjectType projectType, const TPhotopiaParam& param,
                     const TMergeParam& mergeParam);
};

class TTM25ParamForm : public TRayFormatParamFormT<TTM25Param> {
  Q_OBJECT
 public:
  TTM25ParamForm(QWidget* owner, TProjectType projectType, const TTM25Param& param, const TMergeParam& mergeParam,
                 const std::string& sourcePath);
};
