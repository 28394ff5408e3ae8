// The LID tools of the main window's tab "QVL-Manipulation": the LID picture, the
// recalculation of the container's LID, the QVL export and the LID interface test.
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <utility>
#include <vector>

#include "AtomicFile.h"
#include "ContainerAngles.h"
#include "ExpertCalc.h"
#include "ExpertPages.h"
#include "LidPictureRules.h"
#include "TDoubleEdit.h"
#include "TProgramInfo.h"
#include "TQVRViewerForm.h"
#include "VclAnswers.h"
#include "VclErrorBox.h"
#include "VclForms.h"
#include "TLanguage.h"
#include "qvexception.h"
#include "qvutils_files.h"
#include "qvutils_ini.h"

namespace {
// Passed to qv::error together with the caller's line number, so an error raised in one of these
// tools names its source.
constexpr const char* kQVRViewerLidSource = "TQVRViewerLid";
// Description and pattern alternate, separated by bars. The interface test uses the same list for
// opening and for saving, so a LID can be read in one of the three formats and offered for writing
// in another.
constexpr const char* kLidFilter = "LDT (*.ldt)|*.ldt|IES (*.ies)|*.ies|QVL (*.qvl)|*.qvl";
// Sizes the three ray buffers of the LID picture and is also the count handed to ulGetRays, so
// buffers and request have to change together.
constexpr uint32_t kMaxRays = 50000;

// The object name repeats the name of the form's member, which lets Qt's findChild reach the
// field. The bounds are set before the value, so the starting value meets a field that already
// knows its range.
TDoubleEdit* makeEdit(QWidget* parent, const char* name, double value, qvr::TRange range) {
  auto* e = new TDoubleEdit(parent);
  e->setObjectName(name);
  e->SetFaktor(1.01);
  e->SetStellenzahlAnzeige(3);
  e->SetBounds(range.dMin, range.dMax);
  e->SetValue(value);
  // Room for an angle with its three decimals, however the grid shares the width.
  e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("-000.000")) + 28);
  return e;
}

// Several fields of one starting value and range: each pointer with its object name.
void vMakeEdits(QWidget* parent, double value, qvr::TRange range,
                std::initializer_list<std::pair<TDoubleEdit**, const char*>> fields) {
  // Takes the addresses of the form's pointers, because the fields do not exist yet: the loop
  // creates them and stores them through those addresses. The list's order is the creation order,
  // and with it Qt's default tab order.
  for (const auto& [field, name] : fields) *field = makeEdit(parent, name, value, range);
}

// A smoothing width: whole numbers stepped by 2, as the library takes them.
TDoubleEdit* makeWidth(QWidget* parent, const char* name, bool oddOnly) {
  // Starts at 3 and steps by 2, so stepping up gives 5, 7 and so on. A step alone does not stop
  // someone typing 4, which is why the odd-only fields get a list of allowed values as well. The
  // interface test asks for odd widths, the recalculation does not.
  auto* e = makeEdit(parent, name, 3, {kQVRayFileSmoothMin, kQVRayFileSmoothMax});
  e->SetIntegerMode(true);
  e->SetIncrement(2);
  if (oddOnly) {
    // A LID file's filter has a middle: the utility library smooths with odd widths only.
    std::vector<double> odd;
    // Collects 1, 3, 5 and so on; the upper limit itself belongs to the list when it is odd.
    for (int w = 1; w <= int(kQVRayFileSmoothMax); w += 2) odd.push_back(w);
    e->SetAllowedValues(std::move(odd));
  }
  return e;
}

// Texts in the language chosen for the program.
using langtext::L;

QCheckBox* makeBox(QWidget* parent, const char* name, const char* caption) {
  auto* b = new QCheckBox(caption, parent);
  b->setObjectName(name);
  return b;
}

QPushButton* makeButton(QWidget* parent, const char* name, const char* caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  return b;
}

QProgressBar* makeGauge(QWidget* parent, const char* name) {
  auto* g = new QProgressBar(parent);
  g->setObjectName(name);
  // The gauge counts in percent, so the callers scale their progress to 0 .. 100. A new
  // QProgressBar has no valid value yet; setting 0 makes it start as an empty bar.
  g->setRange(0, 100);
  g->setValue(0);
  return g;
}

// One cell of a grid row: a widget, a text shown as a label, or nothing (an empty column).
struct TCell {
  // At most one of the two pointers is set. With both null the cell still takes up its span, which
  // is how a row leaves a column free.
  QWidget* pWidget = nullptr;
  const char* sText = nullptr;
  int iSpan = 1;
  // The constructors are implicit on purpose: the row tables can then mix widgets, texts and
  // nullptr, and {widget, 4} means a widget over four columns. The overload for nullptr is needed
  // because a bare nullptr would fit both pointer types and not compile.
  TCell(QWidget* widget, int span = 1) : pWidget(widget), iSpan(span) {}
  TCell(const char* text) : sText(text) {}
  TCell(std::nullptr_t) {}
};

