/*
 * Implements the core of a Qt widget that shows colours on a chromaticity diagram and is driven by
 * numeric dispatch ids. GetProperty and PutProperty convert QVariants around GetLong and PutLong,
 * while Invoke checks the argument count, runs the method and writes results back. Changes of
 * colour space or reference colour meet in ApplyColorSpace, which retargets the conversion handles
 * first and then rebuilds the horseshoe outline, the objects' coordinates and the black body curve
 * from them. m_objects owns the graphic objects; m_byId, m_labelHovered and m_hit are plain
 * pointers into it and must be cleared along with it. A single-shot timer runs Initialise shortly
 * after construction, and until then gets answer the reset values.
 */
#include "CQVHorseshoeViewAxCtrl.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "VclAnswers.h"
#include "qvutils_cie.h"
#include "qvutils_colorspace.h"

using namespace horseshoe;

namespace {

// Atomic because LiveCount is static and counts the controls of the whole process; the constructor
// raises it and the destructor lowers it.
std::atomic<int> g_live{0};

// One selectable space: the code handed to ulColorSpace_SetDestination, the two axis names, and
// the lower left corner and edge length of the unzoomed view in units of that space.
struct TSpaceRow {
  uint32_t code;
  const char* axis1;
  const char* axis2;
  double startX, startY, span;
};
// Indexed by property value minus one, so the order is part of the interface. Value 4 reads row 3:
// code 256, with both axes running from -130 to -130 + 260 = 130.
const TSpaceRow kSpaces[6] = {
    {32, "x", "y", -0.25, -0.1, 1.1},   {64, "u", "v", -0.15, -0.15, 0.85}, {128, "u'", "v'", -0.25, -0.15, 1.0},
    {256, "u*", "v*", -130, -130, 260}, {1024, "a*", "b*", -130, -130, 260}, {32768, "r", "g", -2, -1, 3.5},
};

// Reads a vector argument: a list of floats or doubles; anything else is no vector.
bool ReadVariantVector(const QVariant& v, std::vector<double>& out) {
  // Cleared before the type check, so a rejected argument leaves an empty vector and not old
  // content.
  out.clear();
  if (v.metaType() == QMetaType::fromType<QList<float>>()) {
    for (float f : v.value<QList<float>>()) out.push_back(double(float(f)));
    return true;
  }
  if (v.metaType() == QMetaType::fromType<QList<double>>()) {
    // The detour through float gives both list types the same precision: a double 0.1 is stored as
    // about 0.1000000015, just as a float 0.1 would be.
    for (double d : v.value<QList<double>>()) out.push_back(double(float(d)));
    return true;
  }
  return false;
}

}  // namespace

int CQVHorseshoeViewAxCtrl::LiveCount() { return g_live.load(); }

// The handles must exist and the Planckian table must be loaded before ApplyColorSpace runs, since
// that call sets destinations on the handles and converts colours through them.
CQVHorseshoeViewAxCtrl::CQVHorseshoeViewAxCtrl(QWidget* parent)
    : QWidget(parent),
      m_dominant(qv::cie::kCie1931_2deg, qv::cie::kCie1964_10deg, 360.0),
      m_circleDlg(this) {
  ++g_live;
  setObjectName(QStringLiteral("CQVHorseshoeViewAxCtrl"));
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  ulColorSpace_CreateHandle(&m_xyz);
  ulColorSpace_CreateHandle(&m_view);
  ulColorSpace_CreateHandle(&m_viewE);
  ulColorSpace_SetDestination(m_xyz, 16, nullptr);
  for (const TPlanckianRow& row : planckianTable()) m_planck.AddEntry(row.temperature, row.r, row.g, row.b);
  CStringResource::SetLanguage(1);
  // Until the first initialisation, gets answer the reset values.
  ApplyColorSpace(1);
  // ApplyColorSpace marks the control as modified; building the start state is no change by the
  // user, so the flag is taken back.
  m_modified = false;
  // Initialisation is delayed by 20 ms through the event loop, which lets a host finish its own
  // setup or call Initialise itself first; that call stops the timer.
  m_initTimer = new QTimer(this);
  m_initTimer->setSingleShot(true);
  m_initTimer->setInterval(20);
  connect(m_initTimer, &QTimer::timeout, this, [this] { Initialise(); });
  m_initTimer->start();
}

