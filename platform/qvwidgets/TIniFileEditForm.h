// Ini editor: a tree of sections and keys built from a template (format in README.md),
// each key with a typed field. Hosts bind answers to the fields of given keys, read and
// write values through the editor, and ask which entries are selected.
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "QVMemIniFile.h"

class QTreeWidget;
class QTreeWidgetItem;
class QVIniFile;

class TIniFileEditForm : public QWidget {
  Q_OBJECT

 public:
  enum class EType { String, Integer, Float, Bool, Date, Info, Button };
  // Selection state bits: entries are selected (0x02 and 0x20 together); 0x01 a whole
  // section is among them; 0x04 the editor is read-only.
  static constexpr int kSelected = 0x22;
  static constexpr int kSectionSelected = 0x01;
  static constexpr int kReadOnly = 0x04;

  using THandler = std::function<void(QObject* sender)>;

  explicit TIniFileEditForm(QWidget* owner = nullptr);
  ~TIniFileEditForm() override;

  // Held while many fields are added or shown: the value column is fitted once when the
  // last update ends, not after every field (each fit measures every entry's caption).
  class TUpdate {
   public:
    explicit TUpdate(TIniFileEditForm& form);
    ~TUpdate();
    TUpdate(const TUpdate&) = delete;
    TUpdate& operator=(const TUpdate&) = delete;

   private:
    TIniFileEditForm& _form;
  };

  // Removes every section, key and control state; bound answers stay.
  void vClear();
  // Builds the fields: the list section names the sections shown (in its order), each
  // template section the keys and their types; the user template adds sections and keys
  // of its own (same format). Values stay as they were for keys that remain.
  void vReadTemplate(const QVIniFile& templ, const std::string& listSection, const QVIniFile* userTemplate = nullptr);
  // Takes the values of the shown sections; keys the template does not name show as text.
  void vReadIni(const QVIniFile& ini);
  // The section as the ini holds it: a key it no longer has goes, unless the template names it.
  void vRefreshSection(const QVIniFile& ini, const std::string& section);
  // Writes every value field (not info, not button) of the shown sections; an empty one only
  // where the ini holds its key.
  void vWriteIni(QVIniFile& ini) const;

  // Field values. Reads of a missing entry give the default.
  bool bSectionExists(const std::string& section) const;
  bool bEntryExists(const std::string& section, const std::string& key) const;
  std::string sReadString(const std::string& section, const std::string& key, const std::string& def) const;
  double dReadFloat(const std::string& section, const std::string& key, double def) const;
  int iReadInteger(const std::string& section, const std::string& key, int def) const;
  bool bReadBool(const std::string& section, const std::string& key, bool def) const;
  // Writes set a field's value (a missing key is added to its section, as text).
  void vWriteString(const std::string& section, const std::string& key, const std::string& value);
  void vWriteFloat(const std::string& section, const std::string& key, double value);
  void vWriteInteger(const std::string& section, const std::string& key, int value);
  void vWriteBool(const std::string& section, const std::string& key, bool value);
  void vDeleteSection(const std::string& section);
  void vDeleteEntry(const std::string& section, const std::string& key);

  // The control of a key: a button's click, or the end of an edit of a value field.
  void vSetControlAnswer(const std::string& section, const std::string& key, THandler handler);
  // Runs when the selection changes.
  void vSetSelectAnswer(std::function<void()> handler) { _selectAnswer = std::move(handler); }
  // The editor's handling of leaving a field: takes the field's text; true when the sender
  // is a value field of this editor whose text is valid (a change then sets bIsChange).
  bool bOnEditExit(QObject* sender);
  // The key's control (made now when it was not yet: a field gets its control when its row is
  // first shown, so that a file of many thousand keys opens at once).
  QWidget* pGetControl(const std::string& section, const std::string& key) const;
  // The text of a key's button, on the button and as its row's caption (a host that shows what
  // the button would edit says so); nothing for a key without a button. The next template read
  // brings the template's caption back.
  void vSetButtonText(const std::string& section, const std::string& key, const std::string& text);

  bool bIsChange() const { return _bChange; }
  void vSetChange(bool on) { _bChange = on; }

  void vSetReadOnly(bool on);
  bool bGetReadOnly() const { return _bReadOnly; }
  // Access level of the user: keys of a higher minimum level are not shown.
  void vSetOperationMode(int level);
  int iGetOperationMode() const { return _iLevel; }

