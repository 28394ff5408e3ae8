/*
 * Shows the ray images of one container: a picture of the chosen image and, beside it, the figures
 * of the container and the image. A new handle makes the page read area, image count and scan
 * grid, fill the fields and mark the picture as pending. The scroll bar's value is the record of
 * the current image; typed angles are turned into an image number and go through the bar too. The
 * fields follow at once, while a later timer tick fills the plane and repaints. A helper turns
 * failed library results into exceptions, except where a failure has a meaning of its own, as for
 * angles without an image.
 */
#include "TImageRayDataForm2.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "ContainerTravel.h"
#include "ImageRayPlane.h"
#include "ImageRayRules.h"
#include "TDoubleEdit.h"
#include "TFormatNumber.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TOPointList.h"
#include "TPicShow.h"
#include "TProgramInfo.h"
#include "TProgramInfo.h"
#include "qvexception.h"
#include "vcl.h"
#include "VclScreen.h"
#include "VclText.h"

namespace {

constexpr const char* kSource = "TImageRayDataForm2.cpp";
constexpr int kPanelWidth = 140;
constexpr int kDetailsWidth = 120;

using langtext::Q;
QString S(const std::string& s) { return QString::fromStdString(s); }

// A field for display only: it takes no input and no focus, and the button colour behind its text
// sets it apart from the two angle edits, which can be typed in.
QLineEdit* makeField(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setReadOnly(true);
  e->setFocusPolicy(Qt::NoFocus);
  QPalette p = e->palette();
  p.setColor(QPalette::Base, p.color(QPalette::Button));
  e->setPalette(p);
  return e;
}

QLabel* makeLabel(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  return l;
}

// A value of the fields that allow it: negative means the record does not know it.
QString knownOr(double v, const QString& text) { return v >= 0 ? text : Q("unbek.", "unknown"); }

// Halves go away from zero, so a zero point at 12.5 lands on 13 and one at -12.5 on -13; a plain
// cast would give 12 and -12.
int roundHalfAway(float v) { return static_cast<int>(std::lround(v)); }

// The angle edits' change events are the user's only while the page is not writing them.
struct TSettingAngles {
  // The destructor clears the flag instead of restoring its former value, so two of these must not
  // be nested on the same flag: the inner one would end the protection of the outer. The scopes
  // that use it hold nothing but calls on the two edits.
  explicit TSettingAngles(bool& flag) : rFlag(flag) { rFlag = true; }
  ~TSettingAngles() { rFlag = false; }
  // A copy would clear the shared flag at the end of its own life, possibly while the original
  // still needs it.
  TSettingAngles(const TSettingAngles&) = delete;
  TSettingAngles& operator=(const TSettingAngles&) = delete;
  bool& rFlag;
};

}  // namespace

// The widgets must exist before the rest: the picture is put into Panel2 and the angle ranges go
// to the two edits, all made by _vBuild. The picture gets the address of the page's own plane, so
// filling that plane is how an image reaches it. FormCreate comes last because it starts the
// timer.
TImageRayDataForm2::TImageRayDataForm2(QWidget* owner, bool expert) : QWidget(owner), _bExpert(expert) {
  _vBuild();
  _pPicShow = new TPicShow(Panel2, &_plane);
  Panel2->layout()->addWidget(_pPicShow);
  _pPicShow->setVisible(true);
  vConfigurePicShow();
  _scale.vStart(*_pPicShow);
  // The picture fills the page at a readable size, also after the page was resized, until
  // the user zooms (wheel or the picture's menu).
  _pPicShow->vSetFitToView(true);
  _vApplyAngleRanges();
  FormCreate();
}

TImageRayDataForm2::~TImageRayDataForm2() = default;