CQVHorseshoeViewAxCtrl::~CQVHorseshoeViewAxCtrl() {
  ulColorSpace_DeleteHandle(&m_xyz);
  ulColorSpace_DeleteHandle(&m_view);
  ulColorSpace_DeleteHandle(&m_viewE);
  m_objects.clear();
  // The installed callback captures this control, so it has to be dropped before the control is
  // gone.
  CStringResource::InitTranslation({});
  --g_live;
}

// Can be called again: the translation callback is installed anew each time, while the settings
// are reset and the screen resolution is read on the first call only.
void CQVHorseshoeViewAxCtrl::Initialise() {
  m_initTimer->stop();
  // The container is asked at every call whether it translates.
  CStringResource::InitTranslation([this](const std::string& keyword, std::string& text) {
    // The signal starts with the default text, so a slot that leaves it alone keeps the default.
    QString t = QString::fromUtf8(text.c_str());
    const QString before = t;
    const bool connected = receivers(SIGNAL(Translate(QString, QString&))) > 0;
    emit Translate(QString::fromUtf8(keyword.c_str()), t);
    text = t.toUtf8().toStdString();
    // Counts as translated only if a slot is connected and really changed the text; an answer
    // equal to the default is reported as no translation.
    return connected && t != before;
  });
  if (m_initialised) return;
  // Scale relative to 96 dpi: 144 dpi gives 1.5. Without a screen m_dpi keeps its negative start
  // value, which DpiScale turns into 1.0.
  if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) m_dpi = s->logicalDotsPerInchY() / 96.0;
  m_initialised = true;
  ResetSettings();
  Redraw(true);
}

// Goes through PutLong so that derived data follows the values. m_resetting holds back the full
// redraws of the single settings, so the caller must call Redraw(true) afterwards, as Initialise
// and dispReset do. The alphas, the colour temperature switch, the menu mode, the language and the
// user-defined reference colour are not touched.
void CQVHorseshoeViewAxCtrl::ResetSettings() {
  m_resetting = true;
  PutLong(dispDominantWaveLengthOn, 0);
  PutLong(dispGridOn, 1);
  PutLong(dispStatusBarOn, 1);
  PutLong(dispFilledHorseshoeOn, 1);
  PutLong(dispBlackBodyCurveOn, 1);
  PutLong(dispBackgroundColor, int32_t(0xFFE0FFFF));
  PutLong(dispGridColor, int32_t(0x80000000));
  PutLong(dispStatusBarColor, int32_t(0xFF404040));
  PutLong(dispObserver, 1);
  PutLong(dispColorSpace, 1);
  // Setting the reference colour runs ApplyColorSpace once more, so the space chosen just before
  // is rebuilt with the new white.
  PutLong(dispReferenceColor, 9);
  m_resetting = false;
}

void CQVHorseshoeViewAxCtrl::Focus() {
  if (isVisible()) setFocus(Qt::OtherFocusReason);
}

// With background false the cached background stays valid and only what lies in front is drawn
// anew; a dirty mark from an earlier call is kept until it is used up by a drawing.
void CQVHorseshoeViewAxCtrl::Redraw(bool background) {
  // The cached background is redrawn only when something behind the objects changed.
  if (background) m_backgroundDirty = true;
  m_fullPending = true;
  // repaint draws before returning, while update queues a paint event, so several changes in a row
  // can share one drawing.
  if (m_drawImmediately) repaint();
  else update();
}

// The conversion takes its channels in reverse, as B, G, R, and answers with the second coordinate
// in out[0] and the first in out[1]. On failure x and y keep their old values.
bool CQVHorseshoeViewAxCtrl::ToView(double r, double g, double b, double& x, double& y) const {
  const float in[3] = {float(b), float(g), float(r)};
  float out[3] = {0, 0, 0};
  if (ulColorSpace_Pixel_fromCIERGB(m_view, in, out) != 0) return false;
  x = out[1];
  y = out[0];
  return true;
}

// Counterpart of ToView with the same reversed order: y, x, L go in and B, G, R come out. On
// failure r, g and b are left as they were.
bool CQVHorseshoeViewAxCtrl::FromView(double L, double x, double y, double& r, double& g, double& b) const {
  const float in[3] = {float(y), float(x), float(L)};
  float out[3] = {0, 0, 0};
  if (ulColorSpace_Pixel_toCIERGB(m_view, in, out) != 0) return false;
  r = out[2], g = out[1], b = out[0];
  return true;
}

