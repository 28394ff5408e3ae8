// The text-fit check on small forms with one known fault each: it must name the widget and
// its text, and stay silent on the same widgets in layouts.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>

#include "FormCheck.h"
#include "TLanguage.h"

namespace {

template <class T>
T* placed(QWidget* parent, const char* name, int x, int y, int w, int h) {
  auto* t = new T(parent);
  t->setObjectName(name);
  t->setGeometry(x, y, w, h);
  return t;
}

std::string sReport(const std::vector<qvtest::TTextMisfit>& misfits) {
  std::string s;
  for (const auto& m : misfits) s += m.sWidget + " \"" + m.sText + "\": " + m.sProblem + "\n";
  return s;
}

struct TCase {
  const char* name;
  std::function<void(QWidget&)> build;  // widgets at fixed places in a form (400 x 300, 600 x 300)
  std::vector<const char*> expected;    // every one must occur in the report
};

std::vector<TCase> faults() {
  return {
      {"label narrower than its text",
       [](QWidget& f) { placed<QLabel>(&f, "Label4", 10, 10, 40, 20)->setText("Strahlenanzahl"); },
       {"QLabel Label4 \"Strahlenanzahl\": needs"}},
      {"label lower than its text",
       [](QWidget& f) { placed<QLabel>(&f, "Label5", 10, 10, 200, 6)->setText("Lichtstrom"); },
       {"QLabel Label5 \"Lichtstrom\": needs"}},
      {"word-wrapped label with too many lines",
       [](QWidget& f) {
         auto* l = placed<QLabel>(&f, "lbHint", 10, 10, 60, 20);
         l->setWordWrap(true);
         l->setText("eins zwei drei vier fünf sechs");
       },
       {"QLabel lbHint"}},
      {"button", [](QWidget& f) { placed<QPushButton>(&f, "btCancel", 10, 10, 40, 25)->setText("Abbrechen"); },
       {"QPushButton btCancel \"Abbrechen\": needs"}},
      {"check box",
       [](QWidget& f) { placed<QCheckBox>(&f, "cbNorm", 10, 10, 60, 20)->setText("Normieren auf Lichtstrom"); },
       {"QCheckBox cbNorm \"Normieren auf Lichtstrom\": needs"}},
      {"radio button",
       [](QWidget& f) { placed<QRadioButton>(&f, "rbSingle", 10, 10, 50, 20)->setText("Einzelwellenlänge"); },
       {"QRadioButton rbSingle \"Einzelwellenlänge\": needs"}},
      {"group title",
       [](QWidget& f) { placed<QGroupBox>(&f, "GroupBox1", 10, 10, 60, 80)->setTitle("Externe Kalibrierdaten"); },
       {"QGroupBox GroupBox1 \"Externe Kalibrierdaten\": title needs"}},
      {"number in a line edit",
       [](QWidget& f) { placed<QLineEdit>(&f, "edRays", 10, 10, 30, 22)->setText("100000"); },
       {"QLineEdit edRays \"100000\": needs"}},
      {"combo box item that is not shown now",
       [](QWidget& f) {
         auto* c = placed<QComboBox>(&f, "cbFormat", 10, 10, 80, 22);
         c->addItems({"ASAP", "IES TM-25 Strahlendatei (*.tm25ray)"});
       },
       {"QComboBox cbFormat \"IES TM-25 Strahlendatei (*.tm25ray)\": item 1 needs"}},
      {"tabs scrolled out of the bar",
       [](QWidget& f) {
         auto* t = placed<QTabWidget>(&f, "pcPages", 10, 10, 120, 80);
         t->addTab(new QWidget, "Basisdaten");
         t->addTab(new QWidget, "Zusatzdaten");
         t->addTab(new QWidget, "Strahlen der Kamerabilder");
       },
       {"QTabBar pcPages/QTabBar \"tab 2: Strahlen der Kamerabilder\": lies outside the tab bar"}},
      {"tab elided to fit",
       [](QWidget& f) {
         auto* t = placed<QTabWidget>(&f, "pcResults", 10, 10, 150, 80);
         t->setElideMode(Qt::ElideRight);
         t->setUsesScrollButtons(false);
         t->addTab(new QWidget, "Basisdaten");
         t->addTab(new QWidget, "Strahlen der Kamerabilder");
       },
       {"QTabBar pcResults/QTabBar \"tab 1: Strahlen der Kamerabilder\": elided"}},
      {"header section and cell",
       [](QWidget& f) {
         auto* t = placed<QTableWidget>(&f, "sgLvk", 10, 10, 300, 200);
         t->setColumnCount(2);
         t->setRowCount(1);
         t->setHorizontalHeaderLabels({"Gamma", "Kommentar zum Auftrag"});
         t->setColumnWidth(0, 30);
         t->setColumnWidth(1, 40);
         t->setItem(0, 0, new QTableWidgetItem("318.31"));
       },
       {"QHeaderView sgLvk/QHeaderView \"section 1: Kommentar zum Auftrag\": needs",
        "QTableWidget sgLvk \"cell 0,0: 318.31\": needs"}},
      {"label cut by its panel",
       [](QWidget& f) {
         auto* panel = placed<QWidget>(&f, "Panel1", 10, 10, 143, 40);
         placed<QLabel>(panel, "lbCPlane", 100, 10, 90, 20)->setText("0.0 - 180.0");
       },
       {"QLabel Panel1/lbCPlane \"0.0 - 180.0\": cut by QWidget Panel1"}},
      {"check box lying on a button",
       [](QWidget& f) {
         placed<QPushButton>(&f, "btOk", 10, 100, 80, 25)->setText("Ok");
         placed<QCheckBox>(&f, "cbNormC", 20, 105, 150, 20)->setText("C-Ebenen");
       },
       {"lies on QCheckBox cbNormC \"C-Ebenen\""}},
  };
}

// Builds the form of each case (of `size` where the case does not size it) and expects every
// expected text of the case in what `check` reports on it.
void vExpectEachReported(const std::vector<TCase>& cases, const QSize& size,
                         const std::function<std::string(QWidget&)>& check) {
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget form;
    form.resize(size);
    c.build(form);
    const std::string report = check(form);
    if (getenv("SHOW")) std::cout << c.name << ":\n" << report;
    for (const char* e : c.expected) EXPECT_NE(report.find(e), std::string::npos) << "expected: " << e << "\n" << report;
  }
}

