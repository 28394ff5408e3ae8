/*
 * Shows the images of a ray file one at a time, as hits per pixel on a plane, with fields for the
 * angles and measured values beside the picture. The scroll bar's value is the index of the
 * current image. Typed angles and held arrow buttons are turned into such an index first, and the
 * bar's change signal then fills the fields. The picture follows later: a change only sets
 * _bPictureDirty, and the next timer tick decodes and draws. _bMuted marks the stretches where
 * code writes the angle fields itself, so that these writes don't start another search.
 */
#include "TImageRayDataForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "ContainerTravel.h"
#include "CoordinateSystem.h"
#include "ImageRayRules.h"
#include "TBasisGenerator.h"
#include "TDistPictManager.h"
#include "TDoubleEdit.h"
#include "TFormatNumber.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TLanguage.h"
#include "TPicShow.h"
#include "TProgramInfo.h"
#include "VclErrorBox.h"
#include "qvexception.h"
#include "VclText.h"

namespace {

constexpr const char* kSrc = "TImageRayDataForm.cpp";
// The destructor writes the state of the check box under this section and key, and FormCreate
// reads it back, so both must use the same pair.
constexpr const char* kSection = "TImageRayDataForm";
constexpr const char* kMetricKey = "CoordinateSystemMetric";
constexpr uint32_t kCrossFlags = 0x1E07FB2;

using langtext::Q;
using langtext::qs;

// Read-only, out of the tab order and painted in the window colour, so the user sees a value and
// not an input.
QLineEdit* field(QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setReadOnly(true);
  e->setFocusPolicy(Qt::NoFocus);
  QPalette p = e->palette();
  p.setColor(QPalette::Base, p.color(QPalette::Window));
  e->setPalette(p);
  return e;
}

// Releasing an arrow button clears the held direction; pressing sets it.
class THoldFilter : public QObject {
 public:
  THoldFilter(QObject* parent, int& held) : QObject(parent), _held(held) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The property holds 1 to 4, set in _vBuild, and these are the button numbers that _vStep
    // switches on. 0 stands for no button held.
    if (event->type() == QEvent::MouseButtonPress) _held = watched->property("arrow").toInt();
    if (event->type() == QEvent::MouseButtonRelease) _held = 0;
    // False lets the event go on to the button, which still needs it to look pressed and to emit
    // clicked.
    return false;
  }

 private:
  // Refers to the form's own _iHeld, which Timer1Timer reads on each tick.
  int& _held;
};

}  // namespace

// The order matters: _vBuild creates Panel2 and the layout that the picture view is put into, and
// FormCreate comes last because its cbCSystemClick already asks the view for its state.
TImageRayDataForm::TImageRayDataForm(QWidget* owner, Gyra::TImageRayFileRead* reader, uint8_t accessLevel)
    : QWidget(owner), _pReader(reader), _ucAccessLevel(accessLevel) {
  _vBuild();
  _pPicShow = new TPicShow(Panel2, &_Plane);
  Panel2->layout()->addWidget(_pPicShow);
  _pPicShow->show();
  _vInitPicShowMenus();
  _scale.vStart(*_pPicShow);
  FormCreate();
}

// The timer stops first so that no tick meets a half-destroyed form. The setting is written inside
// a catch-all because an exception must not leave a destructor. Last, the plane drops its pointer
// to the coordinate system that _pMetric owns.
TImageRayDataForm::~TImageRayDataForm() {
  Timer1->stop();
  try {
    getGyraGlobalConfig().CommonWriteBool(kSection, kMetricKey, cbCSystem->isChecked());
  } catch (...) {
    qv::deleteError();
  }
  _Plane.SetCoordinateSystem(nullptr);
}