// Expects n from 1 to 6, as it indexes kSpaces unchecked; PutLong refuses other values. It also
// serves to rebuild everything after a new white, and so always drops the zoom and goes back to
// the default view.
void CQVHorseshoeViewAxCtrl::ApplyColorSpace(int n) {
  const TSpaceRow& row = kSpaces[n - 1];
  m_space = n;
  m_defStartX = row.startX, m_defStartY = row.startY, m_defSpan = row.span;
  m_axis[0] = row.axis1, m_axis[1] = row.axis2;
  m_startX = m_defStartX, m_startY = m_defStartY, m_span = m_defSpan;
  m_zoom = 0;
  // m_ref is kept as R, G, B, but the handle wants the white as B, G, R.
  const float white[3] = {m_ref[2], m_ref[1], m_ref[0]};
  ulColorSpace_SetDestination(m_view, row.code, white);
  // m_viewE gets the same space without a white of its own, next to m_view, which follows the
  // reference colour.
  ulColorSpace_SetDestination(m_viewE, row.code, nullptr);
  // Outline and objects are converted through the handles, so they must be rebuilt after both
  // destinations are set.
  BuildHorseshoe();
  RecomputeObjects();
  m_blackBody.clear();
  // Spaces 4 (u*, v*) and 5 (a*, b*) get no black body curve; the list stays empty there.
  if (n != 4 && n != 5)
    for (const TPlanckianRow& r : planckianTable()) {
      double x = 0, y = 0;
      // A failed conversion adds the point (0, 0) and does not skip the row, so positions in
      // m_blackBody keep matching the rows of planckianTable.
      ToView(r.r, r.g, r.b, x, y);
      m_blackBody.emplace_back(x, y);
    }
  FullRedrawStar();
  m_modified = true;
  Focus();
}

// Value 8 takes the stored user-defined colour, the others a standard illuminant. m_ref and the
// white of m_dominant are set before ApplyColorSpace, which builds the view from m_ref.
void CQVHorseshoeViewAxCtrl::ApplyReferenceColor(int v) {
  m_refColor = v;
  if (v == 8) {
    std::copy(m_usrRef, m_usrRef + 3, m_ref);
  } else {
    // Translates the property value to the library's illuminant number: 3 gives 3, 4 gives 2 and
    // the default 9 gives 5. Values outside 1 to 9 use number 0.
    static const int index[10] = {0, 0, 1, 3, 2, 4, 7, 8, 0, 5};
    float bgr[3] = {100, 100, 100};
    ulColorSpace_StandardIlluminant(uint32_t(v >= 1 && v <= 9 ? index[v] : 0), bgr);
    m_ref[0] = bgr[2], m_ref[1] = bgr[1], m_ref[2] = bgr[0];
  }
  m_dominant.SetWhitePoint(m_ref[0], m_ref[1], m_ref[2]);
  ApplyColorSpace(m_space);
  m_modified = true;
  Focus();
}

// Stores the colour twice: m_ref is in use at once, and m_usrRef brings it back when value 8 is
// chosen after another reference colour.
void CQVHorseshoeViewAxCtrl::SetUsrDefinedReferenceColor(double r, double g, double b) {
  m_usrRef[0] = m_ref[0] = float(r);
  m_usrRef[1] = m_ref[1] = float(g);
  m_usrRef[2] = m_ref[2] = float(b);
  m_refColor = 8;
  m_dominant.SetWhitePoint(r, g, b);
  ApplyColorSpace(m_space);
  Focus();
  m_modified = true;
}

// Objects keep coordinates of the current space, so this has to follow each change of the view
// handle.
void CQVHorseshoeViewAxCtrl::RecomputeObjects() {
  for (auto& o : m_objects) o->UpdateDiagramCoordinates(*this);
}

// --- properties ---