TEST(TextFitCheck, NamesEachTextThatDoesNotFit) {
  qvtest::vEnsureTestApplication();
  vExpectEachReported(faults(), QSize(400, 300), [](QWidget& form) {
    form.show();
    return sReport(qvtest::vFindTextMisfits(form));
  });
}

// The same widgets in layouts, a path that shows its end, a hidden widget and contents that
// scroll: nothing to report.
TEST(TextFitCheck, IsSilentOnFormsInLayouts) {
  qvtest::vEnsureTestApplication();
  QWidget form;
  auto* top = new QVBoxLayout(&form);
  auto* box = new QGroupBox("Externe Kalibrierdaten");
  auto* fl = new QFormLayout(box);
  fl->addRow("Strahlenanzahl", new QLineEdit("100000"));
  auto* path = new QLineEdit("/a/very/long/folder/of/the/user/that/never/fits/into/a/field/sample.qvr");
  path->setMaximumWidth(80);
  fl->addRow("Quelldatei", path);
  auto* combo = new QComboBox;
  combo->addItems({"ASAP", "IES TM-25 Strahlendatei (*.tm25ray)"});
  combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  fl->addRow("Format", combo);
  fl->addRow(new QCheckBox("Normieren auf Lichtstrom"));
  fl->addRow(new QRadioButton("Einzelwellenlänge"));
  auto* hint = new QLabel("eins zwei drei vier fünf sechs sieben acht neun zehn");
  hint->setWordWrap(true);
  fl->addRow(hint);
  auto* hidden = new QLabel("unsichtbarer sehr langer Text");
  hidden->setFixedWidth(10);
  fl->addRow(hidden);
  hidden->hide();
  top->addWidget(box);
  auto* tabs = new QTabWidget;
  tabs->addTab(new QWidget, "Basisdaten");
  tabs->addTab(new QWidget, "Strahlen der Kamerabilder");
  top->addWidget(tabs);
  auto* table = new QTableWidget(2, 2);
  table->setHorizontalHeaderLabels({"Gamma", "Kommentar zum Auftrag"});
  table->setItem(0, 0, new QTableWidgetItem("318,31"));
  table->setItem(1, 1, new QTableWidgetItem("IES TM-25 Strahlendatei (*.tm25ray)"));
  table->resizeColumnsToContents();
  top->addWidget(table);
  auto* scroll = new QScrollArea;
  auto* inner = new QWidget;
  inner->resize(600, 100);
  placed<QLabel>(inner, "lbWide", 500, 10, 90, 20)->setText("0,0 - 180,0");  // a German screen
  scroll->setWidget(inner);
  top->addWidget(scroll);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(new QPushButton("Abbrechen"));
  top->addLayout(buttons);
  qvtest::vCheckForm(form, "qvtest_formcheck_layouts");
  EXPECT_EQ(sReport(qvtest::vFindTextMisfits(form)), "");
}

