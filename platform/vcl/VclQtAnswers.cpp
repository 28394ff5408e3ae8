// The answers of a running program: Qt's own dialogs.
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QStandardPaths>
#include <QTextEdit>
#include <QUrl>
#include <algorithm>
#include <memory>

#include "TLanguage.h"
#include "VclAnswers.h"
#include "VclDialogs.h"
#include "qvexception.h"

namespace vcl {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }

QMessageBox::StandardButton eStandard(int id) {
  switch (id) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    default: return QMessageBox::No;
  }
}

const char* sButtonText(int id) {
  switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return TLanguage::TLanguageString("Abbrechen", "Cancel");
    case IDABORT: return TLanguage::TLanguageString("Abbrechen", "Abort");
    case IDRETRY: return TLanguage::TLanguageString("Wiederholen", "Retry");
    case IDIGNORE: return TLanguage::TLanguageString("Ignorieren", "Ignore");
    case IDYES: return TLanguage::TLanguageString("Ja", "Yes");
    default: return TLanguage::TLanguageString("Nein", "No");
  }
}

QMessageBox::Icon eIcon(unsigned flags) {
  switch (flags & MB_ICONMASK) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}
// The file list of Qt's dialog with its dates and sizes in the locale of the program's
// language (Qt's default locale) instead of the system's.
class TScreenLanguageFiles : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (files && role == Qt::DisplayRole && index.isValid()) {
      const QModelIndex source = mapToSource(index);
      if (index.column() == 3) return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
      if (index.column() == 1 && !files->isDir(source)) return QLocale().formattedDataSize(files->size(source));
    }
    return QIdentityProxyModel::data(index, role);
  }
};

}  // namespace

void vInScreenLanguage(QFileDialog& dialog) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (!dialog.proxyModel()) dialog.setProxyModel(new TScreenLanguageFiles(&dialog));
}

namespace {
// A box grows with its text up to a width of its own (the screen's width less 480 pixels, at
// most 1000; a screen of up to 1024 pixels' width) and wraps the text at blanks; a word wider
// than the text's room there was cut where the box ends, mid-word and without a sign. Such a
// word (a folder name of 247 characters) shows its beginning and its end with "…" between
// them, and the text gets the room of its widest word: nothing is cut. Returns whether a word
// was shown in part.
bool bFitWords(QMessageBox& box) {
  auto* label = box.findChild<QLabel*>("qt_msgbox_label");
  if (!label) return false;
  const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
  const int width = screen ? screen->availableGeometry().width() : 1024;
  const int widest = width <= 1024 ? width : std::min(width - 480, 1000);
  // What the box puts beside its text (margins, the icon and the room between them): the
  // layout's least width less a width given to the text alone.
  constexpr int kProbe = 4000;
  label->setMinimumWidth(kProbe);
  box.layout()->invalidate();
  const int around = box.layout()->minimumSize().width() - kProbe;
  label->setMinimumWidth(0);
  const QFontMetrics fm(label->font());
  // Two characters kept for the window's frame, which the box's own width leaves out.
  const int room = std::max(widest - around - 2 * fm.averageCharWidth(), 20 * fm.averageCharWidth());
  bool elided = false;
  int longest = 0;
  QStringList lines = box.text().split('\n');
  for (QString& line : lines) {
    QStringList words = line.split(' ');
    for (QString& word : words) {
      if (fm.horizontalAdvance(word) > room) {
        word = fm.elidedText(word, Qt::ElideMiddle, room);
        elided = true;
      }
      longest = std::max(longest, fm.horizontalAdvance(word));
    }
    line = words.join(' ');
  }
  if (elided) box.setText(lines.join('\n'));
  // A word wider than the room the box gives a text it wraps (half the screen, at most 500
  // pixels, less what stands beside the text) sets the text's least width (a few pixels more
  // for the label's own rounding), which the box then gives it; the box measures other texts
  // itself.
  if (longest > std::min(width / 2, 500) - around) {
    label->setMinimumWidth(std::min(longest + 2, room));
    box.layout()->invalidate();
  }
  return elided;
}
}  // namespace