int32_t CQVHorseshoeViewAxCtrl::GetLong(int32_t dispid, bool& known) const {
  // Assumed known until the switch reaches its default, so a valid property with value 0 can be
  // told from an unknown id.
  known = true;
  switch (dispid) {
    case dispColorSpace: return m_space;
    case dispReferenceColor: return m_refColor;
    case dispObserver: return m_observer;
    // Stored with a full top byte but reported without it: 0xFFE0FFFF reads as 0x00E0FFFF. Grid
    // and status colours are returned with their top byte.
    case dispBackgroundColor: return int32_t(m_background & 0xFFFFFF);
    case dispGridColor: return int32_t(m_gridColor);
    case dispStatusBarColor: return int32_t(m_statusColor);
    case dispGridOn: return m_gridOn;
    case dispStatusBarOn: return m_statusOn;
    case dispFilledHorseshoeOn: return m_filledOn;
    case dispBlackBodyCurveOn: return m_blackBodyOn;
    case dispDominantWaveLengthOn: return m_dominantOn;
    case dispGridAlpha: return m_gridAlpha;
    case dispHorseshoeAlpha: return m_horseshoeAlpha;
    case dispCorrColorTempOn: return m_cctOn;
    case dispContextMenuMode: return m_menuMode;
    case dispLanguage: return CStringResource::GetLanguage();
    default: known = false; return 0;
  }
}

bool CQVHorseshoeViewAxCtrl::PutLong(int32_t dispid, int32_t v) {
  // Shared ending for settings that are part of the cached background; during ResetSettings its
  // redraw is held back by FullRedrawStar.
  auto settingDone = [&] {
    FullRedrawStar();
    m_modified = true;
    Focus();
  };
  switch (dispid) {
    case dispColorSpace:
      if (v < 1 || v > 6) return false;  // nothing would fit such a space
      ApplyColorSpace(v);
      return true;
    case dispReferenceColor: ApplyReferenceColor(v); return true;
    case dispObserver:
      // Only the two observers are: any other value would draw the 10° locus under the 2°
      // construction of the dominant wavelength and tick no entry of the menu.
      if (v != 1 && v != 2) return false;
      m_observer = v;
      // The dominant wavelength must use the same observer as the outline, so both are switched
      // together before the redraw.
      m_dominant.SelectObserver(v == 2);
      BuildHorseshoe();
      settingDone();
      return true;
    // The top byte is forced to 0xFF, which makes the colour opaque whatever the caller passed.
    case dispBackgroundColor: m_background = uint32_t(v) | 0xFF000000u; settingDone(); return true;
    case dispGridColor: m_gridColor = uint32_t(v); settingDone(); return true;
    case dispStatusBarColor: m_statusColor = uint32_t(v) | 0xFF000000u; settingDone(); return true;
    case dispGridOn: m_gridOn = v != 0; settingDone(); return true;
    case dispStatusBarOn: m_statusOn = v != 0; settingDone(); return true;
    case dispFilledHorseshoeOn: m_filledOn = v != 0; settingDone(); return true;
    case dispBlackBodyCurveOn: m_blackBodyOn = v != 0; settingDone(); return true;
    // Needs no new background, so it asks for a light redraw directly and bypasses the hold that
    // ResetSettings puts on full ones.
    case dispDominantWaveLengthOn: m_dominantOn = v != 0; Redraw(false); return true;
    case dispGridAlpha: m_gridAlpha = v; settingDone(); return true;
    case dispHorseshoeAlpha: m_horseshoeAlpha = v; settingDone(); return true;
    case dispCorrColorTempOn: m_cctOn = v != 0; return true;
    case dispContextMenuMode: m_menuMode = v; return true;
    case dispLanguage: CStringResource::SetLanguage(v); m_modified = true; return true;
    default: return false;
  }
}

uint32_t CQVHorseshoeViewAxCtrl::GetProperty(int32_t dispid, QVariant& value) const {
  bool known = false;
  const int32_t v = GetLong(dispid, known);
  if (!known) return kErrUnknownDispId;
  // Colours go out unsigned, so the default grid colour 0x80000000 reads as 2147483648 and not as
  // -2147483648.
  if (dispid == dispBackgroundColor || dispid == dispGridColor || dispid == dispStatusBarColor)
    value = QVariant::fromValue(quint32(v));
  else
    value = QVariant::fromValue(qint32(v));
  return 0;
}