// The picture area takes the spare width, while the panel to its right keeps a fixed one and holds
// the main fields, the details column and the scroll bar. The object names matter, as
// vSetLanguageTexts finds the main labels by them.
void TImageRayDataForm2::_vBuild() {
  auto* top = new QHBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);
  Panel2 = new QWidget(this);
  Panel2->setObjectName("Panel2");
  auto* l2 = new QVBoxLayout(Panel2);
  l2->setContentsMargins(0, 0, 0, 0);
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedWidth(kPanelWidth);
  top->addWidget(Panel2, 1);
  top->addWidget(Panel1, 0);

  auto* l1 = new QHBoxLayout(Panel1);
  l1->setContentsMargins(2, 2, 0, 2);
  l1->setSpacing(2);
  auto* main = new QWidget(Panel1);
  auto* g = new QVBoxLayout(main);
  g->setContentsMargins(0, 0, 0, 0);
  g->setSpacing(1);
  pnDetails = new QWidget(Panel1);
  pnDetails->setObjectName("pnDetails");
  pnDetails->setFixedWidth(kDetailsWidth);
  auto* d = new QVBoxLayout(pnDetails);
  d->setContentsMargins(0, 0, 0, 0);
  d->setSpacing(1);
  ScrollBar1 = new QScrollBar(Qt::Vertical, Panel1);
  ScrollBar1->setObjectName("ScrollBar1");
  // The bar stays at 0 to 0 until a container brings its image count, so a value of 0 does not yet
  // mean that an image exists.
  ScrollBar1->setRange(0, 0);
  l1->addWidget(main, 1);
  l1->addWidget(pnDetails, 0);
  l1->addWidget(ScrollBar1, 0);

  // Each field under its label, in the order the panel shows them.
  struct TField {
    // The address of the page's member pointer, which addFields fills with the new field.
    QLineEdit** field;
    const char* name;
    // Null where the page keeps no pointer to the label; such a label is reached by its object
    // name.
    QLabel** label;
    const char* labelName;
  };
  auto addFields = [](QWidget* parent, QVBoxLayout* lay, std::initializer_list<TField> fields) {
    for (const TField& f : fields) {
      auto* label = makeLabel(parent, f.labelName);
      label->setWordWrap(true);
      if (f.label) *f.label = label;
      *f.field = makeField(parent, f.name);
      lay->addWidget(label);
      lay->addWidget(*f.field);
    }
  };
  addFields(main, g,
            {{&edBildzahl, "edBildzahl", nullptr, "lbBildzahl"},
             {&edStrahlenzahl, "edStrahlenzahl", nullptr, "lbStrahlenzahl"},
             {&edAktuellesBild, "edAktuellesBild", nullptr, "lbAktuellesBild"}});
  auto* position = makeLabel(main, "lbStellung");
  position->setWordWrap(true);
  g->addWidget(position);
  addFields(main, g, {{&edTheta, "edTheta", nullptr, "lbTheta"}, {&edPhi, "edPhi", nullptr, "lbPhi"}});
  deTheta = new TDoubleEdit(main);
  deTheta->setObjectName("deTheta");
  dePhi = new TDoubleEdit(main);
  dePhi->setObjectName("dePhi");
  for (TDoubleEdit* e : {deTheta, dePhi}) {
    // This step holds only until _vApplyAngleRanges sets the one of the scan grid, which first
    // happens in the constructor.
    e->SetIncrement(0.5);
    e->SetStellenzahlAnzeige(5);
    g->addWidget(e);
  }
  addFields(main, g,
            {{&edLightFluxPerImage, "edLightFluxPerImage", nullptr, "lbLightFluxPerImage"},
             {&edLightFluxPerRay, "edLightFluxPerRay", nullptr, "lbLightFluxPerRay"},
             {&edSize, "edSize", nullptr, "lbSize"}});
  btDetails = new QPushButton(main);
  btDetails->setObjectName("btDetails");
  g->addWidget(btDetails);
  g->addStretch(1);

  addFields(pnDetails, d,
            {{&edThetaMin, "edThetaMin", &lbTheta1, "lbTheta1"},
             {&edThetaMax, "edThetaMax", &lbTheta2, "lbTheta2"},
             {&edDeltaPhi, "edDeltaPhi", &lbDeltaPhi, "lbDeltaPhi"},
             {&edArea, "edArea", &lbArea, "lbArea"},
             {&edIntTime, "edIntTime", &lbIntTime, "lbIntTime"},
             {&edTransmission, "edTransmission", &lbTransmission, "lbTransmission"},
             {&edMaxGW, "edMaxGW", &lbMaxGW, "lbMaxGW"},
             {&edCameraLightFlux, "edCameraLightFlux", &lbCameraLightFlux, "lbCameraLightFlux"},
             {&edPELightFlux, "edPELightFlux", &lbPELightFlux, "lbPELightFlux"}});
  d->addStretch(1);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // A tick draws at most one picture, so a quick drag of the bar over many images loads only the
  // one it has reached when the tick comes.
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, &TImageRayDataForm2::Timer1Timer);
  connect(ScrollBar1, &QScrollBar::valueChanged, this, &TImageRayDataForm2::ScrollBar1Change);
  connect(btDetails, &QPushButton::clicked, this, &TImageRayDataForm2::btDetailsClick);
  connect(deTheta, &TDoubleEdit::OnChange, this, &TImageRayDataForm2::deThetaChange);
  connect(dePhi, &TDoubleEdit::OnChange, this, &TImageRayDataForm2::dePhiChange);
}