// Rows of cells from row 0 down, each row's cells from column 0 on.
void vAddRows(QGridLayout* grid, std::initializer_list<std::initializer_list<TCell>> rows) {
  // The grid must already be installed on its group box, since new labels take
  // grid->parentWidget() as their parent. The column moves on by the span, also for empty cells:
  // {button, 2}, text, {Edit5, 2} lands in columns 0, 2 and 3 and fills five columns.
  int row = 0;
  for (const auto& cells : rows) {
    int column = 0;
    for (const TCell& cell : cells) {
      QWidget* w = cell.sText ? new QLabel(cell.sText, grid->parentWidget()) : cell.pWidget;
      if (w) grid->addWidget(w, row, column, 1, cell.iSpan);
      column += cell.iSpan;
    }
    ++row;
  }
}

// The utility library's current error message.
std::string sUtilityError() {
  // The buffer starts zeroed, so a call that writes nothing yields an empty text instead of random
  // bytes.
  char buffer[2048] = {};
  uint32_t needed = 0;
  ulError_GetMessageA(buffer, sizeof buffer, &needed);
  return buffer;
}

// A failing utility-library call of the LID tools.
void vCheck(uint32_t result, int line, bool withMessage = false) {
  // Returns on 0 and throws on anything else, so a chain of calls stops at the first failure and
  // the release structs of the callers clean up while the exception passes. The line comes in as
  // an argument because __LINE__ in here would name this function and not the failing call.
  // withMessage suits the file calls, where the library's own text says more than a hexadecimal
  // code.
  if (result == 0) return;
  if (withMessage) throw qv::error(0x5100000, kQVRViewerLidSource, line, "%s", sUtilityError().c_str());
  throw qv::error(0x5100000, kQVRViewerLidSource, line,
                  QV_LANG("Fehler 0x%08X der Bibliothek", "Error 0x%08X of the library"), result);
}

// What the library made of the steps asked for, when it is not the same: it takes steps that
// divide the circle and the gamma range (7° gives 360/51 = 7.0588°). Empty when both are as asked.
std::string sResolutionUsed(QVLIDHANDLE lid, double dc, double dg) {
  // Has to run after ulLid_ChangeResolution on the same handle, since it reads back what the LID
  // holds now. A failing query throws through vCheck and does not pass for an unchanged grid.
  float usedDc = 0, usedDg = 0;
  uint32_t planes = 0, angles = 0;
  vCheck(ulLid_GetParamF(lid, 53, &usedDc, 0, 0), __LINE__);
  vCheck(ulLid_GetParamF(lid, 52, &usedDg, 0, 0), __LINE__);
  vCheck(ulLid_GetParamUL(lid, 51, &planes, 0, 0), __LINE__);
  vCheck(ulLid_GetParamUL(lid, 50, &angles, 0, 0), __LINE__);
  // The tolerance is relative from 1 upwards and a fixed 1e-5 below that. Asked for 7, the limit
  // is 0.00007; a used step of 7.0588 is off by 0.0588 and counts as different, while plain float
  // rounding does not.
  const auto same = [](double used, double asked) { return std::abs(used - asked) <= 1e-5 * std::max(1.0, asked); };
  // The requested steps go through float first, as they did on their way into the library. One
  // differing step is enough for the message, which then lists both.
  if (same(usedDc, float(dc)) && same(usedDg, float(dg))) return {};
  return qv::screenFormat(L("Die Schrittweiten müssen 360° und den Gammabereich teilen. Verwendet wurden:\n"
                            "DPhi %.6g° (%u C-Ebenen) statt %.6g°\nDTheta %.6g° (%u Gammawinkel) statt %.6g°",
                            "The steps must divide 360° and the gamma range. Used were:\n"
                            "DPhi %.6g° (%u C planes) instead of %.6g°\nDTheta %.6g° (%u gamma angles) instead of %.6g°"),
                          double(usedDc), planes, dc, double(usedDg), angles, dg);
}

// The cursor for a scope (the application-starting cursor while the recalculation runs).
void vSetCursor(bool busy) {
  // Qt keeps override cursors on a stack, so a call with true needs exactly one later call with
  // false. An extra true would leave the busy cursor on after the run.
  if (busy) QApplication::setOverrideCursor(Qt::BusyCursor);
  else if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}
}  // namespace

