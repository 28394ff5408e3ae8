// The control's dispatch facade, defaults, ids, language, translation, settings file, stored
// state and registration.
#include <sys/stat.h>

#include <filesystem>

#include <QCheckBox>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "AtomicFile.h"
#include "CQVHorseshoeViewAxModule.h"
#include "ControlFixture.h"
#include "CSettingsFile.h"
#include "QvRegistry.h"
#include "SpecialFiles.h"
#include "TLanguage.h"

using namespace horseshoe;
using hstest::ControlTest;

namespace {

TEST_F(ControlTest, StartsAfterItsTimerWithTheResetValues) {
  CQVHorseshoeViewAxCtrl fresh;
  fresh.resize(300, 300);
  EXPECT_FALSE(fresh.IsInitialised());
  QTRY_VERIFY_WITH_TIMEOUT(fresh.IsInitialised(), 2000);
  struct Case {
    int32_t dispid;
    qlonglong value;
  } cases[] = {
      {dispColorSpace, 1},       {dispReferenceColor, 9},          {dispObserver, 1},
      {dispGridColor, 0x80000000}, {dispBackgroundColor, 0xE0FFFF}, {dispStatusBarColor, 0xFF404040},
      {dispGridOn, 1},           {dispStatusBarOn, 1},             {dispFilledHorseshoeOn, 1},
      {dispBlackBodyCurveOn, 1}, {dispDominantWaveLengthOn, 0},    {dispCorrColorTempOn, 0},
      {dispGridAlpha, 128},      {dispHorseshoeAlpha, 128},        {dispContextMenuMode, 0},
      {dispLanguage, 1},
  };
  for (const auto& c : cases) {
    QVariant v;
    ASSERT_EQ(fresh.GetProperty(c.dispid, v), 0u);
    EXPECT_EQ(quint32(v.toLongLong()), quint32(c.value)) << c.dispid;
  }
}

TEST_F(ControlTest, PutsFollowTheirRulesAndBadInputChangesNothing) {
  put(dispBackgroundColor, QVariant::fromValue(quint32(0x00123456)));
  EXPECT_EQ(get(dispBackgroundColor).toUInt(), 0x123456u);
  put(dispStatusBarColor, QVariant::fromValue(quint32(0x00102030)));
  EXPECT_EQ(get(dispStatusBarColor).toUInt(), 0xFF102030u);
  put(dispGridColor, QVariant::fromValue(quint32(0x80000005)));  // a system colour, stored as given
  EXPECT_EQ(get(dispGridColor).toUInt(), 0x80000005u);
  put(dispGridOn, 5);
  EXPECT_EQ(get(dispGridOn).toInt(), 1);
  put(dispLanguage, 7);
  EXPECT_EQ(get(dispLanguage).toInt(), 1);
  put(dispLanguage, -2);
  EXPECT_EQ(get(dispLanguage).toInt(), 0);

  put(dispColorSpace, 4);
  for (int bad : {0, 7, -1}) EXPECT_EQ(ctrl->PutProperty(dispColorSpace, bad), kErrBadArgument);
  EXPECT_EQ(get(dispColorSpace).toInt(), 4);
  EXPECT_EQ(ctrl->Span(), 260);

  QVariant v;
  EXPECT_EQ(ctrl->GetProperty(44, v), kErrUnknownDispId);
  EXPECT_EQ(ctrl->PutProperty(3, 1), kErrUnknownDispId);
  QVariantList none;
  EXPECT_EQ(ctrl->Invoke(99, none), kErrUnknownDispId);
  EXPECT_EQ(ctrl->Invoke(dispAddGraphicPointObject, none), kErrBadArgument);
  QVariantList big{17};
  EXPECT_EQ(ctrl->Invoke(dispRenderBmpToClipBoard, big), kErrBadArgument);
}

TEST_F(ControlTest, ReferenceColourResetsTheViewAndTheUserColourComesBack) {
  ASSERT_TRUE(ctrl->ZoomStep(ctrl->mapToGlobal(QPoint(100, 100)), 120));
  EXPECT_EQ(ctrl->ZoomCount(), 1);
  put(dispReferenceColor, 4);
  EXPECT_EQ(ctrl->ZoomCount(), 0);
  EXPECT_EQ(ctrl->StartX(), -0.25);
  EXPECT_EQ(ctrl->Span(), 1.1);

  call(dispSetUsrDefinedReferenceColor, {95.0, 100.0, 108.0});
  EXPECT_EQ(get(dispReferenceColor).toInt(), 8);
  QVariantList out{0.0, 0.0, 0.0};
  ASSERT_EQ(ctrl->Invoke(dispGetUsrDefinedReferenceColor, out), 0u);
  EXPECT_EQ(out[0].toDouble(), 95.0);
  EXPECT_EQ(out[2].toDouble(), 108.0);

  // (L, x, y) of xy -> CIE RGB; E's chromaticity gives equal components.
  QVariantList lxy{100.0, 1.0 / 3, 1.0 / 3, 0.0, 0.0, 0.0};
  ASSERT_EQ(ctrl->Invoke(dispConvertLxy2RGB, lxy), 0u);
  for (int i = 3; i < 6; ++i) EXPECT_NEAR(lxy[i].toDouble(), 100.0, 1e-3);
}

TEST_F(ControlTest, ObjectIdsKeepCountingAndVectorsMustMatch) {
  EXPECT_EQ(addPoint(50, 50, 50), 1);
  EXPECT_EQ(addPoint(60, 50, 40), 2);
  call(dispClearGraphicObjects);
  EXPECT_TRUE(ctrl->Objects().empty());
  EXPECT_EQ(addPoint(50, 50, 50), 3);
  call(dispReset);
  EXPECT_EQ(addPoint(50, 50, 50), 4);

  const QVariant f = QVariant::fromValue(QList<float>{40, 50, 60});
  const QVariant d = QVariant::fromValue(QList<double>{50, 50, 50});
  const QVariant two = QVariant::fromValue(QList<double>{50, 50});
  const QVariant none = QVariant::fromValue(QList<double>{});
  EXPECT_EQ(call(dispAddGraphicPolygonObject, {f, d, d, 1}).toInt(), 5);
  EXPECT_EQ(call(dispAddGraphicPolygonObject, {f, two, d, 1}).toInt(), 0);
  EXPECT_EQ(call(dispAddGraphicPolyPointObject, {none, none, none, 1, 7, 3.0}).toInt(), 0);
  EXPECT_EQ(call(dispAddGraphicCurveObject, {QString("1 2 3"), d, d, 1, 0.5, 0, 0, 0}).toInt(), 0);
  EXPECT_EQ(ctrl->Objects().size(), 2u);

  // Colours put into an empty cloud show only after Draw.
  const int32_t id = call(dispAddEmptyGraphicPolyPointObject, {1, 7, 3.0}).toInt();
  EXPECT_EQ(id, 6);
  call(dispPutColorVector, {id, 50.0, 50.0, 50.0});
  call(dispPutColorVector, {0, 50.0, 50.0, 50.0});  // id 0: nothing at all
  EXPECT_FALSE(ctrl->FindGraphicObject(id)->HasData());
  call(dispDraw);
  EXPECT_TRUE(ctrl->FindGraphicObject(id)->HasData());

  call(dispSetGraphicObjectText, {id, QString::fromUtf8("Wolke 1")});
  call(dispSetGraphicObjectColor, {id, QVariant::fromValue(quint32(0x80000012))});
  call(dispSetGraphicObjectAlpha, {id, 77});
  call(dispSetGraphicObjectRelTextPos, {id, 3.0, 4.0});
  call(dispSetGraphicObjectTextAngle, {id, 30.0});
  call(dispSetGraphicObjectText, {999, QString("none")});  // unknown id: nothing
  const CHorseshoeGraphicObject* o = ctrl->FindGraphicObject(id);
  EXPECT_EQ(o->Text(), "Wolke 1");
  EXPECT_EQ(o->Color(), 0x80000012u);
  EXPECT_EQ(o->Alpha(), 77);
  EXPECT_EQ(o->LabelOffsetX(), 3.f);
  EXPECT_EQ(o->LabelAngle(), 30.0);
  call(dispRemoveGraphicObject, {5});
  EXPECT_EQ(ctrl->FindGraphicObject(5), nullptr);
  EXPECT_EQ(ctrl->Objects().size(), 2u);
}

TEST_F(ControlTest, TwoControlsShareTheLanguageAndTheContainerTranslates) {
  CQVHorseshoeViewAxCtrl other;
  put(dispLanguage, 0);
  QVariant v;
  other.GetProperty(dispLanguage, v);
  EXPECT_EQ(v.toInt(), 0);

  EXPECT_TRUE(CStringResource::UsesStringTable());
  QObject::connect(
      ctrl.get(), &CQVHorseshoeViewAxCtrl::Translate, ctrl.get(),
      [](const QString& keyword, QString& text) { text = "<" + keyword + ">"; }, Qt::DirectConnection);
  ctrl->Initialise();  // probes the container again
  EXPECT_FALSE(CStringResource::UsesStringTable());
  auto menu = ctrl->BuildContextMenu(nullptr);
  QStringList texts;
  for (QAction* a : menu->actions()) texts << a->text();
  EXPECT_TRUE(texts.contains("<2063 Zoom reset>")) << texts.join("|").toStdString();
  EXPECT_FALSE(texts.contains("Sprache"));  // no language submenu while the container translates
}

// --- settings file ---

const char* const kPlainHeader =
    "Language 0\r\nGridOn 1\r\nStatusbarOn 1\r\nFilledHorseshoeOn 1\r\nHorseshoeAlpha 128\r\n"
    "BlackBodyCurveOn 1\r\nBackgroundColorRGB 255 255 224\r\nGridColorRGBA 0 0 0 128\r\n"
    "StatusbarColorRGB 64 64 64\r\nReferenzColorCIERGB 100 100 100\r\nReferenzColor E\r\n"
    "Observer 1\r\nViewColorSpace xy\r\nStartView -0.25 -0.1\r\nZoomCount 0\r\n";

TEST_F(ControlTest, PlainFileHasTheKeyLinesAndObjectBlocks) {
  put(dispLanguage, 0);
  const std::string in = hstest::path("in.txt");
  hstest::writeBytes(in,
                     "Object Point\n; comment\nPointType 17\nColorRGBA 1 2 3 200\nText Farbort \xE4\n"
                     "TextCoord 10 20 30\nRelTextCoord 1.5 -6\nTextAngle 45\n50 60 70\nEndObject\n"
                     "Object Polygon\nObject Curve\nTension 0.5\nClosed 1\n1 2 3\n4 5 6\nEndObject\n");
  ASSERT_EQ(ctrl->LoadFile(in), 1);
  ASSERT_EQ(ctrl->Objects().size(), 2u);
  const std::string out = hstest::path("out.txt");
  ASSERT_EQ(ctrl->SaveFile(out, false), 1);
  const std::string expected = std::string(kPlainHeader) +
                               "Object Point\r\nPointType 17\r\nColorRGBA 1 2 3 200\r\nDataColorSpace RGB\r\n"
                               "Text Farbort \xE4\r\nTextCoord 10 20 30\r\nRelTextCoord 1.5 -6\r\nTextAngle 45\r\n"
                               "50 60 70\r\nEndObject\r\n"
                               "Object Curve\r\nPointType 0\r\nColorRGBA 0 0 0 255\r\nDataColorSpace RGB\r\n"
                               "TextCoord 1 2 3\r\nRelTextCoord 0 -6\r\nTextAngle 0\r\nTension 0.5\r\nClosed 1\r\n"
                               "AFP 0\r\nALP 0\r\n1 2 3\r\n4 5 6\r\nEndObject\r\n";
  const std::string got = hstest::readBytes(out);
  // The curve's label colour is its first point at luminance 100: compare its line loosely.
  const size_t a = got.find("TextCoord", got.find("Object Curve")), b = got.find("\r\n", a);
  ASSERT_NE(a, std::string::npos);
  std::string normalised = got;
  normalised.replace(a, b - a, "TextCoord 1 2 3");
  EXPECT_EQ(normalised, expected);
  EXPECT_FALSE(std::filesystem::exists(out + ".~part"));
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(out).parent_path()))
    EXPECT_FALSE(qv::bIsScratchName(e.path().filename().string())) << e.path();
  // Commented form: comments, blank lines and indentation; the same settings read back.
  ASSERT_EQ(ctrl->SaveFile(out, true), 1);
  const std::string commented = hstest::readBytes(out);
  EXPECT_EQ(commented.rfind("; Globale Einstellungen:\r\n", 0), 0u);
  EXPECT_NE(commented.find("\r\n PointType 17\r\n"), std::string::npos);
  EXPECT_NE(commented.find("; Hufeisen gef\xFCllt/nicht gef\xFCllt\r\n"), std::string::npos);
  EXPECT_NE(commented.find("; EOF\r\n"), std::string::npos);
}