// Ends the construction. The texts are written after the hiding because the caption of btDetails
// depends on whether pnDetails is visible.
void TImageRayDataForm2::FormCreate() {
  // The details start hidden: the panel as a whole and each control of the list.
  for (QWidget* w : std::initializer_list<QWidget*>{lbTheta1, edThetaMin, lbTheta2, edThetaMax, lbDeltaPhi, edDeltaPhi,
                                                    lbArea, edArea, lbIntTime, lbTransmission, edIntTime,
                                                    edTransmission, lbMaxGW, edMaxGW, edCameraLightFlux,
                                                    edPELightFlux, lbCameraLightFlux, lbPELightFlux})
    w->setVisible(false);
  pnDetails->setVisible(false);
  vSetLanguageTexts();
  Timer1->start();
}

void TImageRayDataForm2::vSetLanguageTexts() {
  setWindowTitle(Q("Strahlendaten", "Ray data"));
  auto set = [this](const char* name, const QString& text) {
    // A name without a label is passed over silently, so a label renamed in _vBuild alone would
    // stay empty.
    if (auto* l = findChild<QLabel*>(name)) l->setText(text);
  };
  set("lbBildzahl", Q("Anzahl der Bilder in der Datei", "Number of images in file"));
  set("lbStrahlenzahl", Q("Anzahl der Strahlen in der Datei", "Number of rays in file"));
  set("lbAktuellesBild", Q("Nr. des akt. Bildes", "No. of current image"));
  set("lbStellung", Q("Stellung der Kamera zum Zeitpunkt der Bildaufnahme:", "Camera position during the time of capture"));
  set("lbTheta", "Theta");
  set("lbPhi", "Phi");
  set("lbLightFluxPerImage", Q("Lichtstrom je Bild", "Luminous flux per image"));
  set("lbLightFluxPerRay", Q("Lichtstrom je Strahl", "Luminous flux per ray"));
  set("lbSize", Q("Strahlenzahl im Bild", "Ray number in image"));
  lbTheta1->setText("Theta1");
  lbTheta2->setText("Theta2");
  lbDeltaPhi->setText("DeltaPhi");
  lbArea->setText(Q("Fläche", "Area"));
  lbIntTime->setText(Q("Int.zeit", "Int. time"));
  lbTransmission->setText("Transm.");
  lbMaxGW->setText(Q("Max. GW", "Max. GV"));
  lbCameraLightFlux->setText(Q("Lichtstrom - Kamera", "Luminous flux - camera"));
  lbPELightFlux->setText(Q("Lichtstrom - PE", "Luminous flux - PE"));
  // isVisibleTo tells the column's own state even while the page itself is not on screen, so the
  // caption is right then too.
  btDetails->setText(pnDetails->isVisibleTo(this) ? Q("Keine Details", "No details")
                                                  : Q("Weitere Details", "More details"));
}

void TImageRayDataForm2::vConfigurePicShow() { gyra::vApplyPicShowKeys(*_pPicShow); }