uint32_t CQVHorseshoeViewAxCtrl::PutProperty(int32_t dispid, const QVariant& value) {
  bool known = false;
  // Called only to learn whether the id is a property; the value is ignored. This separates an
  // unknown id from a bad value, for which PutLong also returns false.
  GetLong(dispid, known);
  if (!known) return kErrUnknownDispId;
  bool ok = false;
  const qlonglong v = value.toLongLong(&ok);
  if (!ok) return kErrBadArgument;
  // Keeps the low 32 bits, so colours may arrive signed or unsigned: 4292935679 (0xFFE0FFFF)
  // becomes -2031617 with the same bits.
  return PutLong(dispid, int32_t(uint32_t(quint64(v)))) ? 0 : kErrBadArgument;
}

// --- methods ---

uint32_t CQVHorseshoeViewAxCtrl::Invoke(int32_t dispid, QVariantList& args, QVariant* result) {
  // The readers d and l index args without a check, so each case must test need before using them.
  auto need = [&](int n) { return args.size() >= n; };
  auto d = [&](int i) { return args[i].toDouble(); };
  auto l = [&](int i) { return int32_t(uint32_t(quint64(args[i].toLongLong()))); };
  auto ret = [&](QVariant v) {
    if (result) *result = v;
    return 0u;
  };
  auto objectDone = [&] {
    Focus();
    m_modified = true;
  };
  // Reads three vectors; 0 unless all read, the first not empty and equal lengths.
  auto vectors = [&](std::vector<double>& r, std::vector<double>& g, std::vector<double>& b) {
    return ReadVariantVector(args[0], r) && ReadVariantVector(args[1], g) && ReadVariantVector(args[2], b) &&
           !r.empty() && r.size() == g.size() && r.size() == b.size();
  };
  // Objects that arrive with their colours get diagram coordinates before they are added; empty
  // ones have nothing to convert yet. The new id becomes the method's result.
  auto addNew = [&](std::unique_ptr<CHorseshoeGraphicObject> o, bool recompute) {
    if (recompute) o->UpdateDiagramCoordinates(*this);
    return ret(QVariant::fromValue(qint32(AddGraphicObject(std::move(o)))));
  };
  switch (dispid) {
    case dispSetUsrDefinedReferenceColor:
      if (!need(3)) return kErrBadArgument;
      SetUsrDefinedReferenceColor(d(0), d(1), d(2));
      return 0;
    case dispGetUsrDefinedReferenceColor:
      if (!need(3)) return kErrBadArgument;
      // Out-parameters: the caller has to supply three entries, which are overwritten in place.
      for (int i = 0; i < 3; ++i) args[i] = double(m_usrRef[i]);
      return 0;
    case dispRenderEmfToClipBoard: RenderEmfToClipBoard(); return 0;
    case dispRenderBmpToClipBoard:
      if (!need(1)) return kErrBadArgument;
      if (l(0) > 16) return kErrBadArgument;  // memory: 16 times the size at most
      // Zero and negative factors are raised to 1, so only factors above 16 are refused.
      RenderBmpToClipBoard(std::max(1, l(0)));
      return 0;
    case dispClearGraphicObjects:
    case dispReset:
      // Both point into m_objects and would dangle once it is cleared. m_lastId is not reset, so
      // ids handed out before do not come back.
      m_labelHovered = m_hit = nullptr;
      m_objects.clear();
      m_byId.clear();
      if (dispid == dispReset) ResetSettings();
      Redraw(true);
      objectDone();
      return 0;
    case dispRemoveGraphicObject:
      if (!need(1)) return kErrBadArgument;
      // An id that is not found gives a null pointer, which DeleteGraphicObject ignores; the call
      // still reports success.
      DeleteGraphicObject(FindGraphicObject(l(0)));
      objectDone();
      return 0;
    case dispSetGraphicObjectText:
    case dispSetGraphicObjectTextPos:
    case dispSetGraphicObjectRelTextPos:
    case dispSetGraphicObjectTextAngle:
    case dispSetGraphicObjectColor:
    case dispSetGraphicObjectAlpha: {
      // The two position calls take an id, x and y; the others an id and one value.
      const int n = dispid == dispSetGraphicObjectTextPos || dispid == dispSetGraphicObjectRelTextPos ? 3 : 2;
      if (!need(n)) return kErrBadArgument;
      // An unknown id skips the change and the redraw but is not an error.
      if (CHorseshoeGraphicObject* o = FindGraphicObject(l(0))) {
        switch (dispid) {
          case dispSetGraphicObjectText: o->SetText(args[1].toString().toUtf8().toStdString()); break;
          case dispSetGraphicObjectTextPos: o->SetLabelAnchor(d(1), d(2), *this); break;
          case dispSetGraphicObjectRelTextPos: o->SetLabelOffset(d(1), d(2)); break;
          case dispSetGraphicObjectTextAngle: o->SetLabelAngle(d(1)); break;
          case dispSetGraphicObjectColor: o->SetColor(uint32_t(l(1))); break;
          default: o->SetAlpha(l(1)); break;
        }
        Redraw(true);
      }
      objectDone();
      return 0;
    }
    case dispAddGraphicPointObject:
      if (!need(4)) return kErrBadArgument;
      objectDone();
      return addNew(std::make_unique<CHorseshoeGraphicPointObject>(d(0), d(1), d(2), l(3)), true);
    case dispAddGraphicPolygonObject:
    case dispAddGraphicPolyPointObject:
    case dispAddGraphicCurveObject: {
      // Three vectors plus the scalars of the kind: one for a polygon, three for a point set, five
      // for a curve.
      const int n = dispid == dispAddGraphicPolygonObject ? 4 : dispid == dispAddGraphicPolyPointObject ? 6 : 8;
      if (!need(n)) return kErrBadArgument;
      objectDone();
      std::vector<double> r, g, b;
      // Unusable vectors are answered with id 0 and a success code. Real ids start at 1, so 0
      // tells the caller that nothing was added.
      if (!vectors(r, g, b)) return ret(QVariant::fromValue(qint32(0)));
      if (dispid == dispAddGraphicPolygonObject)
        return addNew(std::make_unique<CHorseshoeGraphicPolygonObject>(r, g, b, l(3)), true);
      if (dispid == dispAddGraphicPolyPointObject)
        return addNew(std::make_unique<CHorseshoeGraphicPolyPointObject>(r, g, b, unsigned(l(4)), d(5), l(3)), true);
      return addNew(std::make_unique<CHorseshoeGraphicCurveObject>(r, g, b, l(3), d(4), l(5) != 0, l(6) != 0,
                                                                  l(7) != 0),
                    true);
    }
    case dispAddEmptyGraphicPolygonObject:
      if (!need(1)) return kErrBadArgument;
      objectDone();
      return addNew(std::make_unique<CHorseshoeGraphicPolygonObject>(l(0)), false);
    case dispAddEmptyGraphicPolyPointObject:
      if (!need(3)) return kErrBadArgument;
      objectDone();
      return addNew(std::make_unique<CHorseshoeGraphicPolyPointObject>(unsigned(l(1)), d(2), l(0)), false);
    case dispAddEmptyGraphicCurveObject:
      if (!need(5)) return kErrBadArgument;
      objectDone();
      return addNew(std::make_unique<CHorseshoeGraphicCurveObject>(l(0), d(1), l(2) != 0, l(3) != 0, l(4) != 0),
                    false);
    case dispPutColorVector:
      if (!need(4)) return kErrBadArgument;
      // Id 0 is what a failed add returns, so colours sent to it are dropped quietly. No redraw is
      // requested here: a caller can send many colours and then use dispDraw once.
      if (l(0) != 0) {
        if (CHorseshoeGraphicObject* o = FindGraphicObject(l(0))) o->PutColor(d(1), d(2), d(3));
        m_modified = true;
      }
      return 0;
    case dispDraw:
      // Brings the coordinates up to date with colours put in since the last drawing; the
      // background does not depend on them.
      RecomputeObjects();
      Redraw(false);
      return 0;
    case dispAddGraphicColorCircleObject:
      // The point count is limited before the object is built, because the circle's size follows
      // from it.
      if (!need(6) || l(5) > CHorseshoeGraphicColorCircleObject::kMaxPointCount) return kErrBadArgument;
      objectDone();
      return addNew(std::make_unique<CHorseshoeGraphicColorCircleObject>(*this, l(0), d(1), d(2), d(3), d(4), l(5)),
                    true);
    case dispConvertLxy2RGB: {
      if (!need(6)) return kErrBadArgument;
      // Arguments 0 to 2 are L, x, y and go in reversed. Code 32 is the x, y space, whatever space
      // is on display; R, G, B return in arguments 3 to 5.
      const float in[3] = {float(d(2)), float(d(1)), float(d(0))};
      float out[3] = {0, 0, 0};
      ulColorSpace_Color_toCIERGB(32, in, out);
      args[3] = double(out[2]), args[4] = double(out[1]), args[5] = double(out[0]);
      return 0;
    }
    case dispAddGraphicObjectsByFile:
    case dispLoad:
      if (!need(1)) return kErrBadArgument;
      // A file that cannot be loaded shows as result 0, not as an error code; FileError then gives
      // the reason.
      return ret(QVariant::fromValue(qint32(LoadFile(args[0].toString().toStdString()))));
    case dispSave:
      if (!need(1)) return kErrBadArgument;
      return ret(QVariant::fromValue(qint32(SaveFile(args[0].toString().toStdString(), true))));
    default:
      return kErrUnknownDispId;
  }
}