TEST_F(ControlTest, LoadingAppliesSettingsInOrderAndSkipsWhatItCannotRead) {
  const std::string in = hstest::path("settings.txt");
  hstest::writeBytes(in,
                     "Unknown 5\nGridOn x\nGridColorRGBA 255 0 0 300\nBackgroundColorRGB 1 2\n"
                     "ViewColorSpace a*b*\nStartView 10 20\nZoomCount 25\n"
                     "Object Wolke\nStatusbarOn 0\nEndObject\nReferenzColor D65\nHorseshoeAlpha 77\n");
  ASSERT_EQ(ctrl->LoadFile(in), 1);
  EXPECT_EQ(get(dispGridOn).toInt(), 1);
  EXPECT_EQ(get(dispGridAlpha).toInt(), 300);
  EXPECT_EQ(get(dispGridColor).toUInt(), 0x0000FFu);
  EXPECT_EQ(get(dispBackgroundColor).toUInt(), 0xE0FFFFu);
  EXPECT_EQ(get(dispColorSpace).toInt(), 5);
  EXPECT_EQ(get(dispStatusBarOn).toInt(), 0);  // the unknown object's lines are global
  EXPECT_EQ(get(dispReferenceColor).toInt(), 4);
  EXPECT_EQ(get(dispHorseshoeAlpha).toInt(), 77);
  EXPECT_EQ(ctrl->ZoomCount(), 0);  // ReferenzColor came after and reset the view
  EXPECT_TRUE(ctrl->Objects().empty());

  hstest::writeBytes(in, "ViewColorSpace uv\nStartView 0.1 0.2\nZoomCount 25\n");
  ASSERT_EQ(ctrl->LoadFile(in), 1);
  EXPECT_EQ(ctrl->StartX(), 0.1);
  EXPECT_EQ(ctrl->ZoomCount(), 20);
  EXPECT_NEAR(ctrl->Span(), 0.85 * std::pow(0.6180469715698392, 20), 1e-15);
  hstest::writeBytes(in, "ZoomCount -3\n");
  ASSERT_EQ(ctrl->LoadFile(in), 1);
  EXPECT_EQ(ctrl->ZoomCount(), -3);
  EXPECT_EQ(ctrl->Span(), 0.85);

  EXPECT_EQ(ctrl->LoadFile(hstest::path("missing.txt")), 0);
  QVariantList args{QString::fromStdString(hstest::path("no/such/folder/x.txt"))};
  QVariant r;
  ASSERT_EQ(ctrl->Invoke(dispSave, args, &r), 0u);
  EXPECT_EQ(r.toInt(), 0);
}

