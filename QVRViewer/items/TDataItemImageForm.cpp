/*
 * Keeps an item's encoded bytes next to the image decoded from them and shows that image in a pane
 * that zooms and drags. Bytes from vSetData and vLoadFile go through vStartReading, which notes a
 * request number; the decoder posts vTakePicture to the window's thread, and a result with another
 * number is ignored. vSetImage then chooses zoom and position, vApplyZoom fits scroll bars and
 * pane to them, and vDrawImage fills the canvas that TImagePane paints. Zooming and dragging
 * re-enter at vApplyZoom, the scroll bars at vDrawImage. _bChanging marks changes made by the code
 * itself, so that ScrollBarChange does not answer them.
 */
#include "TDataItemImageForm.h"

#include <QApplication>
#include <QHideEvent>
#include <QShowEvent>
#include <QClipboard>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "AtomicFile.h"
#include "QVRayFile.h"
#include "TLanguage.h"
#include "VclErrorBox.h"
#include "qvexception.h"

namespace {
const char* const kSrc = "TDataItemImageForm.cpp";
// Index i means the same step in kFixedZooms, kFixedNames and both miZoomFixed arrays, so a new
// step has to go into all of them at the same place. The factors are exact as binary floats, which
// the == test in vApplyZoom relies on.
constexpr float kFixedZooms[7] = {4.0f, 2.0f, 1.5f, 1.0f, 0.75f, 0.5f, 0.25f};
const char* const kFixedNames[7] = {"400%", "200%", "150%", "100%", "75%", "50%", "25%"};

QString tr2(const char* de, const char* en) { return QString::fromUtf8(TLanguage::TLanguageString(de, en)); }
}  // namespace

// ---- Image1

TImagePane::TImagePane(QWidget* parent, TDataItemImageForm* view) : QWidget(parent), _view(view) {
  setObjectName("Image1");
  // Qt no longer clears the background before painting, so paintEvent has to fill the whole widget
  // itself, also where the canvas is missing or smaller than the pane.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TImagePane::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  if (!_view->_canvas.isNull()) p.drawImage(0, 0, _view->_canvas);
}

void TImagePane::mousePressEvent(QMouseEvent* e) {
  _view->ScrollBox1->setFocus();  // so that the wheel reaches it
  _view->Image1MouseDown(e->position().toPoint());
}
void TImagePane::mouseMoveEvent(QMouseEvent* e) { _view->Image1MouseMove(e->position().toPoint()); }
void TImagePane::mouseReleaseEvent(QMouseEvent*) { _view->Image1MouseUp(); }
void TImagePane::mouseDoubleClickEvent(QMouseEvent*) { _view->miZoomAllClick(); }
// The cursor position is passed on in pane coordinates, so the image point under the cursor stays
// in place while zooming. A purely horizontal wheel movement has a y of 0 and changes nothing; the
// event is accepted either way, so it does not travel on to the parents.
void TImagePane::wheelEvent(QWheelEvent* e) {
  const QPoint at = e->position().toPoint();
  if (e->angleDelta().y() > 0)
    _view->vZoomIn(at.x(), at.y());
  else if (e->angleDelta().y() < 0)
    _view->vZoomOut(at.x(), at.y());
  e->accept();
}

// ---- the view