// Needs TabSheet1 to exist and to have no layout yet. The widgets belong to their group boxes and
// are deleted with them, so the form's pointers own nothing. Most starting values set here are
// replaced by vReadLidParameters once a container is open.
void TQVRViewerForm::vBuildLidTab() {
  auto* grid = new QGridLayout(TabSheet1);
  // Interface test (left)
  auto* test = new QGroupBox(L("Lvk - Schnittstelle", "LID interface"), TabSheet1);
  cbSymmetrieAufheben = makeBox(test, "cbSymmetrieAufheben", L("Symmetrie aufheben", "Remove symmetry"));
  cbSmooth = makeBox(test, "cbSmooth", L("Glättung", "Smoothing"));
  deSmoothPhiWidth = makeWidth(test, "deSmoothPhiWidth", true);
  deSmoothThetaWidth = makeWidth(test, "deSmoothThetaWidth", true);
  cbChangeRes = makeBox(test, "cbChangeRes", L("Auflösung", "Resolution"));
  deDc = makeEdit(test, "deDc", 2.5, qvr::kPhiStepRange);
  deDg = makeEdit(test, "deDg", 2.5, qvr::kThetaStepRange);
  cbRotate = makeBox(test, "cbRotate", L("Rotieren", "Rotate"));
  vMakeEdits(test, 0, qvr::kAngleRange, {{&deRx, "deRx"}, {&deRy, "deRy"}, {&deRz, "deRz"}});
  btLidInterfaceTest = makeButton(test, "btLidInterfaceTest", L("Test Lvk - Schnittstelle", "Test LID interface"));
  Edit5 = new QLineEdit(test);
  Edit5->setObjectName("Edit5");
  Edit5->setReadOnly(true);
  Memo1 = new QPlainTextEdit(test);
  Memo1->setObjectName("Memo1");
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Five columns: switch, text, field, text, field. The nullptr in the rotation row keeps the text
  // column free, so the three angles stand below the fields and texts of the rows above.
  vAddRows(new QGridLayout(test),
           {{{cbSymmetrieAufheben, 4}},
            {cbSmooth, L("Filterweite:    Phi", "Filter width:    Phi"), deSmoothPhiWidth, "Theta", deSmoothThetaWidth},
            {cbChangeRes, L("Auflösung:  DPhi", "Resolution:  DPhi"), deDc, "DTheta", deDg},
            {cbRotate, nullptr, deRx, deRy, deRz},
            {{btLidInterfaceTest, 2}, L("Format-ID: ", "Format ID: "), {Edit5, 2}},
            {{Memo1, 5}}});
  // The interface test spans both rows on the left; the picture and the recalculation share the
  // right column, one above the other.
  grid->addWidget(test, 0, 0, 2, 1);

  // LID picture
  GroupBox1 = new QGroupBox(L("LVK - Bild", "LID picture"), TabSheet1);
  GroupBox1->setObjectName("GroupBox1");
  deLvkDeltaTheta = makeEdit(GroupBox1, "deLvkDeltaTheta", 0, qvr::kThetaStepRange);
  deLvkDeltaPhi = makeEdit(GroupBox1, "deLvkDeltaPhi", 0, qvr::kPhiStepRange);
  vMakeEdits(GroupBox1, 0, {0, 180}, {{&deLvkTheta1, "deLvkTheta1"}, {&deLvkTheta2, "deLvkTheta2"}});
  // a negative end counts from 360
  vMakeEdits(GroupBox1, 0, qvr::kAngleRange, {{&deLvkPhi1, "deLvkPhi1"}, {&deLvkPhi2, "deLvkPhi2"}});
  btCalcLidImg = makeButton(GroupBox1, "btCalcLidImg", L("Lvk - Bild berechnen", "Calculate LID picture"));
  ProgressBar1 = makeGauge(GroupBox1, "ProgressBar1");
  vAddRows(new QGridLayout(GroupBox1), {{"Delta Theta", deLvkDeltaTheta, "Delta Phi", deLvkDeltaPhi},
                                        {L("Thetabereich", "Theta range"), deLvkTheta1, nullptr, deLvkTheta2},
                                        {L("Phibereich", "Phi range"), deLvkPhi1, nullptr, deLvkPhi2},
                                        {{btCalcLidImg, 2}, {ProgressBar1, 2}}});
  grid->addWidget(GroupBox1, 0, 1);

  // Recalculation
  GroupBox2 = new QGroupBox(L("Neuberechnung Lvk aus .qvr", "Recalculate LID from .qvr"), TabSheet1);
  GroupBox2->setObjectName("GroupBox2");
  deLidResPhi = makeEdit(GroupBox2, "deLidResPhi", 2.5, qvr::kPhiStepRange);
  deLidResTheta = makeEdit(GroupBox2, "deLidResTheta", 2.5, qvr::kThetaStepRange);
  // The recalculation always runs at the container's own grid steps: the fields show them
  // and take nothing, and the line below says so.
  deLidResPhi->SetNoEdit(true);
  // SetNoEdit blocks the user's input, not the program's: vReadLidParameters and btCalcLidClick
  // still write the container's steps into both fields with SetValue.
  deLidResTheta->SetNoEdit(true);
  lbLidGrid = new QLabel(GroupBox2);
  lbLidGrid->setObjectName("lbLidGrid");
  cbLidSmooth = makeBox(GroupBox2, "cbLidSmooth", L("Glättung", "Smoothing"));
  deLidSmoothWPhi = makeWidth(GroupBox2, "deLidSmoothWPhi", false);
  deLidSmoothWTheta = makeWidth(GroupBox2, "deLidSmoothWTheta", false);
  cbLidTransform = makeBox(GroupBox2, "cbLidTransform", "Transformation");
  vMakeEdits(GroupBox2, 0, qvr::kAngleRange,
             {{&deLidRotX, "deLidRotX"}, {&deLidRotY, "deLidRotY"}, {&deLidRotZ, "deLidRotZ"}});
  vMakeEdits(GroupBox2, 0, qvr::kTranslationRange, {{&deLidTX, "deLidTX"}, {&deLidTY, "deLidTY"}, {&deLidTZ, "deLidTZ"}});
  cbNearField = makeBox(GroupBox2, "cbNearField", L("Nahfeld-Lvk", "Near-field LID"));
  edNFRadius = makeEdit(GroupBox2, "edNFRadius", 1, qvr::kRadiusRange);  // the library takes no radius of 0
  edNFRadius->SetStellenzahlAnzeige(6);
  btCalcLid = makeButton(GroupBox2, "btCalcLid", L("Berechnen", "Calculate"));
  btLidCalcCancel = makeButton(GroupBox2, "btLidCalcCancel", L("Abbrechen", "Cancel"));
  btLidCalcCancel->setEnabled(false);
  pbCalcLid = makeGauge(GroupBox2, "pbCalcLid");
  auto* recalculation = new QGridLayout(GroupBox2);
  vAddRows(recalculation,
           {{L("Auflösung:       DPhi [°]", "Resolution:       DPhi [°]"), deLidResPhi, "DTheta [°]", deLidResTheta},
            {{lbLidGrid, 5}},
            {cbLidSmooth, L("Filterweite:  Phi [°]", "Filter width:  Phi [°]"), deLidSmoothWPhi, "Theta [°]",
             deLidSmoothWTheta},
            {cbLidTransform, deLidRotX, deLidRotY, deLidRotZ},
            {nullptr, deLidTX, deLidTY, deLidTZ},
            {cbNearField, "Radius [m]", edNFRadius},
            {btCalcLid, btLidCalcCancel, {pbCalcLid, 3}}});
  // The line on the grid stays with the resolution it explains; spare height goes below.
  recalculation->setRowStretch(recalculation->rowCount(), 1);
  grid->addWidget(GroupBox2, 1, 1);

  tmCalcLid = new QTimer(this);
  tmCalcLid->setObjectName("tmCalcLid");
  // Polls twice a second while a recalculation runs. The timer is left stopped here;
  // btCalcLidClick starts it and vEndLidRun stops it, and its active state doubles as the sign
  // that a run is going on.
  tmCalcLid->setInterval(500);
  connect(tmCalcLid, &QTimer::timeout, this, &TQVRViewerForm::tmCalcLidTimer);
  const std::pair<QAbstractButton*, void (TQVRViewerForm::*)()> clicks[] = {
      {btCalcLidImg, &TQVRViewerForm::btCalcLidImgClick},
      {btCalcLid, &TQVRViewerForm::btCalcLidClick},
      {btLidCalcCancel, &TQVRViewerForm::btLidCalcCancelClick},
      {btLidInterfaceTest, &TQVRViewerForm::btLidInterfaceTestClick},
      {cbSmooth, &TQVRViewerForm::cbSmoothClick},
      {cbLidSmooth, &TQVRViewerForm::cbSmoothClick}};
  // QAbstractButton is the common base of push buttons and check boxes, so one loop can connect
  // both kinds. Its clicked signal comes from the user and not from setChecked, so loading a
  // container's settings does not trigger these slots.
  for (const auto& [button, slot] : clicks) connect(button, &QAbstractButton::clicked, this, slot);
}

