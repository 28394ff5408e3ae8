#include "TInfoOpen.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>

#include "TLanguage.h"
#include "VclAnswers.h"
#include "VclScreen.h"

namespace {

// Qt's dialog takes, of several names typed in quotes, only those its list shows (not a file
// its filter hides) and says nothing of the others. This one takes every name typed, or, when
// one names no file, says which and stays open.
class TInfoFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  // The files typed in quotes, in the order typed, as the dialog was accepted (empty: Qt's choice).
  std::vector<std::string> vsTyped;

 protected:
  void accept() override {
    vsTyped.clear();
    const auto* edit = findChild<QLineEdit*>("fileNameEdit");
    const std::string text = edit ? edit->text().toStdString() : std::string();
    if (fileMode() != QFileDialog::ExistingFiles || text.find('"') == std::string::npos) return QFileDialog::accept();
    const std::filesystem::path folder = directory().absolutePath().toStdString();
    std::vector<std::string> files;
    std::string missing;
    for (const std::string& name : TInfoOpen::vsTypedNames(text)) {
      const std::filesystem::path path = std::filesystem::path(name).is_absolute() ? std::filesystem::path(name) : folder / name;
      std::error_code ec;
      if (std::filesystem::is_regular_file(path, ec))
        files.push_back(path.lexically_normal().string());
      else
        missing += "\n'" + name + "'";
    }
    if (!missing.empty()) {
      vcl::iMessageBox(TLanguage::TLanguageString("Diese Dateien gibt es nicht; nichts wurde gewählt:",
                                                  "These files do not exist; nothing was chosen:") +
                           missing,
                       windowTitle().toStdString(), vcl::MB_OK | vcl::MB_ICONWARNING, this);
      return;
    }
    if (files.empty()) return QFileDialog::accept();
    vsTyped = std::move(files);
    QDialog::accept();
  }
};

}  // namespace

std::vector<std::string> TInfoOpen::vsTypedNames(const std::string& text) {
  // As Qt reads them: the text between each pair of quotes; what stands between the pairs is
  // a separator.
  std::vector<std::string> names;
  size_t open = text.find('"');
  while (open != std::string::npos) {
    const size_t close = text.find('"', open + 1);
    if (close == std::string::npos) break;
    if (close > open + 1) names.push_back(text.substr(open + 1, close - open - 1));
    open = text.find('"', close + 1);
  }
  return names;
}

TInfoOpen::TInfoOpen(QWidget* owner, std::vector<std::unique_ptr<TPreviewBuilder>> builders)
    : _pOwner(owner), _pGenerator(std::make_unique<TPreviewGenerator>(std::move(builders))) {
  Title = TLanguage::TLanguageString("Erweiterter Öffnen-Dialog", "Extended Open Dialog");
  _pTimer = new QTimer(this);
  _pTimer->setInterval(1000);
  connect(_pTimer, &QTimer::timeout, this, &TInfoOpen::TimerCallback);
  _pTimer->start();
}

TInfoOpen::~TInfoOpen() {
  _pTimer->stop();
  _pGenerator->vStop();
  for (int i = 0; i < 5 && _pGenerator->bIsRunning(); ++i) _pGenerator->bWaitIdle(10);
  _pGenerator.reset();  // joins the thread before the builders are freed
  delete _pDialog;
}

QFileDialog* TInfoOpen::pGetDialog() {
  if (!_pDialog) {
    _pDialog = new TInfoFileDialog(_pOwner);
    vcl::vInScreenLanguage(*_pDialog);
    connect(_pDialog, &QFileDialog::currentChanged, this, &TInfoOpen::DoSelectionChange);
    if (auto* name = _pDialog->findChild<QLineEdit*>("fileNameEdit"))
      connect(name, &QLineEdit::textEdited, this, &TInfoOpen::vTypedName);
    DoShow();
  }
  return _pDialog;
}