TDataItemImageForm::TDataItemImageForm(QWidget* owner, bool readOnly) : TDataItemControl(owner, readOnly) {
  setObjectName("DataItemImageForm");
  // The widget is not visible yet, so Qt holds back the resize event until it is shown; the
  // constructor therefore calls FormResize itself at its end.
  resize(619, 398);
  vSetFileTypes(qvr::imageFileTypes());

  ToolBar1 = new QToolBar(this);
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
  FilePopupMenu = new QMenu(this);
  EditPopupMenu = new QMenu(this);
  ViewPopupMenu = new QMenu(this);
  PopupMenu1 = new QMenu(this);
  auto button = [&](QMenu* menu) {
    auto* b = new QToolButton(ToolBar1);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setMenu(menu);
    ToolBar1->addWidget(b);
    return b;
  };
  ToolButtonFile = button(FilePopupMenu);
  ToolButtonEdit = button(EditPopupMenu);
  ToolButtonView = button(ViewPopupMenu);

  miLoadFile = FilePopupMenu->addAction(QString());
  FilePopupMenu->addSeparator();
  miSaveFile = FilePopupMenu->addAction(QString());
  miCopy = EditPopupMenu->addAction(QString());
  miZoomIn = ViewPopupMenu->addAction(QString());
  miZoomOut = ViewPopupMenu->addAction(QString());
  miZoomAll = ViewPopupMenu->addAction(QString());
  ViewPopupMenu->addSeparator();
  miCopyPopup = PopupMenu1->addAction(QString());
  PopupMenu1->addSeparator();
  miZoomInPopup = PopupMenu1->addAction(QString());
  miZoomOutPopup = PopupMenu1->addAction(QString());
  miZoomAllPopup = PopupMenu1->addAction(QString());
  miZoomPopup = PopupMenu1->addMenu(QStringLiteral("Zoom"));
  for (size_t i = 0; i < 7; ++i) {
    miZoomFixed[i] = ViewPopupMenu->addAction(kFixedNames[i]);
    miZoomFixedPopup[i] = miZoomPopup->addAction(kFixedNames[i]);
    // Qt toggles a checkable action before triggered is emitted. Choosing 100% while it is already
    // ticked would untick it; vApplyZoom sets every tick anew from the zoom and so puts it back.
    for (QAction* a : {miZoomFixed[i], miZoomFixedPopup[i]}) {
      a->setCheckable(true);
      connect(a, &QAction::triggered, this, [this, i] {
        vcl::vRunUserAction("TDataItemImageForm::miZoomClick", [&] { vSetZoom(kFixedZooms[i]); });
      });
    }
  }
  miZoomAll->setCheckable(true);
  miZoomAllPopup->setCheckable(true);

  ScrollBox1 = new QWidget(this);
  ScrollBox1->setObjectName("ScrollBox1");
  ScrollBox1->setFocusPolicy(Qt::WheelFocus);
  // Image1 does not handle the context menu event, so Qt passes it up to ScrollBox1, and one
  // connection serves both the picture and the empty area around it.
  ScrollBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ScrollBox1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(ScrollBox1->mapToGlobal(at)); });
  Image1 = new TImagePane(ScrollBox1, this);
  ScrollBarHoriz = new QScrollBar(Qt::Horizontal, this);
  ScrollBarVert = new QScrollBar(Qt::Vertical, this);
  // The bars count image pixels, not screen pixels. The range stays empty until vApplyZoom knows a
  // picture that is larger than the visible part.
  for (QScrollBar* bar : {ScrollBarHoriz, ScrollBarVert}) {
    bar->setPageStep(0);
    bar->setRange(0, 0);
    connect(bar, &QScrollBar::valueChanged, this, &TDataItemImageForm::ScrollBarChange);
  }

  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  Timer1->setSingleShot(true);
  connect(Timer1, &QTimer::timeout, this, &TDataItemImageForm::Timer1Timer);

  lbPictureState = new QLabel(ScrollBox1);
  lbPictureState->setObjectName("lbPictureState");
  lbPictureState->setWordWrap(true);
  lbPictureState->setMargin(6);
  lbPictureState->setAutoFillBackground(true);
  lbPictureState->setVisible(false);
  // The decoding thread only posts a call; the picture is taken on the window's thread.
  _pDecoder = std::make_unique<qvr::TPictureDecoder>(
      [this] { QMetaObject::invokeMethod(this, [this] { vTakePicture(); }, Qt::QueuedConnection); });

  connect(miLoadFile, &QAction::triggered, this, &TDataItemImageForm::miLoadFileClick);
  connect(miSaveFile, &QAction::triggered, this, &TDataItemImageForm::miSaveFileClick);
  for (QAction* a : {miCopy, miCopyPopup}) connect(a, &QAction::triggered, this, &TDataItemImageForm::miCopyClick);
  for (QAction* a : {miZoomIn, miZoomInPopup})
    connect(a, &QAction::triggered, this, &TDataItemImageForm::miZoomInClick);
  for (QAction* a : {miZoomOut, miZoomOutPopup})
    connect(a, &QAction::triggered, this, &TDataItemImageForm::miZoomOutClick);
  for (QAction* a : {miZoomAll, miZoomAllPopup})
    connect(a, &QAction::triggered, this, &TDataItemImageForm::miZoomAllClick);

  SaveDialog1.Options = vcl::ofOverwritePrompt | vcl::ofHideReadOnly | vcl::ofPathMustExist;
  // FormCreate
  _pOpenDialog = std::make_unique<TInfoOpen>(this);
  _pOpenDialog->Filter = sGetFilterList();
  _pOpenDialog->Options = vcl::ofHideReadOnly | vcl::ofFileMustExist;
  // Applies the state given to the constructor to miLoadFile, which did not exist when the base
  // class took it. The menus and _pOpenDialog have to exist before vSetLanguage, and the bars and
  // Image1 before FormResize.
  bSetReadOnly(bIsReadOnly());
  vSetLanguage();
  FormResize();
}