// Labels get an object name but no text here. _vTranslate and FormCreate find them by that name,
// so a name changed here has to change there too.
void TImageRayDataForm::_vBuild() {
  auto* main = new QHBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  Panel2 = new QWidget(this);
  auto* p2 = new QVBoxLayout(Panel2);
  p2->setContentsMargins(0, 0, 0, 0);
  Panel1 = new QWidget(this);
  // The stretch of 1 gives spare width to the picture, while Panel1 is held to at most 320 pixels
  // further down.
  main->addWidget(Panel2, 1);
  main->addWidget(Panel1);

  auto* p1 = new QHBoxLayout(Panel1);
  ScrollBar1 = new QScrollBar(Qt::Vertical, Panel1);
  ScrollBar1->setRange(0, 0);
  p1->addWidget(ScrollBar1);
  auto* right = new QVBoxLayout;
  p1->addLayout(right);
  auto* grid = new QGridLayout;
  right->addLayout(grid);
  int row = 0;
  // Puts label and widget into the current grid row and moves on to the next one, so the order of
  // the calls is the order on the page.
  auto add = [&](const char* label, QWidget* w) {
    auto* l = new QLabel(Panel1);
    l->setObjectName(label);
    grid->addWidget(l, row, 0);
    grid->addWidget(w, row++, 1);
    return l;
  };
  edAktuellesBild = field(Panel1);
  add("lbAktuellesBild", edAktuellesBild);
  deTheta = new TDoubleEdit(Panel1);
  dePhi = new TDoubleEdit(Panel1);
  for (TDoubleEdit* d : {deTheta, dePhi}) {
    d->setButtonSymbols(QAbstractSpinBox::NoButtons);
    d->SetIncrement(0.5);
  }
  // Theta and phi side by side in one row.
  auto pair = [this](QWidget* a, QWidget* b) {
    auto* w = new QWidget(Panel1);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(a);
    l->addWidget(b);
    return w;
  };
  add("lbGridPosition", pair(deTheta, dePhi));
  edTheta = field(Panel1);
  edPhi = field(Panel1);
  add("lbCapturePosition", pair(edTheta, edPhi));
  auto* cs = new QWidget(Panel1);
  auto* csl = new QHBoxLayout(cs);
  csl->setContentsMargins(0, 0, 0, 0);
  cbCSystem = new QCheckBox(cs);
  lbCSystem = new QLabel(cs);
  lbCSystem->setObjectName("lbCSystem");
  csl->addWidget(cbCSystem);
  csl->addWidget(lbCSystem, 1);
  grid->addWidget(cs, row++, 0, 1, 2);
  // Each entry pairs a label name with the address of a member pointer, so the loop can create the
  // field and store it in its member in one go. A new detail row needs an entry here, a text in
  // _vTranslate and its place in both lists of FormCreate.
  struct {
    const char* label;
    QLineEdit** edit;
  } details[] = {{"lbRaysOfFile", &edRaysOfFile}, {"lbRaysPerPict", &edRaysPerPict}, {"lbThetaMin", &edThetaMin},
                 {"lbThetaMax", &edThetaMax},     {"lbDeltaPhi", &edDeltaPhi},       {"lbArea", &edArea},
                 {"lbIntTime", &edIntTime},       {"lbTransmission", &edTransmission}, {"lbMaxGW", &edMaxGW}};
  for (auto& d : details) {
    *d.edit = field(Panel1);
    add(d.label, *d.edit);
  }
  gbDetailsFlux = new QGroupBox(Panel1);
  auto* gf = new QGridLayout(gbDetailsFlux);
  struct {
    const char* label;
    QLineEdit** edit;
  } fluxes[] = {{"lbCameraLightFlux", &edCameraLightFlux},
                {"lbPELightFlux", &edPELightFlux},
                {"lbLightFluxPerImage", &edLightFluxPerImage},
                {"lbLightFluxPerRay", &edLightFluxPerRay}};
  int fr = 0;
  for (auto& f : fluxes) {
    auto* l = new QLabel(gbDetailsFlux);
    l->setObjectName(f.label);
    *f.edit = field(gbDetailsFlux);
    gf->addWidget(l, fr, 0);
    gf->addWidget(*f.edit, fr++, 1);
  }
  right->addWidget(gbDetailsFlux);
  gbCentreOfRays = new QGroupBox(Panel1);
  auto* gc = new QHBoxLayout(gbCentreOfRays);
  edCGX = field(gbCentreOfRays);
  edCGY = field(gbCentreOfRays);
  gc->addWidget(edCGX);
  gc->addWidget(edCGY);
  right->addWidget(gbCentreOfRays);
  auto* arrows = new QHBoxLayout;
  auto* hold = new THoldFilter(this, _iHeld);
  int arrow = 1;
  // The order of this list sets the numbers: left 1, right 2, up 3, bottom 4. Swapping two entries
  // would swap their directions in _vStep.
  for (QPushButton** b : {&btLeft, &btRight, &btUp, &btBottom}) {
    *b = new QPushButton(Panel1);
    (*b)->setProperty("arrow", arrow++);
    (*b)->installEventFilter(hold);
    (*b)->hide();  // nothing shows them
    arrows->addWidget(*b);
  }
  right->addLayout(arrows);
  right->addStretch();
  Panel1->setMaximumWidth(320);

  Timer1 = new QTimer(this);
  // Several scroll changes within one interval of 100 ms lead to a single decoding, of the image
  // selected last.
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, &TImageRayDataForm::Timer1Timer);
  connect(ScrollBar1, &QScrollBar::valueChanged, this, &TImageRayDataForm::ScrollBar1Change);
  connect(deTheta, &TDoubleEdit::OnChange, this, &TImageRayDataForm::deThetaChange);
  connect(dePhi, &TDoubleEdit::OnChange, this, &TImageRayDataForm::dePhiChange);
  // The clicked signal comes from the user and not from setChecked, so the timer can correct the
  // box without running the handler. Code that does want the handler after setChecked has to call
  // it.
  connect(cbCSystem, &QCheckBox::clicked, this, &TImageRayDataForm::cbCSystemClick);
  connect(btRight, &QPushButton::clicked, this, &TImageRayDataForm::btRightClick);
  // A QLabel has no clicked signal, so eventFilter watches for the mouse release and lets the text
  // switch the box as well.
  lbCSystem->installEventFilter(this);
  Timer1->start();
}