// A start of the view far off the colour space is skipped like a value that does not scan
// (1e12 was stored and drawn); a start within reach of the space is taken as it is.
TEST_F(ControlTest, StartViewFarOffTheColourSpaceIsSkipped) {
  const std::string in = hstest::path("view.txt");
  const struct {
    const char* line;
    double x, y;
  } cases[] = {{"StartView 1e12 1e12", -0.25, -0.1},  {"StartView 0.3 1e12", -0.25, -0.1},
               {"StartView -1e300 0", -0.25, -0.1},   {"StartView nan 0.2", -0.25, -0.1},
               {"StartView inf 0.2", -0.25, -0.1},    {"StartView 10.7 -11", 10.7, -11},
               {"StartView -11.3 0.5", -0.25, -0.1},  {"StartView 0.1 0.2", 0.1, 0.2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    hstest::writeBytes(in, std::string("ViewColorSpace xy\n") + c.line + "\n");
    ASSERT_EQ(ctrl->LoadFile(in), 1);
    EXPECT_EQ(ctrl->StartX(), c.x);
    EXPECT_EQ(ctrl->StartY(), c.y);
  }
}

// A settings file that is no regular file, or larger than any settings file, is refused at
// once naming it (a link to /dev/zero was read for ever, its NUL lines counting as lines; a
// FIFO waited for a writer), and the context menu's Load tells the user.
TEST_F(ControlTest, SpecialFilesAreRefusedAtOnceNamingThem) {
  const std::filesystem::path dir = qvtest::testDir();
  struct Case {
    std::string path;
    uint32_t code;
    std::string why;
  };
  std::vector<Case> cases;
  for (const auto& k : qvtest::specialKinds()) {
    const std::string path = (dir / (std::string(k.word) + ".txt")).string();
    qvtest::makeSpecialFile(k.kind, path);
    cases.push_back({path, 0x3200000, "' is not a regular file (" + std::string(k.word) + ")"});
  }
  qvtest::makeSparseFile(dir / "large.txt", CSettingsFileReader::kMaxFileBytes + 1);
  cases.push_back({(dir / "large.txt").string(), 0x3300000, "' is too large (67108865 bytes, at most 67108864)"});
  cases.push_back({(dir / "missing.txt").string(), 0x3100000, "' doesn't exist"});
  TLanguage::setEnglisch();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ctrl->LoadFile(c.path), 0);
    EXPECT_EQ(ctrl->FileErrorCode(), c.code);
    EXPECT_NE(ctrl->FileError().find("'" + c.path + c.why), std::string::npos) << ctrl->FileError();
  }
  {
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(cases[1].path).expectMessage(cases[1].path + cases[1].why);
    ctrl->ExecMenuCommand(86, nullptr);
  }
  TLanguage::setDeutsch();
  EXPECT_TRUE(ctrl->Objects().empty());
}