// Fills the tab from the open container. Without one it switches off the calculate button and
// leaves the fields as they were.
void TQVRViewerForm::vReadLidParameters() {
  btCalcLid->setEnabled(pRayFileHandle != 0);
  if (!pRayFileHandle) return;
  float thetaFrom = 0, thetaTo = 0, thetaStep = 0, phiFrom = 0, phiTo = 0, phiStep = 0;
  tRayFile.ulGetScanGrid(pRayFileHandle, &thetaFrom, &thetaTo, &thetaStep, &phiFrom, &phiTo, &phiStep);
  // The picture fields take the scan grid's own steps. This has to happen before vLidGridSteps
  // further down, which writes the recalculation's steps into the same two variables.
  deLvkDeltaTheta->SetValue(thetaStep);
  deLvkDeltaPhi->SetValue(phiStep);
  deLvkTheta1->SetValue(0);
  deLvkTheta2->SetValue(180);
  deLvkPhi1->SetValue(0);
  deLvkPhi2->SetValue(360);
  float radius = 1;
  // One flag serves three queries in turn, so each check box must be set before the next call
  // overwrites it.
  uint8_t on = 0;
  tRayFile.ulLidGetNearField(pRayFileHandle, &radius, &on);
  cbNearField->setChecked(on != 0);
  edNFRadius->SetValue(radius);
  float wPhi = 3, wTheta = 3;
  tRayFile.ulLidGetSmooth(pRayFileHandle, &wPhi, &wTheta, &on);
  cbLidSmooth->setChecked(on != 0);
  deLidSmoothWPhi->SetValue(wPhi);
  deLidSmoothWTheta->SetValue(wTheta);
  float t[3] = {}, r[3] = {};
  tRayFile.ulLidGetTransform(pRayFileHandle, &t[0], &t[1], &t[2], &r[0], &r[1], &r[2], &on);
  cbLidTransform->setChecked(on != 0);
  deLidTX->SetValue(t[0]);
  deLidTY->SetValue(t[1]);
  deLidTZ->SetValue(t[2]);
  deLidRotX->SetValue(r[0]);
  deLidRotY->SetValue(r[1]);
  deLidRotZ->SetValue(r[2]);
  // The recalculation's grid is the LID conversion's: no finer than a merged-in measurement's step.
  qvr::vLidGridSteps(tRayFile, pRayFileHandle, thetaStep, phiStep);
  deLidResPhi->SetValue(phiStep);
  deLidResTheta->SetValue(thetaStep);
  vShowLidGrid(phiStep, thetaStep);
}