// --- objects ---

int32_t CQVHorseshoeViewAxCtrl::AddGraphicObject(std::unique_ptr<CHorseshoeGraphicObject> object) {
  // Counted up before use, so the first id is 1 and 0 stays free to mean no object.
  const int32_t id = ++m_lastId;
  object->m_id = id;
  // The plain pointer must be taken before the move below, which leaves object empty.
  m_byId[id] = object.get();
  m_objects.push_back(std::move(object));
  Redraw(false);
  return id;
}

// Accepts null. The id is read for m_byId before the erase from m_objects destroys the object;
// afterwards the pointer is only compared, never followed.
void CQVHorseshoeViewAxCtrl::DeleteGraphicObject(CHorseshoeGraphicObject* object) {
  if (!object) return;
  auto it = std::find_if(m_objects.begin(), m_objects.end(), [&](const auto& o) { return o.get() == object; });
  if (it != m_objects.end()) {
    m_byId.erase(object->m_id);
    m_objects.erase(it);
    Redraw(false);
  }
  if (m_labelHovered == object) m_labelHovered = nullptr;
  if (m_hit == object) m_hit = nullptr;
}

// Returns null for an unknown id. The pointer is borrowed and ends with the object's removal, so
// it should not be kept.
CHorseshoeGraphicObject* CQVHorseshoeViewAxCtrl::FindGraphicObject(int32_t id) const {
  auto it = m_byId.find(id);
  return it == m_byId.end() ? nullptr : it->second;
}