void TInfoOpen::DoShow() {
  if (_bLayoutDone || !_pDialog) return;
  _bLayoutDone = true;
  const QSize before = _pDialog->size().expandedTo(_pDialog->sizeHint());
  auto* strip = new QWidget(_pDialog);
  auto* column = new QVBoxLayout(strip);
  column->setContentsMargins(3, 3, 3, 3);
  column->setSpacing(3);
  _pPanel = new QFrame(strip);
  _pPanel->setObjectName("PreviewPanel");
  _pPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  _pPanel->setLineWidth(1);
  _pPanel->setFixedSize(kPreviewSize, kPreviewSize);
  _pPanel->setContextMenuPolicy(Qt::CustomContextMenu);
  _pImage = new QLabel(_pPanel);
  _pImage->setGeometry(_pPanel->contentsRect());
  _pCheck = new QCheckBox(QString::fromUtf8(TLanguage::TLanguageString("Vorschau", "Preview")), strip);
  _pCheck->setChecked(_bPreview);
  connect(_pCheck, &QCheckBox::clicked, this, &TInfoOpen::cbPreviewKlick);
  column->addWidget(_pPanel);
  column->addWidget(_pCheck);
  column->addStretch(1);
  if (auto* grid = qobject_cast<QGridLayout*>(_pDialog->layout()))
    grid->addWidget(strip, 0, grid->columnCount(), grid->rowCount(), 1);
  _pDialog->resize(before.width() + kExtraWidth, before.height());
  if (const QScreen* screen = _pDialog->screen()) {
    const QRect s = screen->availableGeometry();
    _pDialog->move(s.left() + (s.width() - _pDialog->width()) / 2, s.top() + (s.height() - _pDialog->height()) / 2);
  }
  vcl::vFitOnScreen(*_pDialog);  // widened: still no larger than its screen
  _canvas = QImage(_pImage->size(), QImage::Format_RGB32);
  vClearPreview();
  _pGenerator->vSetTargetSize(_pImage->size());
  _pMenu = new QMenu(_pPanel);
  connect(_pPanel, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (!_pMenu->actions().isEmpty()) _pMenu->popup(_pPanel->mapToGlobal(at));
  });
}

void TInfoOpen::DoSelectionChange(const QString& path) {
  const std::string wanted = path.toStdString();
  if (wanted == _sPreviewPath && !wanted.empty()) return;  // shown or being built already
  // The preview of the file before goes in any case; folders and files without a real
  // extension get none.
  vClearPreview();
  _sPreviewPath.clear();
  _pGenerator->vSetPendingPath({});
  const QFileInfo info(path);
  const std::filesystem::path p(wanted);
  if (path.isEmpty() || info.isDir() || p.stem().empty() || p.extension().string().size() <= 1) return;
  _sPreviewPath = wanted;
  _pGenerator->vSetPendingPath(wanted);
}

void TInfoOpen::vTypedName(const QString& text) {
  // A name typed in the dialog's name field is what would be opened: its preview, or none.
  if (!_pDialog) return;
  DoSelectionChange(text.isEmpty() ? QString() : QDir(_pDialog->directory()).absoluteFilePath(text));
}

void TInfoOpen::cbPreviewKlick() {
  _bPreview = _pCheck->isChecked();
  if (!_bPreview) vClearPreview();
  _pGenerator->vSetEnabled(_bPreview);
}

void TInfoOpen::TimerCallback() {
  QImage picture;
  int builder = -1;
  std::string path;
  if (!_pGenerator->bTakePicture(picture, &builder, &path)) return;
  if (path != _sPreviewPath) return;  // of a file no longer chosen
  _shown = picture;
  vBuildMenu(builder);
  vDrawPicture(picture);
}

int TInfoOpen::iGetPreviewRect(QSize picture, QSize client, QRect& rect) {
  if (picture.width() <= 0 || picture.height() <= 0) return -1;
  int w = picture.width(), h = picture.height();
  if (w > client.width()) {
    h = int(double(h) * client.width() / w);
    w = client.width();
  }
  if (h > client.height()) {
    w = int(double(w) * client.height() / h);
    h = client.height();
  }
  rect = QRect((client.width() - w) / 2, (client.height() - h) / 2, w, h);
  return 0;
}

void TInfoOpen::vClearPreview() {
  if (_canvas.isNull()) return;
  _canvas.fill(_pPanel ? _pPanel->palette().color(QPalette::Button) : QColor(Qt::lightGray));
  if (_pImage) _pImage->setPixmap(QPixmap::fromImage(_canvas));
  if (_pMenu) _pMenu->clear();
}