void TImageRayDataForm::_vInitPicShowMenus() { gyra::vApplyPicShowKeys(*_pPicShow); }

void TImageRayDataForm::FormCreate() {
  _vTranslate();
  // Level 0 sees image number, positions and the coordinate switch. The measured values, the
  // fluxes and the centre appear from level 1 on.
  const bool details = _ucAccessLevel > 0;
  for (QWidget* w : std::initializer_list<QWidget*>{edRaysOfFile, edRaysPerPict, edThetaMin, edThetaMax, edDeltaPhi,
                                                    edArea, edIntTime, edTransmission, edMaxGW, gbDetailsFlux,
                                                    gbCentreOfRays}) {
    w->setVisible(details);
    if (auto* l = Panel1->findChild<QLabel*>(QString("lb") + w->objectName().mid(2))) l->setVisible(details);
  }
  for (const char* l : {"lbRaysOfFile", "lbRaysPerPict", "lbThetaMin", "lbThetaMax", "lbDeltaPhi", "lbArea",
                        "lbIntTime", "lbTransmission", "lbMaxGW"})
    if (auto* w = Panel1->findChild<QLabel*>(l)) w->setVisible(details);
  vcl::vRunUserAction("TImageRayDataForm::FormCreate", [this] {
    _vSetMetricCoordinateSystem();
    cbCSystem->setChecked(getGyraGlobalConfig().bCommonReadBool(kSection, kMetricKey, cbCSystem->isChecked()));
    // Called by hand because setChecked emits no clicked signal. Without it the restored state
    // would show in the box but not in the picture.
    cbCSystemClick();
  });
}

void TImageRayDataForm::_vTranslate() {
  // findChild searches the whole tree below the form, so labels inside the group boxes are found
  // too. An unknown name is passed over silently.
  auto set = [this](const char* name, const char* de, const char* en) {
    if (auto* l = findChild<QLabel*>(name)) l->setText(Q(de, en));
  };
  set("lbAktuellesBild", "Bild", "Image");
  set("lbGridPosition", "Rasterposition", "Grid position");
  set("lbCapturePosition", "Aufnahmeposition", "Capture position");
  set("lbCSystem", "Metrisches Koordinatensystem", "Metric coordinate system");
  // The remaining texts belong to widgets that FormCreate hides at level 0.
  if (_ucAccessLevel == 0) return;
  set("lbRaysOfFile", "Strahlenanzahl", "Ray number");
  set("lbRaysPerPict", "Strahlenzahl im Bild", "Ray number in image");
  set("lbThetaMin", "Theta1", "Theta1");
  set("lbThetaMax", "Theta2", "Theta2");
  set("lbDeltaPhi", "DeltaPhi", "DeltaPhi");
  set("lbArea", "Fläche", "Area");
  set("lbIntTime", "Int.zeit", "Int. time");
  set("lbTransmission", "Transm.", "Transm.");
  set("lbMaxGW", "Max. Gw", "Max. Gv");
  gbDetailsFlux->setTitle(Q("Lichtstrom", "Luminous flux"));
  set("lbCameraLightFlux", "Kamera", "Camera");
  set("lbPELightFlux", "Photometer", "Photometer");
  set("lbLightFluxPerImage", "Aktuelles Bild", "Current image");
  set("lbLightFluxPerRay", "Pro Strahl", "Per ray");
  gbCentreOfRays->setTitle(Q("Schwerpunkt", "Centre of gravity"));
}

// Gives 0 without a reader or with a closed one, so callers can test the count alone before they
// touch the reader.
int TImageRayDataForm::_iImageCount() const { return _pReader && _pReader->bIsOpen() ? _pReader->iGetNumberImages() : 0; }