// Binds the library's entry table when the first container arrives. _bBound is set only after
// success, so after a version mismatch the next container tries again.
void TImageRayDataForm2::vInit() {
  if (ulQVRAYFILE_Init(&_table, kQVRayFileInterfaceVersion) != 0)
    throw qv::error(0x600000, kSource, __LINE__, QV_LANG("Falsche DLL - Version", "Wrong DLL version"));
  _bBound = true;
}

// Turns a failed library result into an exception that carries the library's own text, or a
// general sentence if it gives none. The result code itself becomes the error's code.
void TImageRayDataForm2::_vCheck(uint32_t result, const char* entry) const {
  if (result == 0) return;
  std::string text;
  uint32_t needed = 0;
  // The first call only asks for the length, the second fetches the text. The buffer is one
  // character longer and filled with zeros, so a text of exactly that length is still terminated:
  // 40 needed gives a buffer of 41.
  if (_table.ulGetErrorText && _table.ulGetErrorText(nullptr, 0, &needed) == 0 && needed > 0) {
    std::vector<char> buffer(needed + 1, '\0');
    _table.ulGetErrorText(buffer.data(), needed + 1, nullptr);
    text = buffer.data();
  }
  // The user reads the library's reason; which entry said it belongs to the trace.
  if (text.empty()) text = QV_LANG("Die Strahlendaten des Containers können nicht gelesen werden",
                                   "The ray data of the container cannot be read");
  throw qv::trace(qv::error(result, kSource, __LINE__, "%s", text.c_str()), kSource, __LINE__, entry);
}

int TImageRayDataForm2::vSetFile(QVRHANDLE handle) {
  try {
    // Stored before anything is read, as vUpdatePage and the methods it calls take the handle from
    // this member.
    _hRayFile = handle;
    // Nothing is drawn from a container the page no longer holds.
    if (!handle) {
      _bUpdatePending = false;
      return 0;
    }
    if (!_bBound) vInit();
    vUpdatePage();
    return 0;
  }
  QV_CATCH_TRACE("TImageRayDataForm2::vSetFile")
}

// Reads what the container's images have in common and brings the page to the first of them. The
// order counts: the image count comes before the bar's range, the scan grid before the angle
// ranges, both before vShowImageInfo, and the plane before the timer fills it. The area arrives as
// left, top, right, bottom, while the plane takes top, bottom, left, right.
void TImageRayDataForm2::vUpdatePage() {
  try {
    const QVRHANDLE h = _hRayFile;
    // 1. the cross-hair through the zero point
    float x = 0, y = 0;
    _vCheck(_table.ulGetZeroPoint(h, &x, &y), "ulGetZeroPoint");
    vDrawCrossHair(roundHalfAway(x), roundHalfAway(y));
    // 2. area, count, scan grid
    _vCheck(_table.ulGetImageArea(h, &_iArea[0], &_iArea[1], &_iArea[2], &_iArea[3]), "ulGetImageArea");
    // Without an area of pixels the camera model turns no pixel into an angle: no picture, no ray.
    if (_iArea[2] <= _iArea[0] || _iArea[3] <= _iArea[1])
      throw qv::error(0x5100000, kSource, __LINE__,
                      QV_LANG("Der Kopfblock nennt keinen Bildbereich der Kamera (Sektion [DataSize]: Left %d, "
                              "Right %d, Top %d, Bottom %d)",
                              "The header names no image area of the camera (section [DataSize]: Left %d, Right %d, "
                              "Top %d, Bottom %d)"),
                      _iArea[0], _iArea[2], _iArea[1], _iArea[3]);
    uint32_t count = 0;
    _vCheck(_table.ulGetNumberImages(h, &count), "ulGetNumberImages");
    _iImageCount = static_cast<int>(count);
    float g[6] = {0, 0, 0, 0, 0, 0};
    _vCheck(_table.ulGetScanGrid(h, &g[0], &g[1], &g[2], &g[3], &g[4], &g[5]), "ulGetScanGrid");
    _dThetaFrom = g[0], _dThetaTo = g[1], _dThetaStep = g[2];
    _dPhiFrom = g[3], _dPhiTo = g[4], _dPhiStep = g[5];
    // 3. the plane over the image area: top, bottom, left, right
    _plane.alloc(CRectangle(_iArea[1], _iArea[3], _iArea[0], _iArea[2]));
    // Nothing the plane may hold after its allocation should show before the timer has filled in
    // the first image.
    _plane.clear();
    // 4.
    {
      // The bar's signal would run ScrollBar1Change, and with it vShowImageInfo, before the angle
      // edits have their new ranges; the explicit call further down does this at the right moment.
      // Twelve images give the range 0 to 11, none gives 0 to 0.
      const QSignalBlocker block(ScrollBar1);
      ScrollBar1->setRange(0, std::max(0, _iImageCount - 1));
      ScrollBar1->setValue(0);
    }
    edBildzahl->setText(QString::number(_iImageCount));
    uint64_t rays = 0;
    _vCheck(_table.ulGetNumberRays(h, &rays), "ulGetNumberRays");
    edStrahlenzahl->setText(QString::number(rays));
    // 6. the angle edits take the scan grid, before they show an angle of it: within the
    //    range of the container before, an image's angle was held at that range's end (a
    //    rotated container's 271.25 showed as 270 after an unrotated one)
    _vApplyAngleRanges();
    // 5.
    vShowImageInfo();
    // The scale the page starts with says nothing of this container's pictures.
    if (h != _hScaled) _vScaleToPictures();
    // 7. the timer draws the picture
    _bUpdatePending = true;
  }
  QV_CATCH_TRACE("TImageRayDataForm2::vUpdatePage")
}