TDataItemImageForm::~TDataItemImageForm() {
  // The decoding thread ends before anything it may post a call to goes.
  _pDecoder.reset();
}

void TDataItemImageForm::vSetLanguage() {
  ToolButtonFile->setText(tr2(" &Datei ", " &File "));
  ToolButtonEdit->setText(tr2(" &Bearbeiten ", " &Edit "));
  ToolButtonView->setText(tr2(" &Ansicht ", " &View "));
  miLoadFile->setText(tr2("Bild laden...", "Load image..."));
  miSaveFile->setText(tr2("Bild speichern unter...", "Save image as..."));
  miCopy->setText(tr2("&Kopieren", "&Copy"));
  miCopyPopup->setText(tr2("Kopieren", "Copy"));
  for (auto [a, b] : {std::pair{miZoomIn, miZoomInPopup}, {miZoomOut, miZoomOutPopup}, {miZoomAll, miZoomAllPopup}}) {
    const QString text = a == miZoomIn    ? tr2("Einzoomen", "Zoom in")
                         : a == miZoomOut ? tr2("Auszoomen", "Zoom out")
                                          : tr2("Ganzes Bild", "Full image");
    a->setText(text);
    b->setText(text);
  }
  _pOpenDialog->Title = TLanguage::TLanguageString(std::string("Bild laden"), std::string("Load image"));
  SaveDialog1.Title = TLanguage::TLanguageString(std::string("Bild speichern"), std::string("Save image"));
  vSetFilterTitle(TLanguage::TLanguageString(std::string("Bilddateien"), std::string("Image files")));
}

void TDataItemImageForm::resizeEvent(QResizeEvent* e) {
  TDataItemControl::resizeEvent(e);
  FormResize();
}

// Lays the children out by hand: tool bar on top, bars at the bottom and right with their common
// corner left free, and ScrollBox1 in the rest, sized from the bars. The sizes are cut off at 0
// for a very small window.
void TDataItemImageForm::FormResize() {
  const int w = width(), h = height();
  ToolBar1->setGeometry(0, 0, w, ToolBar1->sizeHint().height());
  const int top = ToolBar1->geometry().bottom() + 1;
  const int barW = ScrollBarVert->sizeHint().width(), barH = ScrollBarHoriz->sizeHint().height();
  ScrollBarHoriz->setGeometry(0, h - barH, std::max(0, w - barW), barH);
  ScrollBarVert->setGeometry(w - barW, top, barW, std::max(0, h - barH - top));
  ScrollBox1->setGeometry(0, top, ScrollBarHoriz->width(), ScrollBarVert->height());
  Image1->move(0, 0);
  lbPictureState->setGeometry(0, 0, ScrollBox1->width(), lbPictureState->heightForWidth(ScrollBox1->width()));
  // Anchor 0,0 keeps the upper left image point and the zoom, and only recomputes the visible
  // part. A picture fitted by vZoomAll is therefore not fitted again when the window grows, and
  // its tick goes away.
  vApplyZoom(0, 0);
}

bool TDataItemImageForm::bSetReadOnly(bool value) {
  miLoadFile->setEnabled(!value);
  return TDataItemControl::bSetReadOnly(value);
}