// Takes over a newly opened container. The reader must be set, as it is used here without a test.
// Travel and steps have to be read before _vShowImageData, which computes the grid position from
// them, and the plane must have its size before the scale is counted on it.
void TImageRayDataForm::vInitFromRayFile() {
  try {
    // 1.
    _Plane.alloc(_pReader->rGetDataSize());
    _Plane.clear();
    // 2.
    const int n = _iImageCount();
    {
      // Without the block, going from image 5 back to 0 would run ScrollBar1Change while the
      // angles and steps still belong to the container before.
      const QSignalBlocker block(ScrollBar1);
      ScrollBar1->setValue(0);
      // The last index is one less than the count: 10 images give 0 to 9. With none the range is 0
      // to 0, and _vShowImageData returns because 0 is not below the count.
      ScrollBar1->setRange(0, n > 0 ? n - 1 : 0);
    }
    // 3.
    edRaysOfFile->setText(QString::number(static_cast<qlonglong>(_pReader->llGetNumberRays())));
    // 4.
    _dThetaMin = _pReader->dGetThetaMin();
    _dThetaMax = _pReader->dGetThetaMax();
    _dPhiMin = _pReader->dGetPhiMin();
    _dPhiMax = _pReader->dGetPhiMax();
    _dDeltaTheta = _pReader->dGetDeltaTheta();
    _dDeltaPhi = _pReader->dGetDeltaPhi();
    // 6. The grid fields take the travel before they show a position in it: within the
    //    travel of the container before, a position was held at that travel's end (after a
    //    rotated container, one at theta 91.25 showed 180).
    _bMuted = true;
    // New bounds can move the value a field holds, which would report a change and start a search.
    // The muting around these calls keeps the scroll bar at the first image.
    deTheta->SetBounds(_dThetaMin, _dThetaMax);
    deTheta->SetIncrement(_dDeltaTheta);
    dePhi->SetBounds(_dPhiMin, _dPhiMax);
    dePhi->SetIncrement(_dDeltaPhi);
    _bMuted = false;
    // 5.
    _vShowImageData();
    // 7.
    _bPictureDirty = true;
    // 8. With no current lens the radius stays as it was.
    try {
      QVIniFile* h = &_pReader->rGetHeader();
      TGyra530Config& c = getGyraGlobalConfig();
      const std::string lens = c.CommonReadString("ObjektivWechsel", "Current", "", false, h);
      if (!lens.empty())
        _dCameraRadius = c.dCommonReadFloat("ObjektivWechsel/" + lens, "KameraRadius", -1, false, h);
    } catch (...) {
      // A failure while reading the lens settings costs at most the metric system. The container
      // is still shown, with the radius that was set before.
      qv::deleteError();
    }
    // The scale the page starts with says nothing of this container's pictures.
    _vScaleToPictures();
    // 9. A file without a radius hides the switch for good.
    if (_dCameraRadius > 0) {
      _vSetMetricCoordinateSystem();
    } else {
      cbCSystem->hide();
      lbCSystem->hide();
    }
    _pPicShow->vRefresh();
  } catch (const qv::Error& e) {
    throw qv::trace(e, kSrc, __LINE__, "TImageRayDataForm::vInitFromRayFile()");
  }
}