void TQVRViewerForm::vShowLidGrid(double phiStep, double thetaStep) {
  lbLidGrid->setText(QString::fromStdString(
      qv::screenFormat(L("Die Neuberechnung verwendet das Raster der Messung: DPhi %g°, DTheta %g°.",
                         "The recalculation uses the grid of the measurement: DPhi %g°, DTheta %g°."),
                       phiStep, thetaStep)));
}

void TQVRViewerForm::btCalcLidImgClick() {
  vcl::vRunUserAction("TQVRViewerForm::btCalcLidImgClick", [this] {
    if (!pRayFileHandle || _bLidBusy) return;
    if (!bAskSaveFile("pf", L("Gleitkomma-Bildebene (*.pf)|*.pf", "Picture Float (*.pf)|*.pf"),
                      vcl::sNameBeside(sContainerName(), ".pf")))
      return;
    // Copied at once, because SaveDialog1 is shared by every "save as" of the window and events
    // are processed before the name is used for writing.
    const std::string file = SaveDialog1.FileName;
    // A file no save may replace (the open container under any name, ...) is refused before the work.
    qv::vRefuseWriteProtected(file);
    const double dTheta = deLvkDeltaTheta->Value(), dPhi = deLvkDeltaPhi->Value();
    double phi1 = deLvkPhi1->Value(), phi2 = deLvkPhi2->Value();
    // Turns a negative end into its place on the full circle: -30 to 30 becomes 330 to 30. The
    // first value may then be larger than the second, and both go to bLidPictureTakesImage in that
    // order.
    if (phi1 < 0) phi1 += 360;
    if (phi2 < 0) phi2 += 360;
    const qvr::TLidPictureGrid grid = qvr::lidPictureGrid(dTheta, dPhi);
    // Allocated once and reused for each image, so the loop does not allocate per image.
    std::vector<float> phis(kMaxRays), thetas(kMaxRays), values(kMaxRays);
    QVIMAGEHANDLE image = nullptr;
    vcl::TWaitCursor wait;
    _bLidBusy = true;
    // Runs on success, on an early end and on an exception alike. Without it a failed calculation
    // would leave _bLidBusy set and the button dead for the rest of the session. The image is held
    // by reference because the handle is created only after this point.
    struct TRelease {
      TQVRViewerForm* f;
      QVIMAGEHANDLE& image;
      ~TRelease() {
        if (image) ulImage_DeleteHandle(&image);
        f->_bLidBusy = false;
      }
    } release{this, image};
    vCheck(ulImage_CreateHandle(2, &image), __LINE__);
    // An empty grid is turned into an error before memory is requested for it; vCheck throws for
    // any code other than 0.
    if (grid.iLines <= 0 || grid.iColumns <= 0) vCheck(0x5100000, __LINE__);
    vCheck(ulImage_Alloc1(image, grid.iLines, grid.iColumns, 0, 0), __LINE__);
    void** lines = nullptr;
    vCheck(ulImage_GetLinePtrs(image, &lines), __LINE__);
    uint32_t n = 0;
    vCheck(tRayFile.ulGetNumberImages(pRayFileHandle, &n), __LINE__);
    // With no images the loop is skipped, so the division by n below cannot meet a zero.
    for (uint32_t i = 0; i < n; ++i) {
      float phi = 0, theta = 0;
      vCheck(tRayFile.ulGetImagePosition(pRayFileHandle, i, &phi, &theta, nullptr, nullptr, nullptr, nullptr),
             __LINE__);
      // A turned position (theta beyond 0 .. 180) lies over the pole, at phi + 180 round the circle.
      if (qvr::bLidPictureTakesImage(Gyra::placeOnSphere(theta, phi).dAzimuth, phi1, phi2, dPhi)) {
        uint32_t count = 0;
        vCheck(tRayFile.ulGetRays(pRayFileHandle, i, 2, 1, 1, kMaxRays, &count, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, phis.data(), thetas.data(), values.data(), 0),
               __LINE__);
        // The bound keeps the reading inside the buffers even if the count reported is larger than
        // kMaxRays. A ray for which bLidPicturePixel finds no pixel is left out; rays that share a
        // pixel add up.
        for (uint32_t k = 0; k < std::min(count, kMaxRays); ++k) {
          int line = 0, column = 0;
          if (qvr::bLidPicturePixel(grid, phis[k], thetas[k], line, column))
            static_cast<float*>(lines[line])[column] += values[k];
        }
      }
      // Redrawing and event handling for one image in a hundred keeps the window responsive
      // without slowing the loop much.
      if (i % 100 == 0) {
        ProgressBar1->setValue(static_cast<int>((i + 1) * 100.0 / n));
        vcl::vProcessMessages();
      }
    }
    // Written once, complete: the library replaces the file only by a whole new one. Each
    // pixel holds the flux of the rays in its direction, the largest theta on top.
    const qvr::TPictureLabel label{L("Lichtstrom", "Luminous flux"), "lm", 0, dPhi, (grid.iLines - 1) * dTheta, -dTheta};
    // The label gives the theta of the top line and a negative step downwards: 73 lines at 2.5°
    // start at 72 * 2.5 = 180° and end at 0°.
    qvr::vWriteImageFile(image, file, file, &label);
    // The loop rarely ends on a full bar: with 250 images the last update comes at i = 200 and
    // shows 80. The bar is filled once the file is written.
    ProgressBar1->setValue(100);
    vcl::iMessageBox(qv::format(L("Berechnung abgeschlossen. Das Lvk-Bild steht in '%s'.",
                                  "Calculation finished. The LID picture is in '%s'."),
                                file.c_str()),
                     L("Information", "Information"), vcl::MB_OK | vcl::MB_ICONINFORMATION, this);
  });
}

