// A text field for one value that wraps its text at its width instead of scrolling it
// sideways: a remark of a whole sentence stands on as many lines as it needs. It acts as a
// line edit does: Return and Enter end the entry, Tab goes on to the next field, a line break
// typed or pasted becomes a space; leaving it (also for a menu of the menu bar), or a command
// taking the focused entry, ends the entry too; its own context menu does not.
#pragma once

#include <QPlainTextEdit>

#include "VclFields.h"

class TWrapEdit : public QPlainTextEdit, public vcl::IPendingEntry {
  Q_OBJECT
 public:
  explicit TWrapEdit(QWidget* parent = nullptr);

  QString text() const { return toPlainText(); }
  // Shows the text (line breaks become spaces) as the value held: nothing is pending.
  void setText(const QString& text);
  // True when the user changed the text since it was set.
  bool isModified() const;

  // The height that shows every line of the text at this width, frame included; never less
  // than a line edit's.
  int iHeightForWidth(int width) const;
  // The width of the text on one line, frame included: what it needs not to wrap.
  int iOneLineWidth() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override { return iHeightForWidth(width); }
  bool hasHeightForWidth() const override { return true; }

  // vcl::IPendingEntry: text typed and not yet ended as an entry.
  bool bHasPendingEntry() const override { return _bPending; }
  bool bTakePendingEntry() override;

 signals:
  // The entry ended (Return, Enter, the focus left, a command took it) after the text changed.
  void editingFinished();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  void _vFinish();
  int _iLineEditHeight() const;
  bool _bPending = false;
  bool _bSetting = false;
};