// Fills the fields for the image under the scroll bar, without decoding its rays, so it is quick
// enough to run at each scroll change. An index outside the container leaves the fields as they
// are.
void TImageRayDataForm::_vShowImageData() {
  const int i = ScrollBar1->value();
  if (i < 0 || i >= _iImageCount()) return;
  try {
    const Gyra::TImageRayFileRead& r = *_pReader;
    // 1.
    const double theta = static_cast<float>(r.dGetTheta(i));
    // Passing through float leaves about seven significant digits, so doubles such as 0.3 and
    // 0.30000000000000004 give the same text and the same grid position.
    const double phi = static_cast<float>(r.dGetPhi(i));
    edTheta->setText(qs(TFormatNumber(gyra::iAngleDigits(theta, _ucAccessLevel), false).screen(theta)));
    edPhi->setText(qs(TFormatNumber(gyra::iAngleDigits(phi, _ucAccessLevel), false).screen(phi)));
    // 2.
    auto flux = [](double v) { return qs(qv::screenFormat("%.2le lm", v)); };
    edLightFluxPerRay->setText(flux(r.dGetLightFluxPerRay(i)));
    edLightFluxPerImage->setText(flux(r.dGetLightFluxPerImage(i)));
    // 3.
    edRaysPerPict->setText(QString::number(r.ulGetRayCount(i)));
    // 4.
    const TFormatNumber f4(4, false);
    const QString unknown = Q("unbek.", "unknown");
    // The field shows twice the delta phi of the image, 5 for a value of 2.5, while the grid
    // position below uses the plain value.
    edDeltaPhi->setText(qs(f4.screen(2 * r.dGetDeltaPhi(i))));
    edThetaMin->setText(qs(f4.screen(r.dGetThetaMin(i))));
    edThetaMax->setText(qs(f4.screen(r.dGetThetaMax(i))));
    edArea->setText(qs(f4.screen(r.dGetArea(i))));
    // A negative time or transmission counts as not recorded and shows as unknown, while 0 is a
    // valid value.
    const double t = r.dGetIntegrationTime(i), tr = r.dGetTransmission(i);
    edIntTime->setText(t >= 0 ? qs(f4.screen(t)) : unknown);
    edTransmission->setText(tr >= 0 ? qs(f4.screen(tr)) : unknown);
    // The cast to a signed 16-bit number turns 65535 into -1, which shows as unknown. The same
    // holds for values from 32768 up.
    const int16_t grey = static_cast<int16_t>(r.usGetMaxGreyValue(i));
    edMaxGW->setText(grey >= 0 ? QString::number(grey) : unknown);
    // 5. A zero step leaves the capture position as grid position.
    _dGridTheta = gyra::dGridPosition(theta, _dDeltaTheta);
    // A travel turned past 360 shows phi 30 as 390.
    _dGridPhi = Gyra::dPhiInTravel(gyra::dGridPosition(phi, r.dGetDeltaPhi(i)), _dPhiMin, _dPhiMax);
    // Writing the fields would otherwise call _vFindAndShow, which would search for an image again
    // while this one is being shown.
    _bMuted = true;
    deTheta->SetValue(_dGridTheta);
    dePhi->SetValue(_dGridPhi);
    _bMuted = false;
    // 6.
    const TFormatNumber f6(6, false);
    edCameraLightFlux->setText(qs(f6.screen(r.dGetLuminousFlux())));
    edPELightFlux->setText(qs(f6.screen(r.dGetNormalizedLuminousFlux())));
  } catch (const qv::Error& e) {
    // An exception between muting and unmuting would leave the angle fields without effect from
    // then on, so the flag is reset before the error goes on.
    _bMuted = false;
    throw qv::trace(e, kSrc, __LINE__, "TImageRayDataForm::_vShowImageData()");
  }
}

// The rays of one image as the page shows them, each as (line, column) on the plane: every
// ray of a list that decodes whole that lies on the plane; of a list that stops early, at an
// access level above 0 the rays decoded that lie on it, at level 0 none.
struct TImageRayDataForm::TShownRays {
  // Parallel arrays: entry k of both is one ray. Rays that hit the same pixel stay separate
  // entries, which is what lets the callers count them.
  std::vector<int32_t> lines, columns;
  bool whole = false;
  int32_t listCount = 0;  // rays of the list
};

// Both _vScaleToPictures and _vShowRays take their rays from here, so the scale counts the same
// rays that are later drawn.
TImageRayDataForm::TShownRays TImageRayDataForm::_shownRays(int i) const {
  Gyra::TImageRayData* rec = _pReader->pReadImage(i);
  // Two index arrays as long as the ray list, freed after drawing.
  Gyra::TImageRayList& list = rec->rGetRayList();
  TShownRays shown;
  shown.listCount = static_cast<int32_t>(list.ulGetCount());
  // Sized for the full list before decoding, as each ray may fill one entry. They are cut down to
  // the kept rays afterwards.
  std::vector<int32_t> lines(static_cast<size_t>(shown.listCount)), columns(static_cast<size_t>(shown.listCount));
  int32_t placed = 0;
  const CRectangle ext = _Plane.getExtension();
  shown.whole = Gyra::TBasisGenerator::bDecode2ImageIndizes(ext, list.piGetEntries(), shown.listCount, lines.data(),
                                                            columns.data(), placed);
  // If a list of 1000 rays stops after 400, level 1 goes on with 400 and level 0 with none. A
  // whole list gives all 1000 at either level.
  const int32_t decoded = shown.whole ? shown.listCount : _ucAccessLevel > 0 ? placed : 0;
  // The rays on the plane kept in place, in their order.
  size_t kept = 0;
  // kept never runs ahead of k, so no unread entry is overwritten: with ray 1 off the plane, ray 2
  // moves to slot 1. The borders are inclusive. Callers index their planes with these values
  // unchecked and rely on this test.
  for (int32_t k = 0; k < decoded; ++k)
    if (lines[k] >= ext.top && lines[k] <= ext.bottom && columns[k] >= ext.left && columns[k] <= ext.right) {
      lines[kept] = lines[k];
      columns[kept] = columns[k];
      ++kept;
    }
  lines.resize(kept);
  columns.resize(kept);
  shown.lines = std::move(lines);
  shown.columns = std::move(columns);
  return shown;
}