void TInfoOpen::vDrawPicture(const QImage& picture) {
  if (_canvas.isNull()) return;
  QRect r;
  if (iGetPreviewRect(picture.size(), _canvas.size(), r) != 0) return;
  {
    QPainter p(&_canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(r, picture);
  }
  _pImage->setPixmap(QPixmap::fromImage(_canvas));
}

void TInfoOpen::vBuildMenu(int builder) {
  if (!_pMenu) return;
  _pMenu->clear();
  TPreviewBuilder* b = _pGenerator->pGetBuilder(builder < 0 ? size_t(-1) : size_t(builder));
  if (dynamic_cast<TGyraFilesPreview*>(b)) {
    auto* group = new QActionGroup(_pMenu);
    QAction* copy = _pMenu->addAction(QString::fromUtf8(TLanguage::TLanguageString("Kopieren", "Copy")));
    copy->setCheckable(true);
    group->addAction(copy);
    connect(copy, &QAction::triggered, this, [this] {
      if (!_shown.isNull()) QApplication::clipboard()->setImage(_shown);
    });
  } else if (auto* vrc = dynamic_cast<TVRCFilesPreview*>(b)) {
    auto* group = new QActionGroup(_pMenu);
    const int current = vrc->iGetMode();
    for (int mode = 1; mode <= 3; ++mode) {
      QAction* a = _pMenu->addAction(mode == 1 ? "Lin" : mode == 2 ? "Log2" : "Log3");
      a->setCheckable(true);
      a->setChecked(mode == current);
      group->addAction(a);
      connect(a, &QAction::triggered, this, [this, vrc, mode] {
        const QImage picture = vrc->imgSetMode(mode);
        if (picture.isNull()) return;
        _shown = picture;
        vClearPreview();
        vBuildMenu(1);
        vDrawPicture(picture);
      });
    }
  }
}

bool TInfoOpen::Execute(QWidget* parent) {
  // Test answers (and any other installed answers) answer this dialog like any open dialog.
  if (!dynamic_cast<vcl::TQtAnswers*>(&vcl::rGetAnswers())) return vcl::TOpenDialog::Execute(parent);
  QFileDialog* d = pGetDialog();
  if (parent && d->parentWidget() != parent) d->setParent(parent, d->windowFlags());
  d->setWindowTitle(QString::fromStdString(Title));
  QStringList filters;
  for (const auto& f : vcl::vsQtFilters(Filter)) filters << QString::fromStdString(f);
  d->setNameFilters(filters);
  if (FilterIndex >= 1 && FilterIndex <= filters.size()) d->selectNameFilter(filters[FilterIndex - 1]);
  d->setFileMode((Options & vcl::ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                 : (Options & vcl::ofFileMustExist) ? QFileDialog::ExistingFile
                                                    : QFileDialog::AnyFile);
  // Each opening starts without the preview of the file chosen last time.
  DoSelectionChange({});
  if (!InitialDir.empty()) d->setDirectory(QString::fromStdString(InitialDir));
  if (!FileName.empty()) d->selectFile(QString::fromStdString(FileName));
  // The file the dialog names gets its preview now: Qt keeps the file chosen last time selected
  // and named without telling of a change. The name field is what would be opened.
  const auto* name = d->findChild<QLineEdit*>("fileNameEdit");
  const QStringList selected = d->selectedFiles();
  if (name && !name->text().isEmpty())
    vTypedName(name->text());
  else if (selected.size() == 1)
    DoSelectionChange(selected.front());
  const int result = d->exec();
  // The dialog is kept for the next use, hidden: a completion list the user left open must
  // go with it, or it stays on the screen over the program.
  for (QCompleter* c : d->findChildren<QCompleter*>())
    if (c->popup()->isVisible()) c->popup()->hide();
  const std::vector<std::string>& typed = static_cast<TInfoFileDialog*>(d)->vsTyped;
  if (result != QDialog::Accepted || (typed.empty() && d->selectedFiles().isEmpty())) return false;
  Files = typed;
  if (Files.empty())
    for (const QString& f : d->selectedFiles()) Files.push_back(f.toStdString());
  FileName = Files.front();
  const int i = d->nameFilters().indexOf(d->selectedNameFilter());
  if (i >= 0) FilterIndex = i + 1;
  return true;
}

#include "moc_TInfoOpen.cpp"