// Writes the fields that follow the bar's image. In a container without images the bar stands at
// 0, which the test against _iImageCount refuses, so the library is not asked for an image that
// does not exist.
void TImageRayDataForm2::vShowImageInfo() {
  const int index = ScrollBar1->value();
  if (!_hRayFile || index < 0 || index >= _iImageCount) return;
  try {
    const QVRHANDLE h = _hRayFile;
    const auto i = static_cast<uint32_t>(index);
    // 1. position and ray count
    float phi = 0, theta = 0;
    uint32_t rays = 0;
    _vCheck(_table.ulGetImagePosition(h, i, &phi, &theta, nullptr, nullptr, nullptr, &rays), "ulGetImagePosition");
    auto angle = [](double v) { return S(TFormatNumber(gyra::iAngleDigits(v, 0), false).screen(v)); };
    edTheta->setText(angle(theta));
    edPhi->setText(angle(phi));
    edSize->setText(QString::number(rays));
    // 2. details
    float thetaMin = 0, thetaMax = 0, halfDeltaPhi = 0, area = 0, intTime = 0, transmission = 0, perRay = 0,
          perImage = 0;
    int32_t maxGrey = 0;
    _vCheck(_table.ulGetImageDetails(h, i, &thetaMin, &thetaMax, &halfDeltaPhi, &area, &intTime, &maxGrey,
                                     &transmission, &perRay, &perImage),
            "ulGetImageDetails");
    const TFormatNumber f4(4, false);
    // The library gives half the width, so 0.25 is shown as 0.5.
    edDeltaPhi->setText(S(f4.screen(2.0 * halfDeltaPhi)));
    edThetaMin->setText(S(f4.screen(thetaMin)));
    edThetaMax->setText(S(f4.screen(thetaMax)));
    edArea->setText(S(f4.screen(area)));
    // The number is formatted in any case and dropped by knownOr if it is negative: -1 shows as
    // unknown, while 0 counts as known.
    edIntTime->setText(knownOr(intTime, S(f4.screen(intTime))));
    edTransmission->setText(knownOr(transmission, S(f4.screen(transmission))));
    edMaxGW->setText(knownOr(maxGrey, QString::number(maxGrey)));
    auto flux = [](double v) { return S(qv::screenFormat("%.2le lm", v)); };
    edLightFluxPerRay->setText(flux(perRay));
    edLightFluxPerImage->setText(flux(perImage));
    // 3. the angle edits follow the image: its own angles, not the scan grid's, so a jump
    //    typed there finds this image again
    _dShownTheta = theta;
    _dShownPhi = Gyra::dPhiInTravel(phi, _dPhiFrom, _dPhiTo);  // a travel turned past 360 shows 30 as 390
    {
      // Without the flag, writing the edits could reach vGotoAngles through their change slots and
      // look up the image that is just being shown.
      const TSettingAngles setting(_bSettingAngles);
      deTheta->SetValue(_dShownTheta);
      dePhi->SetValue(_dShownPhi);
    }
    // 4. fluxes of the container
    float photometer = 0, camera = 0, normalised = 0;
    _vCheck(_table.ulGetFluxes(h, &photometer, &camera, &normalised), "ulGetFluxes");
    const TFormatNumber f6(6, false);
    edCameraLightFlux->setText(S(f6.screen(camera)));
    edPELightFlux->setText(S(f6.screen(photometer)));
  }
  QV_CATCH_TRACE("TImageRayDataForm2::vShowImageInfo")
}