// "Speichern" into a folder without write permission, onto a write-protected file or onto a
// FIFO says so, naming the file and why (it failed without a word); nothing is written there.
// The dispatch method answers 0 and keeps the reason for the container.
TEST_F(ControlTest, ASaveThatCannotBeWrittenNamesTheFileAndWhy) {
  const std::filesystem::path dir = qvtest::testDir();
  const std::filesystem::path locked = dir / "locked";
  std::filesystem::create_directory(locked);
  const std::string protectedFile = (dir / "protected.txt").string();
  hstest::writeBytes(protectedFile, "GridOn 0\r\n");
  ::chmod(protectedFile.c_str(), 0444);
  const std::string fifo = (dir / "fifo.txt").string();
  qvtest::makeSpecialFile(qvtest::specialKinds().front().kind, fifo);
  ::chmod(locked.c_str(), 0555);
  TLanguage::setEnglisch();
  const struct {
    std::string path, why;
  } cases[] = {{(locked / "settings.txt").string(), "no permission to write"},
               {protectedFile, "write-protected"},
               {fifo, "regular file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ctrl->SaveFile(c.path, true), 0);
    EXPECT_EQ(ctrl->FileErrorCode(), 0x3500000u);
    EXPECT_NE(ctrl->FileError().find(c.path), std::string::npos) << ctrl->FileError();
    EXPECT_NE(ctrl->FileError().find(c.why), std::string::npos) << ctrl->FileError();
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(c.path).expectMessage(c.path);
    ctrl->ExecMenuCommand(85, nullptr);
    ASSERT_EQ(answers.vsRequests().size(), 2u);
    EXPECT_NE(answers.vsRequests()[1].find(c.why), std::string::npos) << answers.vsRequests()[1];
  }
  TLanguage::setDeutsch();
  ::chmod(locked.c_str(), 0755);
  EXPECT_TRUE(std::filesystem::is_empty(locked));
  EXPECT_EQ(hstest::readBytes(protectedFile), "GridOn 0\r\n");
  // A save that can be written asks nothing more.
  vcl::TScriptedAnswers answers;
  answers.expectSaveFile((locked / "settings.txt").string());
  ctrl->ExecMenuCommand(85, nullptr);
  EXPECT_TRUE(std::filesystem::exists(locked / "settings.txt"));
}

// The command of the observer menu that is ticked (0: none).
int tickedObserver(CQVHorseshoeViewAxCtrl& ctrl) {
  int ticked = 0;
  const auto menu = ctrl.BuildContextMenu(nullptr);
  for (QAction* a : menu->findChildren<QAction*>())
    if ((a->data() == 50 || a->data() == 51) && a->isChecked()) ticked = ticked ? -1 : a->data().toInt();
  return ticked;
}

// The observer is 1 (2°) or 2 (10°) and nothing else; chosen in the menu, it is ticked there
// and kept in the settings file and in the stored state.
TEST_F(ControlTest, TheObserverIsOneOfTwoAndTravelsWithTheSettings) {
  EXPECT_EQ(get(dispObserver).toInt(), 1);
  EXPECT_EQ(tickedObserver(*ctrl), 50);
  for (int refused : {0, 3, -1}) {
    EXPECT_EQ(ctrl->PutProperty(dispObserver, refused), kErrBadArgument) << refused;
    EXPECT_EQ(get(dispObserver).toInt(), 1);
  }
  ctrl->ExecMenuCommand(51, nullptr);
  EXPECT_EQ(get(dispObserver).toInt(), 2);
  EXPECT_EQ(tickedObserver(*ctrl), 51);

  const std::string plain = hstest::path("plain.txt"), commented = hstest::path("commented.txt");
  ASSERT_EQ(ctrl->SaveFile(plain, false), 1);
  EXPECT_NE(hstest::readBytes(plain).find("\r\nReferenzColor E\r\nObserver 2\r\nViewColorSpace xy\r\n"),
            std::string::npos)
      << hstest::readBytes(plain);
  ASSERT_EQ(ctrl->SaveFile(commented, true), 1);
  EXPECT_NE(hstest::readBytes(commented).find("\r\n; Beobachter 1..2\xB0, 2..10\xB0\r\n; default: 1\r\nObserver 2\r\n"),
            std::string::npos);
  for (const std::string& file : {plain, commented}) {
    CQVHorseshoeViewAxCtrl other;
    other.Initialise();
    ASSERT_EQ(other.LoadFile(file), 1);
    QVariant observer;
    other.GetProperty(dispObserver, observer);
    EXPECT_EQ(observer.toInt(), 2) << file;
    EXPECT_EQ(tickedObserver(other), 51) << file;
  }
  CQVHorseshoeViewAxCtrl restored;
  restored.LoadState(ctrl->SaveState());
  EXPECT_EQ(tickedObserver(restored), 51);
  // A line with another number leaves the observer as it is.
  for (const char* line : {"Observer 0\n", "Observer 7\n", "Observer 1 2\n"}) {
    hstest::writeBytes(plain, line);
    ASSERT_EQ(ctrl->LoadFile(plain), 1) << line;
    EXPECT_EQ(get(dispObserver).toInt(), 2) << line;
  }
}

// A file that holds no line of the diagram's settings (a text, a picture, an empty file) is
// refused naming it, in the user's language, and changes nothing; the menu's Load says so.
TEST_F(ControlTest, AFileThatIsNoSettingsFileIsRefusedNamingIt) {
  addPoint(30, 40, 50, 2);
  put(dispGridOn, 0);
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {{"notiz.txt", "Hallo Welt\nGridOn\n; GridOn 1\n"},
               {"bild.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 24)},
               {"leer.txt", ""}};
  const struct {
    bool english;
    const char* why;
  } languages[] = {{false, "' ist keine Einstellungsdatei des Farbdiagramms"},
                   {true, "' is no settings file of the chromaticity diagram"}};
  for (const auto& l : languages) {
    l.english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    for (const auto& f : files) {
      SCOPED_TRACE(f.name);
      const std::string p = hstest::path(f.name);
      hstest::writeBytes(p, f.bytes);
      EXPECT_EQ(ctrl->LoadFile(p), 0);
      EXPECT_EQ(ctrl->FileErrorCode(), 0x5100000u);
      EXPECT_EQ(ctrl->FileError(), "'" + p + l.why);
      QVariantList args{QString::fromStdString(p)};
      EXPECT_EQ(call(dispLoad, args).toInt(), 0);
      vcl::TScriptedAnswers answers;
      answers.expectOpenFile(p).expectMessage("'" + p + l.why);
      ctrl->ExecMenuCommand(86, nullptr);
    }
  }
  TLanguage::setDeutsch();
  EXPECT_EQ(ctrl->Objects().size(), 1u);
  EXPECT_EQ(get(dispGridOn).toInt(), 0);
}

TEST_F(ControlTest, StoredStateRoundTripsAndADamagedOneIsIgnored) {
  put(dispColorSpace, 3);
  put(dispGridOn, 0);
  put(dispHorseshoeAlpha, 200);
  ctrl->ZoomStep(ctrl->mapToGlobal(QPoint(200, 200)), 120);
  addPoint(30, 40, 50, 2);
  call(dispAddGraphicColorCircleObject, {5, 20.0, 0.0, 0.0, 50.0, 8});
  const QByteArray state = ctrl->SaveState();
  ASSERT_GT(state.size(), 16);
  // Version 4, then Size = blob count = file length + 4, the file, four closing bytes.
  EXPECT_EQ(qFromLittleEndian<quint32>(state.constData() + 4), 4u);
  EXPECT_EQ(qFromLittleEndian<quint32>(state.constData() + 8), quint32(state.size() - 16));

  CQVHorseshoeViewAxCtrl copy;
  copy.LoadState(state);
  for (int32_t id : {dispColorSpace, dispGridOn, dispHorseshoeAlpha}) {
    QVariant a, b;
    ctrl->GetProperty(id, a);
    copy.GetProperty(id, b);
    EXPECT_EQ(a, b) << id;
  }
  EXPECT_EQ(copy.ZoomCount(), 1);
  EXPECT_NEAR(copy.StartX(), ctrl->StartX(), 1e-5);
  ASSERT_EQ(copy.Objects().size(), 2u);
  EXPECT_STREQ(copy.Objects()[1]->GetKeyword(), "ColorCircle");

  QByteArray damaged = state;
  qToLittleEndian<quint32>(quint32(state.size()), damaged.data() + 8);
  CQVHorseshoeViewAxCtrl fresh;
  fresh.LoadState(damaged);
  QVariant space;
  fresh.GetProperty(dispColorSpace, space);
  EXPECT_EQ(space.toInt(), 1);
  EXPECT_TRUE(fresh.Objects().empty());
  QByteArray old = state;
  qToLittleEndian<quint32>(3u, old.data() + 4);
  fresh.LoadState(old);
  EXPECT_TRUE(fresh.Objects().empty());
}

// --- module ---

TEST(HorseshoeModule, RegistrationIsUndoneByUnregistration) {
  const auto classes = [](const char* clsid) { return std::string("Software\\Classes\\CLSID\\") + clsid; };
  const auto hive = qvreg::THive::LocalMachine;
  qvreg::vWriteString(hive, "Software\\Classes\\CLSID\\{OTHER}", "", "stays");
  const std::string before = hstest::readBytes(qvreg::storeFile().string());
  ASSERT_EQ(DllRegisterServer(), 0u);
  EXPECT_EQ(qvreg::readString(hive, classes(kControlClsid) + "\\ProgID", ""), kControlProgId);
  EXPECT_EQ(qvreg::readString(hive, classes(kControlClsid) + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_EQ(qvreg::readString(hive, std::string("Software\\Classes\\") + kControlProgId + "\\CLSID", ""),
            kControlClsid);
  EXPECT_TRUE(qvreg::bKeyExists(hive, classes(kPropPageClsid)));
  EXPECT_TRUE(qvreg::bKeyExists(hive, std::string("Software\\Classes\\TypeLib\\") + kLibId + "\\1.1"));
  ASSERT_EQ(DllUnregisterServer(), 0u);
  EXPECT_EQ(hstest::readBytes(qvreg::storeFile().string()), before);
}

TEST(HorseshoeModule, FactoriesAndUnloading) {
  vcl::vEnsureTestApplication();
  hstest::TextsGuard texts;
  IQVHorseshoeClassFactory* f = nullptr;
  EXPECT_EQ(DllGetClassObject("{00000000-0000-0000-0000-000000000000}", &f), 0x80040111u);
  EXPECT_EQ(f, nullptr);
  ASSERT_EQ(DllGetClassObject("{91e30a3e-7ddd-4620-8577-42d4ca534989}", &f), 0u);
  EXPECT_EQ(DllCanUnloadNow(), 0u);
  {
    std::unique_ptr<QWidget> control(f->CreateInstance(nullptr));
    EXPECT_NE(dynamic_cast<CQVHorseshoeViewAxCtrl*>(control.get()), nullptr);
    EXPECT_EQ(DllCanUnloadNow(), 1u);
  }
  EXPECT_EQ(DllCanUnloadNow(), 0u);
  ASSERT_EQ(DllGetClassObject(kPropPageClsid, &f), 0u);
  std::unique_ptr<QWidget> page(f->CreateInstance(nullptr));
  EXPECT_EQ(page->windowTitle(), "Allgemein");
  const auto boxes = page->findChildren<QCheckBox*>();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes[0]->text(), QString::fromUtf8("Hufeisen gefüllt"));
  boxes[0]->click();  // bound to nothing
  EXPECT_TRUE(boxes[0]->isChecked());
}

}  // namespace