void TDataItemImageForm::vSetData(const char* name, const char* ext, const void* data, uint32_t size,
                                  const void* settings, uint32_t settingsSize) {
  TDataItemControl::vSetData(name, ext, data, size, settings, settingsSize);
  // Whatever was being decoded is not wanted any more; nothing of the previous picture stays.
  _pDecoder->vDrop();
  _uRequest = 0;
  _bLoading = false;
  _sLoadBytes.clear();
  _bReadDropped = false;
  _bChanging = true;
  vSetImage(-1, {});
  _bChanging = false;
  // The bytes are copied, so the caller's buffer is not needed after the call. A null pointer or a
  // size of 0 gives an empty item, which counts as valid but has no picture.
  _bytes = data && size ? std::string(static_cast<const char*>(data), size) : std::string();
  _bValid = true;
  _sFailure.clear();
  if (_bytes.empty())
    vShowState("");
  else
    vStartReading(_bytes);
}

void TDataItemImageForm::vStartReading(std::string bytes) {
  _uRequest = _pDecoder->uRequest(std::move(bytes));
  // _bLoading decides whose name is shown, so callers set it, and _sLoadPath with it, before they
  // get here.
  const std::string shown = _bLoading ? std::filesystem::path(_sLoadPath).filename().string() : sName + sExtension;
  vShowState(qv::format(TLanguage::TLanguageString("Das Bild '%s' wird gelesen …", "Reading the picture '%s' …"),
                        shown.c_str()));
}

void TDataItemImageForm::vShowState(const std::string& text) {
  // The text is set before the geometry because heightForWidth depends on how the new text wraps.
  // An empty text hides the line.
  lbPictureState->setText(QString::fromStdString(text));
  lbPictureState->setVisible(!text.empty());
  if (text.empty()) return;
  lbPictureState->setGeometry(0, 0, ScrollBox1->width(), lbPictureState->heightForWidth(ScrollBox1->width()));
  lbPictureState->raise();
}

void TDataItemImageForm::vTakePicture() {
  qvr::TPictureDecoder::TResult r;
  // Leaves early when nothing is awaited or when the result belongs to an earlier request, for
  // example one replaced by a file loaded in the meantime.
  if (!_uRequest || !_pDecoder->bTake(r) || r.uRequest != _uRequest) return;
  _uRequest = 0;
  // The flag is copied and cleared first: if the load failed and the item's own picture is read
  // again below, vStartReading must name the item and not the file.
  const bool loading = _bLoading;
  _bLoading = false;
  if (r.bDecoded) {
    _bChanging = true;
    vSetImage(r.iFormat, std::move(r.image));
    _bChanging = false;
    vShowState("");
    // The item's own picture is complete here. Only a loaded file goes on to replace bytes, name
    // and extension and to mark the item modified, so until its picture is decoded the item keeps
    // its old content. The extension follows the decoded format, not the file's name.
    if (!loading) return;
    _bytes = std::move(_sLoadBytes);
    _bValid = true;
    vSetNameFromPath(_sLoadPath);
    vSetExtension(qvr::sExtensionOfFormat(r.iFormat).c_str());
    vSetModified(true);
    return;
  }
  const qv::Error error = qv::error(r.uCode, kSrc, __LINE__, "%s", r.sText.c_str());
  qv::deleteError();
  const std::string failed = qv::format(
      TLanguage::TLanguageString("Das Bild '%s' kann nicht angezeigt werden: %s", "The picture '%s' cannot be shown: %s"),
      (sName + sExtension).c_str(), qvr::sItemFailureInWords(r.sText).c_str());
  if (loading) {
    // The item stays as it was: its own picture is read again if the load dropped it.
    _sLoadBytes.clear();
    if (_image.isNull() && _bValid && !_bytes.empty())
      vStartReading(_bytes);
    else
      vShowState(_bValid ? std::string() : failed);
    // The message names the file and why its picture cannot be loaded; the decoder's error
    // follows in the details.
    qv::Error shown = qv::error(
        r.uCode, kSrc, __LINE__,
        TLanguage::TLanguageString("Das Bild der Datei '%s' kann nicht geladen werden: %s",
                                   "The picture of the file '%s' cannot be loaded: %s"),
        _sLoadPath.c_str(), qvr::sItemFailureInWords(r.sText).c_str());
    qv::deleteError();
    shown.vAddTrace(kSrc, __LINE__, r.sText.c_str());
    qv::ErrorMessageBox(shown);
    return;
  }
  // The item's own picture failed. _bytes is left alone, so vGetData still returns what came in,
  // while _sFailure keeps the reason for vCheckSavable. OnFailure is called last, when this state
  // is complete.
  _bValid = false;
  _sFailure = r.sText;
  vShowState(failed);
  if (OnFailure) OnFailure(error);
}