void TImageRayDataForm::_vScaleToPictures() {
  // The rays on each pixel, counted on a plane of the images' size that each picture leaves
  // empty again for the next.
  const CRectangle ext = _Plane.getExtension();
  // Both borders belong to the plane, so left 0 and right 1023 make 1024 columns. The 64-bit type
  // keeps the differences and the product from overflowing.
  const int64_t columns = int64_t(ext.right) - ext.left + 1, lines = int64_t(ext.bottom) - ext.top + 1;
  // An empty extension can give a negative size, which would become a huge number as size_t.
  // Clamped to 0 the vector is empty, and no ray passes the test in _shownRays to index it.
  std::vector<int32_t> count(size_t(std::max<int64_t>(0, lines) * std::max<int64_t>(0, columns)));
  _scale.bSet(*_pPicShow, gyra::TRayPictureScale::iMostOverImages(
                              uint32_t(_iImageCount()), [&](uint32_t image, int32_t& most) -> uint64_t {
                                try {
                                  const TShownRays shown = _shownRays(int(image));
                                  auto at = [&](size_t k) -> int32_t& {
                                    return count[size_t((int64_t(shown.lines[k]) - ext.top) * columns +
                                                        (int64_t(shown.columns[k]) - ext.left))];
                                  };
                                  // The increment comes first, so the value compared already
                                  // includes this ray. Three rays on one pixel raise most to at
                                  // least 3.
                                  for (size_t k = 0; k < shown.lines.size(); ++k) most = std::max(most, ++at(k));
                                  // Resets just the pixels that were hit, so the cost follows the
                                  // number of rays and not the size of the plane.
                                  for (size_t k = 0; k < shown.lines.size(); ++k) at(k) = 0;
                                  return uint64_t(shown.listCount);
                                } catch (const qv::Error&) {
                                  // A picture that cannot be read counts for nothing, as it shows empty.
                                  qv::deleteError();
                                  // _shownRays throws before the first pixel is counted, so the
                                  // shared plane is still empty for the next image.
                                  return 0;
                                }
                              }));
}

// Decodes the current image and draws it. Timer1Timer calls it when the picture is marked dirty,
// so scroll handlers set the flag and don't wait for the decoding.
void TImageRayDataForm::_vShowRays() {
  const int i = ScrollBar1->value();
  const int n = _iImageCount();
  if (i < 0 || i >= n) return;
  try {
    // Counted before the decoding, so an attempt that fails is included.
    ++_iDecodeCount;
    // 1.
    edAktuellesBild->setText(QString::asprintf("%d / %d", i + 1, n));
    // 2. and 3.
    const TShownRays shown = _shownRays(i);
    // The loop below adds to what the pixels hold, so the hits of the previous picture have to go
    // first.
    _Plane.clear();
    // 4. and 5.
    double sx = 0, sy = 0;
    int32_t most = 0;
    for (size_t k = 0; k < shown.lines.size(); ++k) {
      // Each ray raises its pixel by one, so the plane holds hit counts, and most ends as the
      // highest count in this picture.
      most = std::max(most, ++_Plane[shown.lines[k]][shown.columns[k]]);
      sx += shown.columns[k];
      sy += shown.lines[k];
    }
    if (shown.whole && _ucAccessLevel > 0) {
      const int32_t count = shown.listCount;
      // An empty list shows 0.00 instead of dividing by zero. Columns 10, 10 and 13 of a list of
      // three rays give 11.00.
      edCGX->setText(qs(qv::screenFormat("%.2lf", count ? sx / count : 0.0)));
      edCGY->setText(qs(qv::screenFormat("%.2lf", count ? sy / count : 0.0)));
    }
    // A picture beyond the images looked at when the container came widens the scale.
    _scale.vWiden(*_pPicShow, most);
    // 6.
    _Plane.setTimeStamp();
    _pPicShow->vRefresh();
  } catch (const qv::Error& e) {
    throw qv::trace(e, kSrc, __LINE__, "TImageRayDataForm::_vShowRays()");
  }
}

