// Small stay-on-top window for long container operations: caption, comment, a bar from 0
// to 100 and a button that asks the operation to stop (or closes the window once it ended).
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

class TProgressForm : public QDialog {
  Q_OBJECT

 public:
  explicit TProgressForm(QWidget* owner);

  void vSetComment(const std::string& text);
  // text may be null (the comment stays); finished turns the button into "Schließen".
  void vSetProgress(const char* text, int position, bool finished);
  bool bIsCancelled() const { return _bCancelled; }
  bool bIsFinished() const { return _bFinished; }

  QLabel* lbComment = nullptr;
  QProgressBar* pbProgress = nullptr;
  QPushButton* btCancel = nullptr;

 public slots:
  // Records the cancel request; after the end of a failed operation it closes the window.
  void btCancelClick();

 private:
  bool _bCancelled = false;
  bool _bFinished = false;
};