// The timer's half of an image change: it fills the plane and repaints, while vShowImageInfo
// writes the other fields. The number shown counts from 1, so bar value 0 reads as image 1.
void TImageRayDataForm2::vLoadImageRays() {
  const int index = ScrollBar1->value();
  if (!_hRayFile || index < 0 || index >= _iImageCount) return;
  try {
    edAktuellesBild->setText(QString::number(index + 1));
    vFillImagePlane(static_cast<uint32_t>(index));
    _pPicShow->vRefresh();
  }
  QV_CATCH_TRACE("TImageRayDataForm2::vLoadImageRays")
}

// Reads one image's pixels into the three shared arrays and returns how many entries are valid;
// those behind them may be left over from a larger image. A failure to get the ray count throws,
// whereas a failure to get the pixels counts as no rays. The next call overwrites the arrays, so
// callers use them at once.
uint32_t TImageRayDataForm2::_uReadImageRays(uint32_t image) {
  uint32_t n = 0, delivered = 0;
  _vCheck(_table.ulGetImagePosition(_hRayFile, image, nullptr, nullptr, nullptr, nullptr, nullptr, &n),
          "ulGetImagePosition");
  if (n == 0) return 0;
  // The arrays are kept between images: only growth costs.
  if (_viColumn.size() < n) _viColumn.resize(n), _viLine.resize(n), _viValue.resize(n);
  // A failing call leaves the picture empty.
  if (_table.ulGetRayPixels(_hRayFile, image, n, &delivered, _viColumn.data(), _viLine.data(), _viValue.data()) != 0)
    return 0;
  // The bound keeps callers inside the arrays should the library report more than the n entries it
  // was offered.
  return std::min(delivered, n);
}

// Clears first, so that an image without rays or with unreadable pixels gives an empty plane
// instead of the image before it.
void TImageRayDataForm2::vFillImagePlane(uint32_t image) {
  _plane.clear();
  // The block needs at least one ray, because max_element on an empty range gives an end iterator
  // that must not be read.
  if (const uint32_t delivered = _uReadImageRays(image)) {
    qvr::ulFillRayPixels(_plane, delivered, _viColumn.data(), _viLine.data(), _viValue.data());
    // A picture beyond the images looked at when the container came widens the scale.
    _scale.vWiden(*_pPicShow, *std::max_element(_viValue.begin(), _viValue.begin() + delivered));
  }
  // The pixels went in through raw line pointers, so the change is marked here, for an empty image
  // too.
  _plane.setTimeStamp();
}

// Sets the picture's scale from the largest ray value found in the container's images. The handle
// is noted before the reading starts, so a container whose reading throws is not scanned again at
// its next update, and a later update of the same handle keeps the scale it has.
void TImageRayDataForm2::_vScaleToPictures() {
  _hScaled = _hRayFile;
  _scale.bSet(*_pPicShow, gyra::TRayPictureScale::iMostOverImages(
                              uint32_t(_iImageCount), [this](uint32_t image, int32_t& most) -> uint64_t {
                                const uint32_t delivered = _uReadImageRays(image);
                                // The callback only raises most, never lowers it, and returns the
                                // number of rays it read.
                                for (uint32_t k = 0; k < delivered; ++k) most = std::max(most, _viValue[k]);
                                return delivered;
                              }));
}