// Static because the library takes a plain function pointer; the window comes back through
// context, as registered with ulSetCallback. QProgressBar ignores values outside its range, hence
// the cap at 100. Processing events here lets a click on the cancel button through, and also timer
// ticks, against which tmCalcLidTimer guards itself.
uint32_t TQVRViewerForm::ulLidProgressCallback(void* context, uint32_t, const char*, uint32_t, uint32_t percent,
                                               uint32_t) {
  auto* form = static_cast<TQVRViewerForm*>(context);
  form->pbCalcLid->setValue(static_cast<int>(std::min<uint32_t>(percent, 100)));
  vcl::vProcessMessages();
  return 0;
}

// Hands the tab's settings to the library, starts the run and returns; the end is noticed by
// tmCalcLidTimer. A refused setting returns before the timer, the pages and the cursor are
// touched, so there is nothing to undo.
void TQVRViewerForm::btCalcLidClick() {
  vcl::vRunUserAction("TQVRViewerForm::btCalcLidClick", [this] {
    if (!pRayFileHandle || tmCalcLid->isActive() || _bFileOperation) return;
    // Every setting is checked: a refused one would otherwise leave the library's earlier
    // value in force without a word.
    const auto refused = [this](uint32_t result) {
      if (result == 0) return false;
      vShowError(true, L("Fehler beim Berechnen der Lvk", "Error while calculating the LID"));
      return true;
    };
    if (refused(tRayFile.ulLidSetNearField(pRayFileHandle, float(edNFRadius->Value()), cbNearField->isChecked() ? 1 : 0)))
      return;
    if (refused(tRayFile.ulLidSetSmooth(pRayFileHandle, float(deLidSmoothWPhi->Value()),
                                        float(deLidSmoothWTheta->Value()), cbLidSmooth->isChecked() ? 1 : 0)))
      return;
    if (refused(tRayFile.ulLidSetTransform(pRayFileHandle, float(deLidTX->Value()), float(deLidTY->Value()),
                                           float(deLidTZ->Value()), float(deLidRotX->Value()),
                                           float(deLidRotY->Value()), float(deLidRotZ->Value()),
                                           cbLidTransform->isChecked() ? 1 : 0)))
      return;
    // The steps are fetched again at the start of a run, so the fields, the line below them and
    // the resolution passed to the library agree even if the container's grid has changed since it
    // was read.
    float thetaStep = 0, phiStep = 0;
    qvr::vLidGridSteps(tRayFile, pRayFileHandle, thetaStep, phiStep);
    deLidResPhi->SetValue(phiStep);
    deLidResTheta->SetValue(thetaStep);
    vShowLidGrid(phiStep, thetaStep);
    if (refused(tRayFile.ulLidSetResolution(pRayFileHandle, float(deLidResPhi->Value()),
                                            float(deLidResTheta->Value()))))
      return;
    // Registered before ulLidStart, so progress from the first moment of the run reaches this
    // window.
    tRayFile.ulSetCallback(pRayFileHandle, &TQVRViewerForm::ulLidProgressCallback, this);
    pbCalcLid->setValue(0);
    if (refused(tRayFile.ulLidStart(pRayFileHandle))) return;
    tmCalcLid->start();
    vUpdatePages(false);
    btLidCalcCancel->setEnabled(true);
    vSetCursor(true);
  });
}