// A caption of the other language is named: the forms' words and the words of sentences
// ("Invalid", "kein", ...), as a message's.
TEST(LanguageCheck, NamesEachCaptionOfTheOtherLanguage) {
  qvtest::vEnsureTestApplication();
  struct Case {
    bool english;
    const char* text;
    bool named;
  } cases[] = {
      {false, "Ungültiger Wert", false}, {false, "Invalid value", true},    {false, "Speichern unter", false},
      {true, "Invalid value", false},    {true, "Keine Strahlen", true},   {true, "Zeile 3 ist leer", true},
      {true, "Save as", false},          {false, "Line 3 is empty", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.english ? "en " : "de ") + c.text);
    c.english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    QWidget form;
    placed<QLabel>(&form, "lbText", 10, 10, 300, 20)->setText(c.text);
    const std::string report = sReport(qvtest::vFindForeignTexts(form));
    EXPECT_EQ(report.find("lbText") != std::string::npos, c.named) << report;
  }
  TLanguage::setDeutsch();
}

// One decimal sign per screen: a number written with the other sign is named, in a caption
// or a field; versions, dates, lists and a field marked as holding no decimal number are not.
TEST(LanguageCheck, NamesEachNumberWithTheSignTheScreenDoesNotUse) {
  qvtest::vEnsureTestApplication();
  struct Case {
    bool english;
    const char* text;
    bool named;
  } cases[] = {
      {false, "0.85", true},          {false, "0,85", false},         {false, "3.17e-01 lm", true},
      {false, "Radius 1,5 m", false}, {false, "Version 1.2.3", false}, {false, "12.03.2024", false},
      {false, "1,2,3", false},        {true, "0,85", true},           {true, "0.02282", false},
      {true, "1,5 m", true},          {true, "1,000,000", false},     {false, "100", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.english ? "en " : "de ") + c.text);
    c.english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    QWidget form;
    auto* label = placed<QLabel>(&form, "lbValue", 10, 10, 300, 20);
    label->setText(c.text);
    auto* edit = placed<QLineEdit>(&form, "edValue", 10, 40, 300, 20);
    edit->setText(c.text);
    const std::string report = sReport(qvtest::vFindForeignTexts(form));
    EXPECT_EQ(report.find("lbValue") != std::string::npos, c.named) << report;
    EXPECT_EQ(report.find("edValue") != std::string::npos, c.named) << report;
    // So is a cell of a table, and of a tree below its top level.
    auto* table = placed<QTableWidget>(&form, "sgValues", 10, 70, 300, 100);
    table->setRowCount(3);
    table->setColumnCount(2);
    table->setItem(2, 1, new QTableWidgetItem(c.text));
    auto* tree = placed<QTreeWidget>(&form, "tvValues", 10, 180, 300, 100);
    tree->setColumnCount(2);
    auto* top = new QTreeWidgetItem(tree, QStringList{"Lvk"});
    new QTreeWidgetItem(top, QStringList{"Lichtstrom", c.text});
    const std::string cells = sReport(qvtest::vFindForeignTexts(form));
    EXPECT_EQ(cells.find("sgValues cell") != std::string::npos, c.named) << cells;
    EXPECT_EQ(cells.find("tvValues cell") != std::string::npos, c.named) << cells;
    // A version shown in a field marked as holding no decimal number keeps its point.
    edit->setProperty("qvNoDecimal", true);
    EXPECT_EQ(sReport(qvtest::vFindForeignTexts(form)).find("edValue"), std::string::npos);
  }
  TLanguage::setDeutsch();
}