void TImageRayDataForm::Timer1Timer() {
  // A nested event loop inside the action can deliver another tick before this one has ended. The
  // flag makes that tick return at once.
  if (_bTimerBusy) return;
  _bTimerBusy = true;
  vcl::vRunUserAction("TImageRayDataForm::Timer1Timer", [this] {
    // A held button steps once per tick. A step that changes the image marks the picture dirty
    // through ScrollBar1Change, so the lines below draw it in the same tick.
    if (_iHeld) _vStep(_iHeld);
    if (_bPictureDirty) {
      // Cleared before drawing, so an image that fails to decode is tried once and not again on
      // every tick.
      _bPictureDirty = false;
      _vShowRays();
    }
    // The view's flag leads and the box follows, so a change of visibility made elsewhere reaches
    // the box within a tick.
    const bool visible = _pPicShow->pGetPictureShowForm()->bGetKoordinatensystemVisible();
    if (visible != cbCSystem->isChecked()) cbCSystem->setChecked(visible);
  });
  _bTimerBusy = false;
}

void TImageRayDataForm::ScrollBar1Change() {
  vcl::vRunUserAction("TImageRayDataForm::ScrollBar1Change", [this] {
    _vShowImageData();
    _bPictureDirty = true;
    // The axes depend on the angles in the fields, so this has to come after _vShowImageData has
    // written them.
    _vSetMetricCoordinateSystem();
  });
}

// Moves one grid step from the position of the current image and stops at the ends of the travel:
// phi 357.5 with a step of 5 and a maximum of 360 goes to 360, not 362.5. Other button numbers do
// nothing.
void TImageRayDataForm::_vStep(int button) {
  double theta = _dGridTheta, phi = _dGridPhi;
  switch (button) {
    case 1: phi = std::max(_dPhiMin, _dGridPhi - _dDeltaPhi); break;
    case 2: phi = std::min(_dPhiMax, _dGridPhi + _dDeltaPhi); break;
    case 3: theta = std::max(_dThetaMin, _dGridTheta - _dDeltaTheta); break;
    case 4: theta = std::min(_dThetaMax, _dGridTheta + _dDeltaTheta); break;
    default: return;
  }
  _vGoToPosition(theta, phi);
}

void TImageRayDataForm::btRightClick() {
  vcl::vRunUserAction("TImageRayDataForm::btRightClick", [this] { _vStep(2); });
}

// Selects the image found for a grid position and does nothing if there is none.
void TImageRayDataForm::_vGoToPosition(double theta, double phi) {
  int32_t index = 0;
  if (_iImageCount() == 0 || !gyra::bFindImageAtGrid(*_pReader, theta, phi, _dDeltaTheta, index)) return;
  _bMuted = true;
  deTheta->SetValue(_pReader->dGetTheta(index));
  dePhi->SetValue(Gyra::dPhiInTravel(_pReader->dGetPhi(index), _dPhiMin, _dPhiMax));
  _bMuted = false;
  // For a new index ScrollBar1Change runs inside this call and sets the fields once more, to the
  // grid position. It mutes for itself, so the flag can already be false here. The same index
  // emits no signal, and the fields keep the angles set above.
  ScrollBar1->setValue(index);
  _vSetMetricCoordinateSystem();
}

// Handles angles entered by the user. If no image is found, the scroll bar stays where it is and
// the fields keep the entry, and the metric axes are still set from these angles.
void TImageRayDataForm::_vFindAndShow(double theta, double phi) {
  if (_bMuted) return;
  _bMuted = true;
  vcl::vRunUserAction("TImageRayDataForm::deChange", [&] {
    // The grid position the fields show: changing one angle keeps the other.
    int32_t index = 0;
    if (_iImageCount() > 0 && gyra::bFindImageAtGrid(*_pReader, theta, phi, _dDeltaTheta, index))
      ScrollBar1->setValue(index);
    _vSetMetricCoordinateSystem();
  });
  _bMuted = false;
}

void TImageRayDataForm::deThetaChange() { _vFindAndShow(deTheta->Value(), dePhi->Value()); }
void TImageRayDataForm::dePhiChange() { _vFindAndShow(deTheta->Value(), dePhi->Value()); }

void TImageRayDataForm::vSetZoom(int z) {
  // Fitting is the picture view's: it fits again whenever the page is shown or resized, so a
  // page fitted while hidden at its first size does not stay a postage stamp.
  if (z > 8 || z < -8)
    _pPicShow->vSetFitToView(true);
  else
    _pPicShow->setZoomFactor(z);
}