// Undoes what btCalcLidClick switched on after a successful start. It belongs to exactly one
// start, because the busy cursor is taken off a stack.
void TQVRViewerForm::vEndLidRun() {
  tmCalcLid->stop();
  vUpdatePages(true);
  btLidCalcCancel->setEnabled(false);
  vSetCursor(false);
}

void TQVRViewerForm::tmCalcLidTimer() {
  // Shared by all calls, so a tick that arrives while an earlier one is still being handled
  // returns at once. TLeave clears it on each way out, exceptions included; otherwise a single
  // error would end the polling for good.
  static bool inPoll = false;  // the progress callback processes events
  if (inPoll || !tmCalcLid->isActive()) return;
  inPoll = true;
  struct TLeave {
    ~TLeave() { inPoll = false; }
  } leave;
  vcl::vRunUserAction("TQVRViewerForm::tmCalcLidTimer", [this] {
    uint8_t running = 0;
    // A missing container or a failing query counts as the end of the run, so the timer cannot go
    // on polling something that no longer answers.
    const uint32_t polled = pRayFileHandle ? tRayFile.ulLidIsRunning(pRayFileHandle, &running) : 0x5100000;
    if (polled == 0 && running) return;
    // The run ended: its error (a failure or a cancel) is the library's last error now,
    // taken before any other call replaces it.
    uint32_t code = 0;
    tRayFile.ulGetErrorCode(&code);
    uint32_t needed = 0;
    // The first call asks for the length alone, the second fetches the text. The buffer has one
    // extra zeroed character, and the cut at the first zero drops the unused rest.
    tRayFile.ulGetErrorText(nullptr, 0, &needed);
    std::string text(needed + 1, '\0');
    tRayFile.ulGetErrorText(text.data(), needed + 1, &needed);
    text.resize(std::strlen(text.c_str()));
    pbCalcLid->setValue(100);
    // Comes before the message boxes, so the cursor and the commands are back to normal while a
    // message is waiting for its answer.
    vEndLidRun();
    float phiStep = 0, thetaStep = 0;
    // Both steps must be above 0 before kQVRLidGrid derives the numbers of planes and angles from
    // them, since these size the arrays below.
    const bool done = polled == 0 && pRayFileHandle &&
                      tRayFile.ulLidGetResolution(pRayFileHandle, &phiStep, &thetaStep) == 0 && phiStep > 0 &&
                      thetaStep > 0;
    if (done) {
      const QVRLidGrid g = kQVRLidGrid(phiStep, thetaStep);
      // One value for each pair of C plane and gamma angle; the cast makes the product in size_t,
      // where a large grid cannot overflow an int. The arrays only prove that the result can be
      // fetched and are dropped afterwards.
      std::vector<float> phis(g.nC), thetas(g.nG), values(size_t(g.nC) * g.nG);
      if (tRayFile.ulLidGenGetLidData(pRayFileHandle, phis.data(), thetas.data(), values.data()) == 0) {
        vcl::iMessageBox(L("Lvk-Berechnung beendet.", "LID calculation finished."), L("Information", "Information"),
                         vcl::MB_OK | vcl::MB_ICONINFORMATION, this);
        return;
      }
      vShowError(true, L("Fehler beim Berechnen der Lvk", "Error while calculating the LID"));
      return;
    }
    if (code == kQVRayFileCancelled) return;  // cancelled by the user: nothing to say
    vcl::iMessageBox(L("Fehler beim Berechnen der Lvk, ", "Error while calculating the LID, ") + text, L("Fehler", "Error"),
                     vcl::MB_OK | vcl::MB_ICONERROR, this);
  });
}

void TQVRViewerForm::btLidCalcCancelClick() {
  if (!pRayFileHandle) return;
  uint8_t running = 0;
  // Asks the run to stop and leaves the buttons and the cursor alone. The next tick of
  // tmCalcLidTimer sees that the run has ended and restores them through vEndLidRun, so a cancel
  // and a normal end take the same path.
  if (tRayFile.ulLidIsRunning(pRayFileHandle, &running) == 0 && running) tRayFile.ulAbort(pRayFileHandle, 1, 500);
}