void TDataItemImageForm::hideEvent(QHideEvent* e) {
  TDataItemControl::hideEvent(e);
  // Spontaneous events come from the window system, such as minimizing; decoding goes on then.
  // Only hiding by the program drops it.
  if (e->spontaneous() || !_uRequest) return;
  // A picture nobody looks at is not decoded; the item's own is read again when shown.
  _pDecoder->vDrop();
  _uRequest = 0;
  _bLoading = false;
  _sLoadBytes.clear();
  // Set only if there is something to read again: no picture yet, bytes at hand and no earlier
  // failure. showEvent acts on it.
  _bReadDropped = _image.isNull() && _bValid && !_bytes.empty();
}

void TDataItemImageForm::showEvent(QShowEvent* e) {
  TDataItemControl::showEvent(e);
  if (!_bReadDropped || _uRequest) return;
  _bReadDropped = false;
  vStartReading(_bytes);
}

void TDataItemImageForm::vSetImage(int format, QImage image) {
  // A null image is the way to empty the view: without a canvas, Image1 paints just its
  // background.
  if (image.isNull()) {
    _image = QImage();
    _eImageFormat = -1;
    _iImageWidth = _iImageHeight = 0;
    _canvas = QImage();
    Image1->update();
    return;
  }
  _eImageFormat = format;
  _image = std::move(image);
  _iImageWidth = _image.width();
  _iImageHeight = _image.height();
  // Stored settings win over fitting the picture. This holds for a loaded file too, as it is shown
  // through the same IniData.
  if (IniData.bSectionExists("ImageData")) {
    auto value = [&](const char* key, double def) {
      const double v = IniData.dReadFloat("ImageData", key, def);
      // A stored value that is infinite or not a number would spread through all later divisions
      // by the zoom, so the default replaces it. Zero and negative zooms are caught below.
      return std::isfinite(v) ? float(v) : float(def);
    };
    _fZoom = value("Zoom", 1.0);
    if (!(_fZoom > 0)) _fZoom = 1.0f;
    _fZoomWindowLeft = std::max(0.0f, value("ZoomWindowLeft", 0.0));
    _fZoomWindowTop = std::max(0.0f, value("ZoomWindowTop", 0.0));
    _fLastZoom = _fZoom;
    vApplyZoom(0, 0);
  } else {
    // The bars are reset under _bChanging, or their signals would make ScrollBarChange draw with a
    // zoom not yet chosen. The old value is put back because vSetData and vTakePicture call with
    // the flag already set.
    const bool was = _bChanging;
    _bChanging = true;
    ScrollBarHoriz->setValue(0);
    ScrollBarVert->setValue(0);
    _bChanging = was;
    vZoomAll();
  }
}

void TDataItemImageForm::vGetData(void* buffer, uint32_t bufferSize, uint32_t* sizeOut) {
  vCopyOut(_bytes, buffer, bufferSize, sizeOut);
}

void TDataItemImageForm::vGetIni(void* buffer, uint32_t bufferSize, uint32_t* sizeOut) {
  // Without a decoded picture the zoom members do not describe this item, so the settings in
  // IniData are left as they are, for instance when an item is stored while its picture is still
  // being read.
  if (_bValid && !_image.isNull()) {
    IniData.vWriteFloat("ImageData", "Zoom", _fZoom);
    IniData.vWriteFloat("ImageData", "ZoomWindowLeft", _fZoomWindowLeft);
    IniData.vWriteFloat("ImageData", "ZoomWindowTop", _fZoomWindowTop);
  }
  TDataItemControl::vGetIni(buffer, bufferSize, sizeOut);
}