// Built apart from showing it, so the gallery can draw the very box a program shows.
QMessageBox* pMakeMessageBox(const TMessageRequest& request) {
  auto* box = new QMessageBox(eIcon(request.uFlags), q(request.sCaption), q(request.sText),
                              QMessageBox::NoButton, request.pParent);
  // A word too wide for any box is shown in part; the whole text leads the details.
  std::string details = request.sDetails;
  if (bFitWords(*box)) details = request.sText + (details.empty() ? "" : "\n\n" + details);
  const int def = iMessageBoxDefaultButton(request.uFlags);
  const auto buttons = viMessageBoxButtons(request.uFlags);
  for (int id : buttons) {
    QPushButton* b = box->addButton(eStandard(id));
    b->setText(QString::fromUtf8(sButtonText(id)));
    if (id == def) box->setDefaultButton(b);
  }
  // Esc and the close box answer Cancel where there is one, the only button otherwise.
  const int esc = iMessageBoxCancelAnswer(request.uFlags);
  if (esc == IDCANCEL || buttons.size() == 1) box->setEscapeButton(box->button(eStandard(esc)));
  if (!details.empty()) {
    box->setDetailedText(q(details));
    // Qt names its details button in English only: here it follows the program's language.
    const QString show = QString::fromUtf8(TLanguage::TLanguageString("Details...", "Details..."));
    const QString hide = QString::fromUtf8(TLanguage::TLanguageString("Details ausblenden", "Hide details"));
    for (QAbstractButton* b : box->buttons()) {
      if (box->buttonRole(b) != QMessageBox::ActionRole) continue;
      auto label = [b, show, hide] {
        bool shown = false;
        for (QTextEdit* t : b->window()->findChildren<QTextEdit*>()) shown = shown || t->isVisible();
        b->setText(shown ? hide : show);
      };
      label();
      QObject::connect(b, &QAbstractButton::clicked, b, label);  // after Qt's own toggle
      const QFontMetrics fm(b->font());
      b->setMinimumWidth(std::max(fm.horizontalAdvance(show), fm.horizontalAdvance(hide)) + 4 * fm.averageCharWidth());
    }
  }
  return box;
}

int TQtAnswers::iMessageBox(const TMessageRequest& request) {
  std::unique_ptr<QMessageBox> box(pMakeMessageBox(request));
  box->exec();
  QAbstractButton* clicked = box->clickedButton();
  for (int id : viMessageBoxButtons(request.uFlags))
    if (clicked && clicked == box->button(eStandard(id))) return id;
  return iMessageBoxCancelAnswer(request.uFlags);
}

bool TQtAnswers::bFileDialog(const TFileDialogRequest& request, TFileDialogAnswer& answer) {
  QFileDialog dialog(request.pParent, q(request.sTitle), q(request.sInitialDir));
  vInScreenLanguage(dialog);
  if (request.eKind == EFileDialogKind::Folder) {
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!request.sFileName.empty()) dialog.setDirectory(q(request.sFileName));
  } else {
    QStringList filters;
    for (const auto& f : vsQtFilters(request.sFilter)) filters << q(f);
    if (!filters.isEmpty()) {
      dialog.setNameFilters(filters);
      const int i = request.iFilterIndex - 1;
      if (i >= 0 && i < filters.size()) dialog.selectNameFilter(filters[i]);
    }
    if (request.eKind == EFileDialogKind::Save) {
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      if (!request.bOverwritePrompt) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
      dialog.setFileMode(request.bMultiSelect ? QFileDialog::ExistingFiles
                         : request.bFileMustExist ? QFileDialog::ExistingFile
                                                  : QFileDialog::AnyFile);
    }
    // The suffix a name typed without one gets follows the filter the user chooses, so the
    // dialog's own question before replacing a file asks about the file that is written.
    auto suffix = [&dialog, &request, filters](const QString& chosen) {
      const int index = static_cast<int>(filters.indexOf(chosen)) + 1;
      dialog.setDefaultSuffix(q(sDefaultExtension(request.sFilter, index > 0 ? index : request.iFilterIndex,
                                                   request.sDefaultExt)));
    };
    suffix(dialog.selectedNameFilter());
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, suffix);
    if (!request.sFileName.empty()) dialog.selectFile(q(request.sFileName));
  }
  if (dialog.exec() != QDialog::Accepted) return false;
  answer.vsFiles.clear();
  for (const QString& f : dialog.selectedFiles()) answer.vsFiles.push_back(f.toStdString());
  answer.iFilterIndex = request.iFilterIndex;
  if (request.eKind != EFileDialogKind::Folder) {
    const int i = dialog.nameFilters().indexOf(dialog.selectedNameFilter());
    if (i >= 0) answer.iFilterIndex = i + 1;
  }
  return !answer.vsFiles.empty();
}