void TImageRayDataForm::vDrawCross(int x, int y) {
  TObjectList98* list = _pPicShow->pGetPictureShowForm()->pGetDrawRegionList()->getPtrObjectList();
  // Emptying the list first leaves one cross at a time, but it also removes other regions drawn in
  // this view.
  list->vClear();
  const CRectangle e = _Plane.getExtension();
  auto* vertical = new TOPointList<int>(TOPointList<int>::kDrawLine, 2);
  // The lines run across the whole plane, so x and y are plane coordinates and just mark where
  // they meet.
  vertical->vSetLine(TOPoint<int>(x, e.top), TOPoint<int>(x, e.bottom));
  auto* horizontal = new TOPointList<int>(TOPointList<int>::kDrawLine, 2);
  horizontal->vSetLine(TOPoint<int>(e.left, y), TOPoint<int>(e.right, y));
  // append returns the index of the new object, and the flags are stored under that index.
  list->rGetFlagList().vSetFlags(list->append(vertical), kCrossFlags);
  list->rGetFlagList().vSetFlags(list->append(horizontal), kCrossFlags);
  _pPicShow->pGetPictureShowForm()->update();
}

// Builds a new system in millimetres for the angles now in the fields and hands it to the plane.
// It sets the system but not its visibility, which belongs to cbCSystemClick. Without a positive
// camera radius there is no scale, and the plane keeps the system it has.
void TImageRayDataForm::_vSetMetricCoordinateSystem() {
  if (_dCameraRadius <= 0) return;
  try {
    // 1.
    const gyra::TMetricAxes axes = gyra::MetricAxes(deTheta->Value(), dePhi->Value());
    // 2.
    auto cs = std::make_unique<Rastr::TSizeShiftCoordinateSystem>();
    cs->setNameKS(axes.sName);
    cs->setNameUnitX(axes.sAxisX, "mm");
    cs->setNameUnitY(axes.sAxisY, "mm");
    cs->setLengthUnit("mm");
    cs->setAreaUnit("mm²");
    cs->setAreaFactor(1.0);
    // 3.
    TDistPictManager* model = TDistPictManager::GetInstanz();
    double ox = 0, oy = 0;
    model->vGetPixelOffset(ox, oy);
    // 4. to 6.
    const TDistPictManager::TPictures pics = model->GetPictures();
    // Both pictures are needed for the scale. Returning here leaves the plane untouched, and the
    // unique_ptr frees the unfinished system.
    if (!pics.pTheta || !pics.pPhi) return;
    const double s = gyra::dMmPerPixel(*pics.pTheta, *pics.pPhi, _pReader->rGetDataSize(), _dCameraRadius);
    // 7.
    double a[6];
    gyra::vMetricCoefficients(s, axes.iSx, axes.iSy, ox, oy, a);
    cs->vSetTransformation(a[0], a[1], a[2], a[3], a[4], a[5]);
    // 8. The plane refers to the new system before the old one goes.
    _Plane.SetCoordinateSystem(cs.get());
    // The move changes the owner and not the address, so the pointer just given to the plane stays
    // valid while the old system is destroyed.
    _pMetric = std::move(cs);
    _pPicShow->pGetPictureShowForm()->update();
  } catch (const qv::Error& e) {
    throw qv::trace(e, kSrc, __LINE__, "TImageRayDataForm::_vSetMetricCoordinateSystem()");
  }
}

void TImageRayDataForm::cbCSystemClick() {
  vcl::vRunUserAction("TImageRayDataForm::cbCSystemClick", [this] {
    TPictureShowForm* view = _pPicShow->pGetPictureShowForm();
    const bool checked = cbCSystem->isChecked();
    // A system other than the default one counts as metric.
    const bool metric = _Plane.pGetCoordinateSystem() != Rastr::pGetDefaultCoordinateSystemVector();
    // Visibility and system are tested separately, because scrolling can set a metric system while
    // the display is switched off.
    if (view->bGetKoordinatensystemVisible() == checked && metric == checked) return;
    if (checked) {
      _vSetMetricCoordinateSystem();
    } else {
      _Plane.SetCoordinateSystem(nullptr);
    }
    // Timer1Timer copies this flag into the box, so without this line the next tick could undo the
    // click.
    view->vSetKoordinatensystemVisible(checked);
    view->update();
  });
}

bool TImageRayDataForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lbCSystem && event->type() == QEvent::MouseButtonRelease) lbCSystemClick();
  // The label still gets its event, as this form only listens in.
  return QWidget::eventFilter(watched, event);
}

void TImageRayDataForm::lbCSystemClick() {
  // setChecked emits no clicked signal, so the handler is called directly afterwards.
  cbCSystem->setChecked(!cbCSystem->isChecked());
  cbCSystemClick();
}

#include "moc_TImageRayDataForm.cpp"