// A message names the words of the other language it holds; what stands in quotes (file
// names, values) and paths are the user's and do not count.
TEST(TextFitCheck, AMessageNamesTheWordsOfTheOtherLanguage) {
  struct Case {
    bool english;
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {false,
       "Fehler beim Lesen der QVR-Datei '/m/a.qvr': Error reading container '/m/a.qvr': too short",
       {"Error", "reading", "too", "short", "container"}},
      {false, "Fehler beim Berechnen der Lvk, Invalid near-field radius", {"Invalid"}},
      {false, "Datei 'Cannot open the file.qvr' existiert nicht!", {}},
      {false, "Die Konfigurationsdatei /opt/Error/file.ini existiert nicht", {}},
      {false, "Job 2: Zieldatei nicht angegeben", {"Job"}},
      {false, "Folgende Jobs haben kein Format", {"Jobs"}},
      {true, "Auftrag 2: Target file not specified", {"Auftrag"}},
      {true, "Datei '/m/a.qvr' existiert nicht!", {"Datei", "nicht", "existiert"}},
      {true, "Fehlerhaftes ASAP - Dateiformat!", {"Fehlerhaftes"}},
      {true, "File '/m/Lichtstärke ist hell.qvr' doesn't exist", {}},
      {true, "Line 2 of 'lamp.ldt': number expected", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    c.english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    std::vector<std::string> found = qvtest::vsForeignWords(c.text);
    std::vector<std::string> expected = c.words;
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
  }
  TLanguage::setDeutsch();
}

// What the form check reports about `form` (its failures, one per line), without failing.
std::string sCheckReport(QWidget& form, const std::string& name) {
  testing::TestPartResultArray results;
  {
    testing::ScopedFakeTestPartResultReporter intercept(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    qvtest::vCheckForm(form, name);
  }
  std::string report;
  for (int i = 0; i < results.size(); ++i) report += std::string(results.GetTestPartResult(i).message()) + "\n";
  return report;
}

// A row of `n` fields, each at least `width` px wide, side by side.
void vAddFieldRow(QBoxLayout& into, int n, int width) {
  auto* row = new QHBoxLayout;
  for (int i = 0; i < n; ++i) {
    auto* e = new QLineEdit(QString::number(i));
    e->setMinimumWidth(width);
    row->addWidget(e);
  }
  into.addLayout(row);
}

// Windows that cannot lie wholly on a 1280 x 1024 screen (or a 1600 x 900 one), or whose pages
// scroll sideways, each with one such fault: the check names it and the screen.
TEST(ScreenFitCheck, NamesWhatKeepsAWindowOffItsScreen) {
  qvtest::vEnsureTestApplication();
  const std::vector<TCase> cases = {
      {"least width set by hand",
       [](QWidget& f) { f.setMinimumSize(1300, 200); },
       {"QWidget (the window) \"\": the window needs at least 130", "more than a 1280x1024 screen"}},
      {"fields side by side whose widths add up",
       [](QWidget& f) { vAddFieldRow(*new QVBoxLayout(&f), 14, 100); },
       {"the window needs at least 1", "more than a 1280x1024 screen"}},
      {"a least height a wide low screen does not have",
       [](QWidget& f) { f.setMinimumSize(400, 950); },
       {"the window needs at least", "more than a 1600x900 screen"}},
      {"a page in a scroll area wider than its room",
       [](QWidget& f) {
         auto* area = new QScrollArea;
         area->setObjectName("sbPages");
         area->setWidgetResizable(true);
         auto* page = new QWidget;
         vAddFieldRow(*new QVBoxLayout(page), 8, 100);
         area->setWidget(page);
         (new QVBoxLayout(&f))->addWidget(area);
       },
       {"QScrollArea sbPages \"\": its page needs", "it scrolls sideways"}},
      {"a button placed by hand where a smaller screen cuts the window",
       [](QWidget& f) {
         f.resize(1500, 300);
         placed<QPushButton>(&f, "btClose", 1300, 250, 120, 25)->setText("Schließen");
       },
       {"QPushButton btClose \"Schließen\": cut by", "(the window placed on a 1280x1024 screen)"}},
  };
  vExpectEachReported(cases, QSize(600, 300), [](QWidget& form) { return sCheckReport(form, "qvtest_screenfit"); });
}

// A wide window whose layouts let it shrink, a picture and a table wider than their room (they
// scroll inside themselves): nothing to report; the window is placed smaller for the check
// and gets its own size back.
TEST(ScreenFitCheck, IsSilentOnWindowsThatShrinkToTheirScreen) {
  qvtest::vEnsureTestApplication();
  QWidget form;
  auto* top = new QVBoxLayout(&form);
  auto* picture = new QScrollArea;
  auto* image = new QLabel;
  image->setPixmap(QPixmap(2000, 300));
  picture->setWidget(image);
  top->addWidget(picture);
  auto* table = new QTableWidget(3, 30);
  for (int c = 0; c < 30; ++c) table->setColumnWidth(c, 120);
  top->addWidget(table);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(new QPushButton("Schließen"));
  top->addLayout(buttons);
  form.resize(1500, 700);
  form.show();
  EXPECT_EQ(sCheckReport(form, "qvtest_screenfit_shrinks"), "");
  EXPECT_EQ(form.size(), QSize(1500, 700));
  for (const QSize& screen : qvtest::vszCheckScreens())
    EXPECT_EQ(sReport(qvtest::vFindScreenMisfits(form, screen)).find("the window needs"), std::string::npos);
}

// Each language runs once more with the wider font as the application's, the forms made in it:
// a window whose label fits a 1280 px screen in the pinned font but not in the wider one is
// named in that run only; the pinned font comes back afterwards.
TEST(ScreenFitCheck, EachLanguageRunsAgainInTheWiderFont) {
  qvtest::vEnsureTestApplication();
  const QFont pinned = QApplication::font();
  QFont wide(QStringLiteral("DejaVu Sans"));
  wide.setPointSize(pinned.pointSize());
  if (QFontInfo(wide).family() != "DejaVu Sans") GTEST_SKIP() << "DejaVu Sans is not installed";
  // A line of numbers just too long for the screen in the wider font, short enough in the pinned.
  QString line;
  while (QFontMetrics(wide).horizontalAdvance(line) < 1300) line += QStringLiteral("0123456789 ");
  if (QFontMetrics(pinned).horizontalAdvance(line) > 1220) GTEST_SKIP() << "the wider font is not wider here";
  std::vector<std::string> runs;
  std::vector<std::string> reports;
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    runs.push_back(language + (qvtest::bInWideFont() ? " wide " : " pinned ") + QApplication::font().family().toStdString());
    QWidget form;
    (new QVBoxLayout(&form))->addWidget(new QLabel(line));
    reports.push_back(sCheckReport(form, "qvtest_widefont_" + language));
  });
  EXPECT_EQ(runs, (std::vector<std::string>{"de pinned Liberation Sans", "en pinned Liberation Sans", "de wide DejaVu Sans",
                                            "en wide DejaVu Sans"}));
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[0], "");
  EXPECT_EQ(reports[1], "");
  for (size_t i : {2u, 3u}) {
    EXPECT_NE(reports[i].find("the window needs at least"), std::string::npos) << reports[i];
    EXPECT_NE(reports[i].find("in DejaVu Sans 9 pt"), std::string::npos) << reports[i];
  }
  EXPECT_EQ(QApplication::font().family(), pinned.family());
  EXPECT_FALSE(qvtest::bInWideFont());
}

TEST(TextFitCheck, TheTestApplicationUsesThePinnedFontAndStyle) {
  qvtest::vEnsureTestApplication();
  const QFontInfo info(QApplication::font());
  if (!std::filesystem::is_directory("/usr/share/fonts/truetype/liberation"))
    GTEST_SKIP() << "the Liberation fonts are not installed";
  EXPECT_EQ(info.family(), "Liberation Sans");
  EXPECT_EQ(QFontInfo(QFont("MS Sans Serif")).family(), "Liberation Sans");
  EXPECT_EQ(QFontInfo(QFont("Courier New")).family(), "Liberation Mono");
  EXPECT_EQ(QApplication::style()->name(), "fusion");
}

}  // namespace
