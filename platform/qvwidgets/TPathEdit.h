// A read-only field that shows a path. A path longer than the field shows its beginning and
// its end (the file's name) with "…" between them, never only its end; the whole path is the
// field's tool tip, and stands in the field while it has the focus, so it can be selected and
// copied whole.
#pragma once

#include <QLineEdit>

class TPathEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TPathEdit(QWidget* parent = nullptr);

  void vSetPath(const QString& path);
  const QString& sPath() const { return _path; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void _vShow();
  QString _path;
};