bool TQtAnswers::bInputQuery(const std::string& caption, const std::string& prompt, std::string& value,
                             QWidget* parent) {
  bool ok = false;
  const QString text = QInputDialog::getText(parent, q(caption), q(prompt), QLineEdit::Normal, q(value), &ok);
  if (ok) value = text.toStdString();
  return ok;
}

bool TQtAnswers::bChooseColor(uint32_t& color, QWidget* parent) {
  const QColor initial(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                       static_cast<int>((color >> 16) & 0xFF));
  const QColor c = QColorDialog::getColor(initial, parent);
  if (!c.isValid()) return false;
  color = static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
          (static_cast<uint32_t>(c.blue()) << 16);
  return true;
}

bool TQtAnswers::bPrintSetup(QPrinter& printer, QWidget* parent) {
  QPrintDialog dialog(&printer, parent);
  return dialog.exec() == QDialog::Accepted;
}

namespace {
// The first line a desktop tool writes (empty when it fails or says nothing).
QString sToolAnswer(const QString& tool, const QStringList& args) {
  QProcess p;
  p.start(tool, args);
  if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    p.kill();
    p.waitForFinished(1000);
    return {};
  }
  return QString::fromLocal8Bit(p.readAllStandardOutput()).section('\n', 0, 0).trimmed();
}
}  // namespace

bool TQtAnswers::bOpenDocument(const std::string& path, std::string& why) {
  why.clear();
  // xdg-open starts (and Qt reports success) whether or not any program takes the file: the
  // desktop is asked for the program of the file's type first, so a file nobody opens is said
  // so, with what is missing.
  const QString mime = QStandardPaths::findExecutable("xdg-mime");
  if (!mime.isEmpty()) {
    const QString type = sToolAnswer(mime, {"query", "filetype", q(path)});
    if (type.isEmpty()) {
      why = TLanguage::TLanguageString("der Arbeitsplatz kennt den Typ der Datei nicht ('xdg-mime query filetype' nennt keinen)",
                                       "the desktop does not know the file's type ('xdg-mime query filetype' names none)");
      return false;
    }
    if (sToolAnswer(mime, {"query", "default", type}).isEmpty()) {
      const std::string t = type.toStdString();
      why = qv::format(TLanguage::TLanguageString(
                           "auf diesem Rechner ist kein Programm für Dateien des Typs '%s' eingerichtet "
                           "('xdg-mime query default %s' nennt keines)",
                           "no program for files of type '%s' is set up on this computer ('xdg-mime query default %s' "
                           "names none)"),
                       t.c_str(), t.c_str());
      return false;
    }
  }
  const QString open = QStandardPaths::findExecutable("xdg-open");
  if (!open.isEmpty()) {
    if (QProcess::startDetached(open, {q(path)})) return true;
    why = qv::format(TLanguage::TLanguageString("'%s' kann nicht gestartet werden", "'%s' cannot be started"),
                     open.toStdString().c_str());
    return false;
  }
  if (QDesktopServices::openUrl(QUrl::fromLocalFile(q(path)))) return true;
  why = TLanguage::TLanguageString(
      "auf diesem Rechner ist weder xdg-open (Paket xdg-utils) noch ein anderer Dienst zum Öffnen von Dateien installiert",
      "neither xdg-open (package xdg-utils) nor another service for opening files is installed on this computer");
  return false;
}

int TQtAnswers::iShowModal(QDialog& form) { return iModalResult(form.exec()); }

}  // namespace vcl