// Replaces the picture's draw regions with a vertical and a horizontal line through the given
// point. Without the clearing, the cross-hair of an earlier container would stay beside the new
// one. The lines run from -1024 to 1024 whatever the image area is, so they span any picture whose
// coordinates lie within that range.
void TImageRayDataForm2::vDrawCrossHair(int x, int y) {
  TObjectList98* list = _pPicShow->pGetPictureShowForm()->pGetDrawRegionList()->getPtrObjectList();
  list->vClear();
  auto line = [list](int x0, int y0, int x1, int y1) {
    auto* p = new TOPointList<int>(TOPointList<int>::kDrawLine, 2);
    p->vSetLine(TOPoint<int>(x0, y0), TOPoint<int>(x1, y1));
    list->append(p);
  };
  line(x, -1024, x, 1024);
  line(-1024, y, 1024, y);
  list->rGetFlagList().vSetFlags(0, 0x400400);
  list->rGetFlagList().vSetFlags(1, 0x400400);
  _pPicShow->pGetPictureShowForm()->update();
}

// Moves the page to the image that belongs to the angles in the two edits. Both are used, so
// changing one keeps the angle in the other. typedIn is the edit the user changed and receives the
// notes; with null the page moves without a note.
void TImageRayDataForm2::vGotoAngles(TDoubleEdit* typedIn) {
  if (!_hRayFile) return;
  const double wantedTheta = deTheta->Value(), wantedPhi = dePhi->Value();
  auto angle = [](double v) { return S(TFormatNumber(6, false).screen(v)); };
  uint32_t image = 0;
  if (_table.ulFindImage(_hRayFile, static_cast<float>(wantedTheta), static_cast<float>(wantedPhi), &image) != 0) {
    // No image there: the page stays where it is, and so do the fields.
    const bool shown = ScrollBar1->value() >= 0 && ScrollBar1->value() < _iImageCount;
    if (shown) {
      // Both edits go back, as the lookup used both. The angles to return to were stored by
      // vShowImageInfo when it last showed an image.
      const TSettingAngles setting(_bSettingAngles);
      deTheta->SetValue(_dShownTheta);
      dePhi->SetValue(_dShownPhi);
    }
    if (typedIn) {
      QString note = Q("Kein Bild bei Theta %1°, Phi %2°.", "No image at theta %1°, phi %2°.")
                         .arg(angle(wantedTheta), angle(wantedPhi));
      if (shown)
        note += QLatin1Char('\n') + Q("Gezeigt bleibt Bild %1 bei Theta %2°, Phi %3°.",
                                      "Still shown: image %1 at theta %2°, phi %3°.")
                                        .arg(ScrollBar1->value() + 1)
                                        .arg(angle(_dShownTheta), angle(_dShownPhi));
      typedIn->vShowNote(note);
    }
    return;
  }
  float phi = 0, theta = 0;
  _vCheck(_table.ulGetImagePosition(_hRayFile, image, &phi, &theta, nullptr, nullptr, nullptr, nullptr),
          "ulGetImagePosition");
  {
    // The bar emits nothing if the image found is already the current one, so its handler cannot
    // be relied on to bring the edits to the image's angles. The scope closes before the bar
    // moves, because vShowImageInfo opens one of its own on the same flag.
    const TSettingAngles setting(_bSettingAngles);
    deTheta->SetValue(theta);
    dePhi->SetValue(Gyra::dPhiInTravel(phi, _dPhiFrom, _dPhiTo));
  }
  ScrollBar1->setValue(static_cast<int>(image));
  // The image nearest to what was typed lies elsewhere: the field says which one it shows.
  constexpr double kSame = 1e-4;
  // The image's angles arrive as floats, so an exact comparison would report differences that are
  // only rounding: near 271.3 neighbouring floats lie about 0.00003 apart, below the tolerance of
  // 0.0001.
  if (typedIn && (std::abs(theta - wantedTheta) > kSame || std::abs(phi - wantedPhi) > kSame))
    typedIn->vShowNote(Q("Gezeigt: Bild %1 bei Theta %2°, Phi %3°.", "Shown: image %1 at theta %2°, phi %3°.")
                           .arg(image + 1)
                           .arg(angle(theta), angle(phi)));
}