// --- edit dialogs ---

bool CQVHorseshoeViewAxCtrl::ChooseColor(uint32_t& colour) {
  // The dialog works on a copy without the top byte, so cancelling leaves the caller's colour as
  // it was, top byte included.
  uint32_t c = colour & 0xFFFFFF;
  if (!vcl::bChooseColor(c, this)) return false;
  colour = c;
  return true;
}

// Like the other edit helpers, writes the value back only when the dialog is confirmed; false
// means unchanged, so callers can skip their redraw.
bool CQVHorseshoeViewAxCtrl::EditAlpha(int& value) {
  CAlphaDialog dlg(this);
  dlg.m_alpha = value;
  if (!dlg.Run()) return false;
  value = dlg.m_alpha;
  return true;
}

// The text is optional, so having no text and having an empty one stay distinct on the way in and
// out.
bool CQVHorseshoeViewAxCtrl::EditText(std::optional<std::string>& text) {
  CStringDlg dlg(this);
  dlg.m_text = text;
  if (!dlg.Run()) return false;
  text = dlg.m_text;
  return true;
}

// The limits are handed to the dialog and not checked again here.
bool CQVHorseshoeViewAxCtrl::EditInteger(int& value, int minimum, int maximum) {
  CIntDlg dlg(this);
  dlg.m_value = value, dlg.m_min = minimum, dlg.m_max = maximum;
  if (!dlg.Run()) return false;
  value = dlg.m_value;
  return true;
}

bool CQVHorseshoeViewAxCtrl::EditDouble(double& value, double minimum, double maximum) {
  CDoubleDlg dlg(this);
  dlg.m_value = value, dlg.m_min = minimum, dlg.m_max = maximum;
  if (!dlg.Run()) return false;
  value = dlg.m_value;
  return true;
}

#include "moc_CQVHorseshoeViewAxCtrl.cpp"