// Brings window position, bars, pane and menu ticks in line with _fZoom, which the caller has
// already set; _fLastZoom still holds the previous zoom. The point x,y of the pane keeps its image
// point; a negative x goes to the upper left corner instead.
void TDataItemImageForm::vApplyZoom(int x, int y) {
  const bool wasClear = !_bChanging;
  _bChanging = true;
  if (x < 0) {
    _fZoomWindowLeft = _fZoomWindowTop = 0;
  } else {
    // Example: x = 100, zoom from 1 to 2, window at 0. The image point is 100 / 1 + 0 = 100, the
    // new left edge 100 - 100 / 2 = 50, and (100 - 50) * 2 is 100 again.
    const float px = x / _fLastZoom + _fZoomWindowLeft, py = y / _fLastZoom + _fZoomWindowTop;
    _fZoomWindowLeft = std::max(0.0f, px - x / _fZoom);
    _fZoomWindowTop = std::max(0.0f, py - y / _fZoom);
  }
  _fViewWidth = ScrollBox1->width() / _fZoom;
  _fViewHeight = ScrollBox1->height() / _fZoom;
  int w = 0, h = 0;
  // If the image is narrower than the visible width, the pane shrinks to it and the bar is empty:
  // 400 pixels at zoom 1 in a box of 600 give a pane of 400. Otherwise the pane fills the box:
  // 1000 pixels at zoom 2 in 600 show 300, and the bar runs from 0 to 700. The height works the
  // same way.
  if (std::trunc(_fViewWidth) > _iImageWidth) {
    _fZoomWindowLeft = 0;
    w = int(std::trunc(_iImageWidth * _fZoom));
    ScrollBarHoriz->setRange(0, 0);
    ScrollBarHoriz->setValue(0);
  } else {
    w = ScrollBox1->width();
    ScrollBarHoriz->setRange(0, int(std::trunc(_iImageWidth - _fViewWidth)));
    ScrollBarHoriz->setValue(int(std::trunc(_fZoomWindowLeft)));
  }
  if (std::trunc(_fViewHeight) > _iImageHeight) {
    _fZoomWindowTop = 0;
    h = int(std::trunc(_iImageHeight * _fZoom));
    ScrollBarVert->setRange(0, 0);
    ScrollBarVert->setValue(0);
  } else {
    h = ScrollBox1->height();
    ScrollBarVert->setRange(0, int(std::trunc(_iImageHeight - _fViewHeight)));
    ScrollBarVert->setValue(int(std::trunc(_fZoomWindowTop)));
  }
  // The pane gets its size first because vDrawImage takes the canvas size from it.
  Image1->resize(w, h);
  vDrawImage(false);
  _fLastZoom = _fZoom;
  // Any zoom change ends the full image state; vZoomAll sets these ticks again after its call.
  miZoomAll->setChecked(false);
  miZoomAllPopup->setChecked(false);
  bool found = false;
  for (size_t i = 0; i < 7; ++i) {
    const bool on = !found && _fZoom == kFixedZooms[i];
    found = found || on;
    miZoomFixed[i]->setChecked(on);
    miZoomFixedPopup[i]->setChecked(on);
  }
  // Only the call that set the flag clears it, so a caller that holds it keeps its protection.
  if (wasClear) _bChanging = false;
}

void TDataItemImageForm::vDrawImage(bool fine) {
  if (_image.isNull()) return;
  const int w = Image1->width(), h = Image1->height();
  if (w <= 0 || h <= 0) return;
  const int left = int(std::trunc(_fZoomWindowLeft)), top = int(std::trunc(_fZoomWindowTop));
  // Right and bottom are the last visible pixels, hence the - 1 here and the + 1 when drawing.
  // With a pane of 600, zoom 2 and left 50, right is 300 + 50 - 1 = 349, which makes 300 source
  // pixels. The image's edge limits both.
  const int right = std::min(int(std::trunc(w / _fZoom + _fZoomWindowLeft - 1)), _iImageWidth - 1);
  const int bottom = std::min(int(std::trunc(h / _fZoom + _fZoomWindowTop - 1)), _iImageHeight - 1);
  if (!fine) Timer1->start();  // the smooth drawing follows a second after the last fast one
  if (_canvas.size() != QSize(w, h)) _canvas = QImage(w, h, QImage::Format_RGB32);
  // A new QImage has undefined content and a reused one still holds the previous drawing, so it is
  // filled in both cases.
  _canvas.fill(palette().color(QPalette::Window));
  if (right >= left && bottom >= top) {
    QPainter p(&_canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform, fine);
    p.drawImage(QRectF(0, 0, w, h), _image, QRectF(left, top, right - left + 1, bottom - top + 1));
  }
  Image1->update();
}


