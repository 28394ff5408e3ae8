// The scan raw-data view driven as a user would: files written byte by byte, the overload
// list with its selection and copy commands, the projection in the picture view (written as
// a screenshot) and the errors of damaged files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "CoordinateSystem.h"
#include "QvTestSupport.h"
#include "ScanTestBytes.h"
#include "SpecialFiles.h"
#include "TPicShow.h"
#include "TPlane.h"
#include "TScanRawDataForm.h"
#include "FormCheck.h"
#include "TScriptedAnswers.h"
#include "TStringGrid.h"
#include "TestEnvironment.h"

namespace {

using scantest::Bytes;
using Entries = std::vector<std::pair<float, float>>;  // theta, level

void record(Bytes& b, float phi, const Entries& entries) {
  b.u32(uint32_t(entries.size() * 12)).f32(phi).i32(int32_t(entries.size()));
  for (auto [theta, level] : entries) b.f32(theta).u32(0).f32(level);
}

int dist(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// The application must exist before the form member is made.
struct Application {
  Application() { vcl::vEnsureTestApplication(); }
};

class ScanRawDataView : public ::testing::Test {
 protected:

  std::string put(const Bytes& b, const char* name = "m_pe_scandata.dat") {
    const auto p = qvtest::testDir() / name;
    b.write(p);
    return p.string();
  }
  // A file with `n` overloads spread over records of `perRecord` entries each.
  std::string overloads(int n, int perRecord) {
    Bytes b;
    for (int done = 0, r = 0; done < n; ++r) {
      Entries e;
      for (int k = 0; k < perRecord && done < n; ++k, ++done) e.push_back({float(k), 100.f});
      record(b, float(r), e);
    }
    return put(b);
  }
  std::string row(int r) {
    const vcl::TStringGrid& g = *form.sgList;
    return g.sGetCell(0, r) + "|" + g.sGetCell(1, r) + "|" + g.sGetCell(2, r);
  }
  void clickCell(int col, int row, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(form.sgList->viewport(), button, {}, form.sgList->visualRect(form.sgList->model()->index(row, col)).center());
  }
  std::string clipboard() { return QGuiApplication::clipboard()->text().toStdString(); }

  Application app;
  TScanRawDataForm form{nullptr};
};

TEST_F(ScanRawDataView, ListsOverloadsOfExactly100AndCopiesWhatIsSelected) {
  EXPECT_FALSE(form.btCalc->isEnabled());
  EXPECT_EQ(form.gbList->title().toStdString(), "Übersteuerungen");
  Bytes b;
  record(b, 10.f, {{0.f, 50.f}, {5.f, 100.f}, {10.f, 99.99f}});
  record(b, 12.5f, {{10.f, 100.f}, {0.f, 1.f}});
  form.vLoadFile(put(b).c_str());
  EXPECT_TRUE(form.btCalc->isEnabled());
  ASSERT_EQ(form.sgList->iRowCount(), 3);
  EXPECT_EQ(row(0), "Nr.|Phi|Theta");
  EXPECT_EQ(row(1), "1 |10|5");
  EXPECT_EQ(row(2), "2 |12,5|10");  // a German screen: the comma

  form.show();
  QTest::keyClick(form.sgList, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(form.sgList, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard(), "10\t5\r\n12.5\t10\r\n");  // without the "Nr." column; other programs get the point

  clickCell(2, 0);  // the Theta heading selects the column
  QTest::keyClick(form.sgList, Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_EQ(clipboard(), "5\r\n10\r\n");
  clickCell(0, 2);  // a row number selects the row
  form.MCopy->trigger();
  EXPECT_EQ(clipboard(), "12.5\t10\r\n");

  // The menu's column and row items act on the cell where the mouse was released.
  clickCell(1, 1);
  form.MSelectColClick();
  form.MCopyClick();
  EXPECT_EQ(clipboard(), "10\r\n12.5\r\n");
  form.MSelectRowClick();
  form.MCopyClick();
  EXPECT_EQ(clipboard(), "10\t5\r\n");
  clickCell(0, 0);  // the corner: neither
  form.MSelectColClick();
  form.MSelectRowClick();
  form.MCopyClick();
  EXPECT_EQ(clipboard(), "10\t5\r\n");
  form.MSelectAllClick();
  form.MCopyClick();
  EXPECT_EQ(clipboard(), "10\t5\r\n12.5\t10\r\n");
}

TEST_F(ScanRawDataView, ListStopsAt499SamplesWhereverTheRecordsEnd) {
  const struct {
    int overloads, perRecord, rows;
    const char* row499;
    const char* row500;
  } cases[] = {
      {499, 50, 500, "499 |9|48", ""},
      {500, 50, 501, "499 |9|48", "...|...|..."},
      {500, 1, 501, "499 |498|0", "...|...|..."},  // the 499th closes its record
      {500, 499, 501, "499 |0|498", "...|...|..."},
      {600, 7, 502, "499 |71|1", "...|...|..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.overloads << " by " << c.perRecord);
    form.vLoadFile(overloads(c.overloads, c.perRecord).c_str());
    ASSERT_EQ(form.sgList->iRowCount(), c.rows);
    EXPECT_EQ(row(1), "1 |0|0");
    EXPECT_EQ(row(499), c.row499);
    if (c.rows > 500) {
      EXPECT_EQ(row(500), c.row500);
    }
    if (c.rows > 501) {
      EXPECT_EQ(row(501), "||");
    }
  }
  // No overloads: two rows, the second emptied.
  Bytes none;
  record(none, 0.f, {{0.f, 99.f}});
  form.vLoadFile(put(none).c_str());
  ASSERT_EQ(form.sgList->iRowCount(), 2);
  EXPECT_EQ(row(1), "||");
}

TEST_F(ScanRawDataView, DamagedFilesRaiseAndKeepTheList) {
  Bytes good;
  record(good, 5.f, {{1.f, 100.f}});
  form.vLoadFile(put(good).c_str());
  Bytes zero = good;
  zero.u32(0).f32(1.f).i32(0);
  record(zero, 2.f, {{0.f, 100.f}});
  Bytes cut;
  cut.u32(24).f32(1.f).i32(2).f32(0.f).u32(0).f32(100.f);  // ends inside its record
  const std::string paths[] = {put(zero, "zero.dat"), put(cut, "cut.dat"), (qvtest::testDir() / "none.dat").string()};
  for (const std::string& p : paths) {
    SCOPED_TRACE(p);
    form.btCalc->setEnabled(false);
    qvtest::expectError([&] { form.vLoadFile(p.c_str()); }, 0x5100000, "Fehler beim Lesen der Datei '" + p + "'");
    EXPECT_TRUE(form.btCalc->isEnabled());
    EXPECT_EQ(row(1), "1 |5|1");
  }
  // The projection of a damaged file is shown as an error and leaves the button off.
  vcl::TScriptedAnswers answers;
  answers.expectMessage("Fehler beim Lesen der Datei");
  form.btCalc->click();
  EXPECT_FALSE(form.btCalc->isEnabled());
  EXPECT_EQ(form.pGetPicShow(), nullptr);
}

// A FIFO handed to the view is refused at once, naming it (it blocked the window for ever);
// a projection far larger than the file's samples is refused with its sizes, before the
// picture is made (a 780 kB file asked for 3 GB in all).
TEST_F(ScanRawDataView, SpecialFilesAndHugeProjectionsSayWhy) {
  const auto fifo = qvtest::testDir() / "fifo_pe_scandata.dat";
  qvtest::makeSpecialFile(qvtest::ESpecialFile::fifo, fifo);
  qvtest::expectError(
      [&] { form.vLoadFile(fifo.c_str()); }, 0x5100000,
      "Fehler beim Lesen der Datei '" + fifo.string() + "'\n'" + fifo.string() + "' ist keine reguläre Datei (FIFO)");

  Entries longRecord;
  for (int i = 0; i < 2000; ++i) longRecord.push_back({i * 0.05f, 50.f});
  Bytes b;
  record(b, 0.f, longRecord);
  for (int c = 1; c <= 1000; ++c) record(b, float(c), {{0.f, 20.f}});
  const std::string big = put(b);
  form.vLoadFile(big.c_str());
  vcl::TScriptedAnswers answers;
  answers.expectMessage("Fehler beim Berechnen der Projektion von '" + big + "'\nDie Projektion hätte 2002000 Zellen");
  form.btCalc->click();
  EXPECT_EQ(form.pGetPicShow(), nullptr);

  // A theta that is no finite number: the record and sample are named.
  Bytes infinite;
  record(infinite, 0.f, {{0.f, 20.f}, {10.f, 30.f}});
  record(infinite, 5.f, {{0.f, 20.f}, {INFINITY, 30.f}});
  const std::string damaged = put(infinite, "infinite.dat");
  form.vLoadFile(damaged.c_str());
  answers.expectMessage("Fehler beim Berechnen der Projektion von '" + damaged +
                        "'\nDatensatz 2 (Phi 5): Theta des Messwerts 2 ist keine endliche Zahl (inf)");
  form.btCalc->click();
  EXPECT_EQ(form.pGetPicShow(), nullptr);
}

TEST_F(ScanRawDataView, ImpossibleProjectionsAreShownAsErrors) {
  Bytes oneTheta;
  record(oneTheta, 0.f, {{10.f, 20.f}, {10.f, 30.f}});
  record(oneTheta, 5.f, {{10.f, 40.f}});
  const std::string paths[] = {put(Bytes{}, "empty.dat"), put(oneTheta, "one.dat")};
  for (const std::string& p : paths) {
    SCOPED_TRACE(p);
    form.vLoadFile(p.c_str());
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Fehler beim Berechnen der Projektion");
    form.btCalc->click();
    EXPECT_FALSE(form.btCalc->isEnabled());
    EXPECT_EQ(form.pGetPicShow(), nullptr);
  }
}

TEST_F(ScanRawDataView, ProjectionShowsLevelsOverPhiAndTheta) {
  // 36 scan positions phi 0..350, 19 samples theta 0..90 each; the level rises with theta
  // and is 10 higher on odd positions. Every 4th position is sampled downward.
  Bytes b;
  for (int c = 0; c < 36; ++c) {
    Entries e;
    for (int r = 0; r < 19; ++r) e.push_back({float(r * 5), float(r * 5 + (c % 2) * 10)});
    if (c % 4 == 0) std::reverse(e.begin(), e.end());
    record(b, float(c * 10), e);
  }
  form.resize(654, 461);
  form.show();
  form.vLoadFile(put(b).c_str());
  EXPECT_EQ(form.sgList->iRowCount(), 19);  // 18 odd positions reach 100
  form.btCalc->click();
  EXPECT_FALSE(form.btCalc->isEnabled());
  ASSERT_NE(form.pGetPicShow(), nullptr);
  EXPECT_TRUE(form.pGetPicShow()->isVisible());

  const Rastr::TFloatPicture& pic = *form.pGetPicture();
  ASSERT_EQ(pic.getLines(), 19);
  ASSERT_EQ(pic.getColumns(), 36);
  EXPECT_FLOAT_EQ(pic[0][0], 0.f);
  EXPECT_FLOAT_EQ(pic[18][1], 100.f);
  EXPECT_FLOAT_EQ(pic[7][4], 35.f);
  EXPECT_FLOAT_EQ(pic[7][5], 45.f);
  ASSERT_EQ(pic.pGetCoordinateSystem(), form.pGetCoordinateSystem());
  double phi = 0, theta = 0;
  pic.pGetCoordinateSystem()->vPixelToXY(35, 18, phi, theta);
  EXPECT_DOUBLE_EQ(phi, 350.0);
  EXPECT_DOUBLE_EQ(theta, 90.0);
  EXPECT_EQ(form.pGetCoordinateSystem()->rGetNameX(), "Phi");
  EXPECT_EQ(form.pGetCoordinateSystem()->rGetUnitY(), "°");

  // The view shows the levels on a fixed 0..100 scale in the rainbow palette.
  TPicShow& show = *form.pGetPicShow();
  EXPECT_EQ(show.iGetPalette(), 1);
  TPictureShowForm& f = *show.pGetPictureShowForm();
  f.vSetZoom(6);
  f.vSetKoordinatensystemVisible(true);  // phi and theta along the picture
  const QImage img = f.renderImage();
  const double s = f.dGetScale();
  const int m = f.bGetKoordinatensystemVisible() ? TPictureShowForm::kAxisMargin : 0;
  auto at = [&](int line, int column) {
    return img.pixel(m + int((column + 0.5) * s), m + int((line + 0.5) * s));
  };
  const TPicture2Bitmap& p2b = *f.pGetPicture2Bitmap();
  EXPECT_LE(dist(at(0, 0), p2b.rgbPalette(0)), 6);
  EXPECT_LE(dist(at(18, 1), p2b.rgbPalette(255)), 6);
  EXPECT_LE(dist(at(10, 2), p2b.rgbPalette(128)), 9);  // 50 %
  EXPECT_GT(dist(p2b.rgbPalette(0), p2b.rgbPalette(255)), 100);
  ASSERT_TRUE(form.grab().save(QString::fromStdString(vcl::sScreenshotFile("scan_rawdata_projection.png"))));

  // The next file hides the projection; its own projection re-sizes the same picture.
  Bytes small;
  record(small, 0.f, {{0.f, 10.f}, {20.f, 30.f}});
  record(small, 90.f, {{20.f, 50.f}, {0.f, 70.f}});
  form.vLoadFile(put(small, "small.dat").c_str());
  EXPECT_FALSE(show.isVisible());
  EXPECT_TRUE(form.btCalc->isEnabled());
  const Rastr::TCoordinateSystem* ks = form.pGetCoordinateSystem();
  form.btCalc->click();
  EXPECT_EQ(form.pGetPicShow(), &show);
  EXPECT_TRUE(show.isVisible());
  EXPECT_EQ(form.pGetCoordinateSystem(), ks);
  ASSERT_EQ(form.pGetPicture()->getLines(), 2);
  EXPECT_FLOAT_EQ((*form.pGetPicture())[1][1], 50.f);
  ks->vPixelToXY(1, 1, phi, theta);
  EXPECT_DOUBLE_EQ(phi, 90.0);
  EXPECT_DOUBLE_EQ(theta, 20.0);
}

// The view with overloads listed and the projection shown, in both languages (as the
// result window docks it): every text fits.
TEST(ScanRawDataGallery, ListAndProjectionInBothLanguages) {
  vcl::vEnsureTestApplication();
  Bytes b;
  for (int c = 0; c < 36; ++c) {
    Entries e;
    for (int r = 0; r < 19; ++r) e.push_back({float(r * 5), c % 3 == 0 && r == 18 ? 100.f : float(r * 5)});
    record(b, float(c * 10), e);
  }
  const auto file = qvtest::testDir() / "m_pe_scandata.dat";
  b.write(file);
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    TScanRawDataForm form(nullptr);
    form.resize(654, 461);
    form.vLoadFile(file.string().c_str());
    form.btCalc->click();
    qvtest::vCheckForm(form, "scan_rawdata_" + language);
  });
}

}  // namespace