  // An integer state per key, kept by the editor for its hosts (0 when never set).
  void vSetControlState(const std::string& section, const std::string& key, int state);
  int iGetControlState(const std::string& section, const std::string& key) const;

  // Selected entries as parallel lists; an empty key stands for the whole section.
  bool bGetEntriesSeleted(std::vector<std::string>& sections, std::vector<std::string>& keys) const;
  int iGetEntriesSeletedState() const;

  QTreeWidget* pGetTree() const;
  // Shown sections and their keys, in order.
  std::vector<std::string> vsGetSections() const;
  std::vector<std::string> vsGetKeys(const std::string& section) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct TField;
  struct TSection;
  // Sizes of the controls that rows without a control yet are measured with: texts are
  // measured with the font, frames and one-line heights once per font and style.
  struct TMetrics;
  // A field's row, which knows its field.
  struct TFieldItem;

  TSection* _pSection(std::string_view name) const;
  static TField* _pField(const TSection& s, std::string_view key);
  TField* _pField(std::string_view section, std::string_view key) const;
  TField* _pFieldOf(const QObject* control) const;
  static TField* _pFieldOf(const QTreeWidgetItem* item);
  TSection& _rAddSection(const std::string& name, const std::string& caption);
  TField& _rAddField(TSection& s, const std::string& key, const std::string& spec);
  void _vForgetField(TField& f);
  // Puts the sections added during an update into the tree.
  void _vAttachPending();
  void _vMakeControl(TField& f);
  // Takes the control off its row (the value stays in the field).
  void _vReleaseControl(TField& f);
  void _vReleaseControls(bool keepInSight);
  QWidget* _pControl(TField& f);
  // Makes the controls of the rows in sight.
  void _vMakeVisibleControls();
  // Tab and Backtab go from field to field in the order of the rows.
  bool _bFocusNextField(bool next);
  void _vShowValue(TField& f);
  void _vSetRowHeight(TField& f, int height);
  // Before a row's text, hint or control changes (the row of field, when given).
  void _vRowsChange(const TField* field = nullptr);
  // The text a text, date or info field shows for its value.
  QString _qsShownText(const TField& f) const;
  const TMetrics& _rMetrics();
  void _vMeasure(TField& f, int bound);
  void _vFitValueColumn();
  // Fits the value column now, or when the last update ends; changed (when given) is measured
  // again.
  void _vRefit(TField* changed = nullptr);
  void _vEditEnded(QWidget* control);
  void _vSetValue(TField& f, const std::string& value, bool byUser);
  void _vApplyAccess();
  void _vApplyAccess(TField& f);
  void _vTemplateKey(TSection& s, const std::string& key, const std::string& spec);
  TField& _rAddDataField(TSection& s, const std::string& key);
  void _vTemplateSections(const QVIniFile& t, const std::string& listSection);

  QTreeWidget* _pTree;
  std::vector<std::unique_ptr<TSection>> _sections;
  // Indexes kept with the sections and fields: a name finds its section, a control its field
  // (a section finds its keys, a row knows its field).
  std::unordered_map<std::string_view, TSection*, QVMemIniFile::TNoCaseHash, QVMemIniFile::TNoCaseEqual> _sectionIndex;
  std::unordered_map<const QObject*, TField*> _controlFields;
  std::unique_ptr<TMetrics> _pMetrics;
  // What the value column was fitted to: the widest texts and units, the column's width, and
  // the fields measured again at the next fit (every field when `all`).
  struct TFit {
    bool all = true;
    int oneLine = 0, wrapped = 0, units = 0, width = -1;
    int viewport = -1;  // the width of the view beside which it was fitted
    std::vector<TField*> queue;
  };
  TFit _fit;
  bool _bMakingControls = false;
  std::vector<QTreeWidgetItem*> _pendingTops;  // items of sections added during an update
  std::vector<TField*> _inSight;  // the fields of the rows in sight
  TField* _pHeld = nullptr;        // its control stays, in sight or not
  std::map<std::string, THandler> _answers;  // "section\nkey" lowered
  std::map<std::string, int> _states;
  std::function<void()> _selectAnswer;
  bool _bChange = false;
  bool _bReadOnly = false;
  bool _bShowing = false;
  int _iLevel = 0;
  int _iUpdates = 0;  // TUpdate objects alive
  bool _bFitPending = false;
};