void TDataItemImageForm::vZoomIn(int x, int y) {
  _fZoom *= 1.1f;
  vApplyZoom(x, y);
}

void TDataItemImageForm::vZoomOut(int x, int y) {
  // The reciprocal of 1.1, so one step out undoes one step in, apart from rounding.
  _fZoom *= 0.9090909090909091f;
  vApplyZoom(x, y);
}

void TDataItemImageForm::vSetZoom(float factor) {
  _fZoom = factor;
  vApplyZoom(Image1->width() / 2, Image1->height() / 2);
}

void TDataItemImageForm::vZoomAll() {
  if (_image.isNull() || _iImageWidth <= 0 || _iImageHeight <= 0) return;
  // The smaller ratio makes both sides fit: 1200 x 1000 in a box of 600 x 350 gives 0.5 and 0.35,
  // so 0.35. Small pictures are not enlarged, and a box without area, which would give 0, falls
  // back to 1.
  _fZoom = std::min(float(ScrollBox1->width()) / _iImageWidth, float(ScrollBox1->height()) / _iImageHeight);
  if (_fZoom > 1.0f) _fZoom = 1.0f;
  if (!(_fZoom > 0)) _fZoom = 1.0f;
  vApplyZoom(-1, -1);
  miZoomAll->setChecked(true);
  miZoomAllPopup->setChecked(true);
}

void TDataItemImageForm::miCopyClick() {
  if (!_image.isNull()) QApplication::clipboard()->setImage(_image);
}

void TDataItemImageForm::miZoomInClick() { vZoomIn(Image1->width() / 2, Image1->height() / 2); }
void TDataItemImageForm::miZoomOutClick() { vZoomOut(Image1->width() / 2, Image1->height() / 2); }

void TDataItemImageForm::miZoomAllClick() { vZoomAll(); }

void TDataItemImageForm::ScrollBarChange() {
  if (_bChanging) return;
  _bChanging = true;
  _fZoomWindowLeft = float(ScrollBarHoriz->value());
  _fZoomWindowTop = float(ScrollBarVert->value());
  vDrawImage(false);
  _bChanging = false;
}

// Remembers the grabbed point in image coordinates, so that moving can place the window under it
// whatever the zoom is.
void TDataItemImageForm::Image1MouseDown(QPoint at) {
  _fMouseDownX = at.x() / _fZoom + _fZoomWindowLeft;
  _fMouseDownY = at.y() / _fZoom + _fZoomWindowTop;
  _bMouseDown = true;
}

void TDataItemImageForm::Image1MouseMove(QPoint at) {
  if (!_bMouseDown) return;
  // Solves for the left edge that puts the grabbed point under the cursor. At zoom 2 with point
  // 100 grabbed, a cursor at 60 gives 100 - 30 = 70. The upper limit stops at the image's far
  // edge; vApplyZoom cuts off values below 0.
  _fZoomWindowLeft = std::min(std::max(0.0f, _iImageWidth - _fViewWidth), _fMouseDownX - at.x() / _fZoom);
  _fZoomWindowTop = std::min(std::max(0.0f, _iImageHeight - _fViewHeight), _fMouseDownY - at.y() / _fZoom);
  vApplyZoom(0, 0);
}

void TDataItemImageForm::Image1MouseUp() { _bMouseDown = false; }

void TDataItemImageForm::Timer1Timer() {
  Timer1->stop();
  // The smooth pass does not start the timer again, so it runs once per pause.
  vDrawImage(true);
}