void TQVRViewerForm::miSaveQvlAsClick() {
  vcl::vRunUserAction("TQVRViewerForm::miSaveQvlAsClick", [this] {
    if (!pRayFileHandle || _bFileOperation) return;
    // Which LID: the one stored with the measurement, not one recalculated on this tab.
    // The container's name with ".qvl"; the container itself the library refuses.
    const std::string container = sContainerName();
    // The dialog's title gets the bare file name, while the proposal keeps the full path so that
    // it lands beside the container.
    const std::string name = std::filesystem::path(container).filename().string();
    if (!bAskSaveFile("qvl", L("QVL - Datei (*.qvl)|*.qvl", "QVL file (*.qvl)|*.qvl"),
                      vcl::sNameBeside(container, ".qvl"),
                      qv::format(L("Lvk der Messung aus '%s' als QVL speichern (nicht die neu berechnete)",
                                   "Save the measured LID of '%s' as QVL (not the recalculated one)"),
                                 name.c_str())))
      return;
    const std::string target = SaveDialog1.FileName;
    // The reason is read while the arguments are built, directly after the failed call, so it
    // still belongs to this error.
    if (const uint32_t result = tRayFile.ulWriteLidFile(pRayFileHandle, target.c_str(), 1); result != 0)
      vShowFileError(L("Fehler beim Schreiben der QVL - Datei '%s'", "Error writing the QVL file '%s'"), target, result,
                     sQVRLastErrorText(tRayFile));
  });
}

void TQVRViewerForm::cbSmoothClick() {
  // The filter widths accept input only while smoothing is ticked; their values stay when it is
  // switched off and are there again afterwards.
  const bool fixed = !cbSmooth->isChecked();
  deSmoothPhiWidth->SetNoEdit(fixed);
  deSmoothThetaWidth->SetNoEdit(fixed);
}

// Reads a LID file, shows its format number and raw text, applies the ticked changes and offers
// the result for saving. The changes build on one another in a fixed order: symmetry, smoothing,
// resolution, rotation. A failing step throws, so a half-changed LID is not written.
void TQVRViewerForm::btLidInterfaceTestClick() {
  vcl::vRunUserAction("TQVRViewerForm::btLidInterfaceTestClick", [this] {
    OpenDialog1.Filter = kLidFilter;
    if (!OpenDialog1.Execute(this)) return;
    QVLIDHANDLE lid = nullptr;
    // Frees the handle on each way out, also when the user cancels the save dialog or a step
    // throws.
    struct TRelease {
      QVLIDHANDLE& lid;
      ~TRelease() {
        if (lid) ulLid_DeleteHandle(&lid);
      }
    } release{lid};
    vCheck(ulLid_CreateHandle(&lid), __LINE__);
    vCheck(ulLid_ReadFile(lid, OpenDialog1.FileName.c_str(), 0), __LINE__, true);
    int32_t format = 0;
    vCheck(ulLid_GetFormat(lid, &format), __LINE__);
    Edit5->setText(QString::number(format));
    uint32_t size = 0;
    vCheck(ulLid_GetRawData(lid, nullptr, 0, &size), __LINE__);
    // The first call reports the size, the second fills a buffer one byte larger, so the text ends
    // in a zero. It is read before the changes below, so the memo shows the file as it was and not
    // the result.
    std::string raw(size + 1, '\0');
    vCheck(ulLid_GetRawData(lid, raw.data(), size + 1, &size), __LINE__);
    raw.resize(std::strlen(raw.c_str()));
    Memo1->setPlainText(QString::fromUtf8(raw.data(), int(raw.size())));  // the library gives UTF-8
    if (cbSymmetrieAufheben->isChecked()) vCheck(ulLid_SuspendSymmetrie(lid), __LINE__);
    if (cbSmooth->isChecked())
      vCheck(ulLid_Smooth(lid, int32_t(std::lround(deSmoothPhiWidth->Value())),
                          int32_t(std::lround(deSmoothThetaWidth->Value()))),
             __LINE__);
    if (cbChangeRes->isChecked()) {
      vCheck(ulLid_ChangeResolution(lid, float(deDc->Value()), float(deDg->Value())), __LINE__);
      // The user learns the steps the LID now has where they are not the ones asked for.
      if (const std::string used = sResolutionUsed(lid, deDc->Value(), deDg->Value()); !used.empty())
        vcl::iMessageBox(used, L("Information", "Information"), vcl::MB_OK | vcl::MB_ICONINFORMATION, this);
    }
    if (cbRotate->isChecked())
      vCheck(ulLid_Rotate(lid, float(deRx->Value()), float(deRy->Value()), float(deRz->Value())), __LINE__);
    // Proposed: the LID read, under its own format's filter.
    if (!bAskSaveFile("", kLidFilter, OpenDialog1.FileName)) return;
    // The path comes from SaveDialog1, which bAskSaveFile has just filled; the LID written holds
    // the ticked changes, or is the one read when nothing was ticked.
    vCheck(ulLid_WriteFile(lid, SaveDialog1.FileName.c_str(), 0), __LINE__, true);
  });
}