// The fields change at once and the picture waits for the next tick: five steps between two ticks
// write the fields five times but load one picture. The mark is set first, so the picture is still
// drawn if vShowImageInfo throws.
void TImageRayDataForm2::ScrollBar1Change() {
  vcl::vRunUserAction("TImageRayDataForm2::ScrollBar1Change", [this] {
    _bUpdatePending = true;
    vShowImageInfo();
  });
}

void TImageRayDataForm2::Timer1Timer() {
  // A tick that arrives while an earlier one is still at work, as can happen under a nested event
  // loop, does nothing; a mark set meanwhile waits for a later tick.
  if (_bInTimer) return;
  _bInTimer = true;
  vcl::vRunUserAction("TImageRayDataForm2::Timer1Timer", [this] {
    if (_bUpdatePending) {
      // Cleared before the loading, so a picture that fails is not tried again ten times a second,
      // and a mark set during the loading is kept.
      _bUpdatePending = false;
      vLoadImageRays();
    }
  });
  _bInTimer = false;
}

void TImageRayDataForm2::deThetaChange() {
  // Values written by the page itself end here, since they already belong to an image.
  if (_bSettingAngles) return;
  // Passing the edit along makes a note appear at the field that was changed.
  vcl::vRunUserAction("TImageRayDataForm2::deThetaChange", [this] { vGotoAngles(deTheta); });
}

void TImageRayDataForm2::dePhiChange() {
  if (_bSettingAngles) return;
  vcl::vRunUserAction("TImageRayDataForm2::dePhiChange", [this] { vGotoAngles(dePhi); });
}

// Switches the details on or off. The first label stands for all of them, as FormCreate and this
// method set the whole group together.
void TImageRayDataForm2::btDetailsClick() {
  const bool show = !lbTheta1->isVisibleTo(this);
  pnDetails->setVisible(show);
  for (QWidget* w : std::initializer_list<QWidget*>{lbTheta1, edThetaMin, lbTheta2, edThetaMax, lbDeltaPhi, edDeltaPhi,
                                                    lbArea, edArea, lbIntTime, lbTransmission, edIntTime,
                                                    edTransmission, lbMaxGW, edMaxGW, edCameraLightFlux,
                                                    edPELightFlux, lbCameraLightFlux, lbPELightFlux})
    w->setVisible(show);
  // The page's panel grows by the details' column; the window around it grows with it as far
  // as its screen allows (moving left where it would reach past the screen's edge), and what
  // it cannot grow the picture gives up. Hiding takes back what the window grew.
  const int w = kDetailsWidth + 2;
  // The extra 2 pixels are the layout's spacing beside the column: 140 grows to 262 and goes back
  // to 140.
  Panel1->setFixedWidth(show ? kPanelWidth + w : kPanelWidth);
  QWidget* host = window();
  // If the page is itself the window, or its window is not on screen, the window's size is left
  // alone.
  if (host != this && host->isVisible()) {
    const int before = host->width();
    vcl::vResizeOnScreen(*host, QSize(before + (show ? w : -_iHostGrowth), host->height()));
    // Remembers what the window really gained, not what was asked for: if the screen allows only
    // 80 of the 122 pixels, hiding the details takes back 80 and the window returns to its former
    // width.
    _iHostGrowth = show ? std::max(0, host->width() - before) : 0;
  }
  btDetails->setText(show ? Q("Keine Details", "No details") : Q("Weitere Details", "More details"));
}

// Hands the scan grid to the edits, its ends as bounds and its step as increment. New bounds can
// push a value to their end, and the flag keeps such a change from being taken for typing and
// moving the page to another image.
void TImageRayDataForm2::_vApplyAngleRanges() {
  const TSettingAngles setting(_bSettingAngles);
  deTheta->SetBounds(_dThetaFrom, _dThetaTo);
  deTheta->SetIncrement(_dThetaStep);
  dePhi->SetBounds(_dPhiFrom, _dPhiTo);
  dePhi->SetIncrement(_dPhiStep);
}

#include "moc_TImageRayDataForm2.cpp"