void TDataItemImageForm::vLoadFile(const std::string& path) {
  std::string bytes = sReadItemFile(path);
  // The format is told from the content, not from the file name, and before any member changes, so
  // a file refused here leaves the item and a decoding in progress as they were.
  if (qvr::iDetectFormat(bytes.data(), bytes.size()) < 0)
    throw qv::error(0x5100000, kSrc, __LINE__,
                    QV_LANG("Das Bild der Datei '%s' kann nicht geladen werden: unbekanntes Bildformat",
                            "The picture of the file '%s' cannot be loaded: unknown image format"),
                    path.c_str());
  _bLoading = true;
  _sLoadPath = path;
  // Copied before the bytes are moved to the decoder; vTakePicture turns this copy into the item's
  // bytes.
  _sLoadBytes = bytes;
  vStartReading(std::move(bytes));
}

void TDataItemImageForm::vCheckSavable() const {
  // A picture on display is enough, even while a file is being loaded over it. The order of the
  // tests below matters: without a picture, an unfinished reading is named first, then a failed
  // one, and what remains is an empty item.
  if (!_image.isNull()) return;
  const std::string item = sName + sExtension;
  if (_uRequest != 0 || _bReadDropped)
    throw qv::error(0x5100000, kSrc, __LINE__,
                    QV_LANG("Das Bild '%s' wird noch gelesen; es kann erst danach gespeichert werden.",
                            "The picture '%s' is still being read; it can be saved only after that."),
                    item.c_str());
  if (!_bValid)
    throw qv::error(0x5100000, kSrc, __LINE__,
                    QV_LANG("Das Bild '%s' kann nicht gespeichert werden: %s", "The picture '%s' cannot be saved: %s"),
                    item.c_str(), qvr::sItemFailureInWords(_sFailure).c_str());
  throw qv::error(0x5100000, kSrc, __LINE__,
                  QV_LANG("Das Element '%s' enthält kein Bild.", "The item '%s' holds no picture."), item.c_str());
}

void TDataItemImageForm::vSaveFile(const std::string& path, const std::string& itemExtension) {
  vCheckSavable();
  const std::filesystem::path p(path);
  // The extension of the path decides the format; the item's own only stands in when the path has
  // none. The path itself is not completed: "photo" with ".jpg" is written in the format of .jpg
  // under the name "photo".
  const std::string ext = p.has_extension() ? p.extension().string() : itemExtension;
  const int fif = qvr::iFormatOfExtension(ext);
  if (fif < 0)
    throw qv::error(0x5100000, kSrc, __LINE__,
                    QV_LANG("Unbekanntes Bildformat '%s': '%s' wird nicht geschrieben",
                            "Unknown image format '%s': '%s' is not written"),
                    ext.c_str(), path.c_str());
  // In the item's own format the file gets the item's bytes: nothing is encoded anew.
  const std::string bytes = fif == _eImageFormat && !_bytes.empty() ? _bytes : qvr::sEncode(_image, fif);
  // The write's own error names the file and the reason.
  qv::writeFileAtomically(path, bytes);
}

void TDataItemImageForm::miLoadFileClick() {
  vcl::vRunUserAction("TDataItemImageForm::miLoadFileClick", [&] {
    _pOpenDialog->Filter = sGetFilterList();
    // The own pattern's index counts from 0 and the dialog's filters from 1, so index 0 selects
    // filter 1.
    _pOpenDialog->FilterIndex = iGetOwnPatternIndex() + 1;
    if (!_pOpenDialog->Execute(this)) return;
    vLoadFile(_pOpenDialog->FileName);
  });
}

void TDataItemImageForm::miSaveFileClick() {
  vcl::vRunUserAction("TDataItemImageForm::miSaveFileClick", [&] {
    vCheckSavable();  // before the user is asked for a name
    SaveDialog1.Filter = sGetFilterList();
    SaveDialog1.FilterIndex = iGetOwnPatternIndex() + 1;
    // A name is proposed only if both parts are known; otherwise the field is cleared, so that no
    // name from an earlier save remains.
    SaveDialog1.FileName = !sName.empty() && !sExtension.empty() ? sName + sExtension : std::string();
    if (!SaveDialog1.Execute(this)) return;
    vSaveFile(SaveDialog1.FileName, sExtension);
  });
}

#include "moc_TDataItemImageForm.cpp"
