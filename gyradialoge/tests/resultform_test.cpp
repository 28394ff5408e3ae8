// The result window as file holder: buttons, construction, loading, lending the reader,
// the general-data editor and its answers.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "FormCheck.h"
#include "LidViewRules.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "ResultFixture.h"
#include "TDistPictManager.h"
#include "TDoubleEdit.h"
#include "TGyra530Config.h"
#include "TIniFileEditForm.h"
#include "TLanguage.h"
#include "TLampeNEditForm.h"
#include "TLichtstaerkeGrafikForm.h"
#include "TLichtstaerkeTabelleForm2.h"
#include "TLvkData.h"
#include "TScriptedAnswers.h"
#include "TWrapEdit.h"
#include "TestEnvironment.h"

using gyratest::ResultTest;

namespace {

bool shown(QWidget* w) { return !w->isHidden(); }

TEST_F(ResultTest, ButtonMasksShowPlaceAndCaptionTheButtons) {
  struct {
    int mask;
    bool laden, speichern, ok, cancel;
    const char* okCaption;
  } cases[] = {{0, false, false, false, false, "Schließen"},
               {18, false, true, true, false, "Schließen"},
               {19, true, true, true, false, "Schließen"},
               {50, false, true, true, true, "Ok"},
               {51, true, true, true, true, "Ok"}};
  auto f = makeForm(0);
  f->resize(900, 720);
  int previous = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(f->iSetButtons(c.mask), previous);
    previous = c.mask;
    EXPECT_EQ(f->iGetButtons(), c.mask);
    EXPECT_EQ(shown(f->btLaden), c.laden);
    EXPECT_EQ(shown(f->btSpeichern), c.speichern);
    EXPECT_EQ(shown(f->btOk), c.ok);
    EXPECT_EQ(shown(f->btCancel), c.cancel);
    EXPECT_EQ(f->btOk->text().toStdString(), c.okCaption);
    if (c.speichern) {
      EXPECT_EQ(f->btSpeichern->x(), c.laden ? f->btLaden->x() + f->btLaden->width() + 10 : f->btLaden->x());
    }
    if (c.ok) {
      EXPECT_EQ(f->btOk->x(), c.cancel ? f->btCancel->x() - 95 - 10 : f->btCancel->x());
    }
  }
  EXPECT_FALSE(f->btSpeichern->isEnabled());  // nothing loaded
}

TEST_F(ResultTest, ConstructionNeedsTemplateAndGivenFile) {
  const std::string noTemplate = path("none.ini");
  qvtest::expectError([&] { TGyraResultForm f(nullptr, noTemplate, nullptr, 18, 3, true, 0); }, 0x5100000,
                      "Die Vorlagendatei '" + noTemplate + "' existiert nicht");
  const std::string noFile = path("none.qvl");
  qvtest::expectError([&] { TGyraResultForm f(nullptr, gyratest::templatePath(), noFile.c_str(), 18, 3, true, 0); },
                      0x5100000, "Die QVL- / QVR-Datei '" + noFile + "' existiert nicht");
  auto f = makeForm(18, 3, true);
  EXPECT_EQ(f->windowTitle().toStdString(), "Messergebnisse");
  EXPECT_EQ(f->PageControl1->count(), 12);
  EXPECT_EQ(f->PageControl1->tabText(0).toStdString(), "Angaben zur Messung");
  EXPECT_EQ(f->PageControl1->tabText(11).toStdString(), "Zusatzdaten");
  EXPECT_EQ(f->PageControl1->currentWidget(), f->tsAllgemein);
}

TEST_F(ResultTest, LidFileLoadsIntoTheEditorAndEmptyNameClears) {
  const std::string qvl = writeQvl("a.qvl");
  auto f = makeForm(50, 3, false);
  ASSERT_TRUE(f->bLoadFile(qvl));
  TIniFileEditForm& e = *f->pGetIniFileEditForm();
  EXPECT_EQ(std::string(f->pcGetFilename()), qvl);
  EXPECT_EQ(f->edFileName->text().toStdString(), qvl);
  EXPECT_EQ(e.sReadString("Allgemein", "Kunde", ""), "ACME");
  EXPECT_EQ(e.sReadString("Allgemein", "NichtImTemplate", ""), "7");  // unlisted key of a shown section
  EXPECT_EQ(e.sReadString("Extra", "A", ""), "alpha");                 // user template section
  EXPECT_EQ(e.dReadFloat("Extra", "B", 0), 2.5);
  EXPECT_FALSE(e.bSectionExists("GeometryParam"));  // never for a LID file
  EXPECT_EQ(e.dReadFloat("Lvk", "Betriebswirkungsgrad", 0), 90);
  EXPECT_TRUE(f->rGetLvkData().bIsValid());
  EXPECT_TRUE(f->btSpeichern->isEnabled());
  EXPECT_FALSE(f->bIsChanged());
  EXPECT_FALSE(f->pGetRayFile()->bIsOpen());
  // The general page as it looks, for people to see.
  f->resize(800, 720);
  f->grab().save(QString::fromStdString(vcl::sScreenshotFile("gyradialoge_result_general.png")));

  ASSERT_TRUE(f->bLoadFile(""));
  EXPECT_STREQ(f->pcGetFilename(), "");
  EXPECT_TRUE(f->edFileName->text().isEmpty());
  EXPECT_FALSE(e.bSectionExists("Extra"));
  EXPECT_TRUE(e.bSectionExists("Allgemein"));  // the template alone
  EXPECT_EQ(f->pGetIniFile()->rGetSections().size(), 0u);
}

TEST_F(ResultTest, ContainerLoadsEveryHeaderKeyAndLendsItsReader) {
  const std::string qvr = writeContainer("m.qvr");
  auto f = makeForm(50, 3, false, 0, qvr.c_str());
  ASSERT_TRUE(f->bLoadFile(qvr));
  TIniFileEditForm& e = *f->pGetIniFileEditForm();
  EXPECT_EQ(e.sReadString("Fahrweg", "DeltaPhi", ""), "90");  // a section the template does not list
  EXPECT_EQ(e.sReadString("ObjektivWechsel/L1", "KameraRadius", ""), "20");
  EXPECT_EQ(e.sReadString("Extra", "A", ""), "alpha");
  const std::string info = e.sReadString("GeometryParam", "Info", "");
  EXPECT_NE(info.find("Zielkoordinatensystem:"), std::string::npos) << info;
  EXPECT_EQ(info.find("keine Angabe"), std::string::npos) << info;
#ifdef GYRA_TRACER
  EXPECT_NE(info.find("Testquader"), std::string::npos) << info;
#endif
  EXPECT_EQ(e.iGetControlState("GeometryParam", "SpeichernFlag"), 1);
  EXPECT_TRUE(TDistPictManager::GetInstanz()->bIsInitFromQVR());
  ASSERT_TRUE(f->pGetRayFile()->bIsOpen());
  EXPECT_EQ(f->pGetRayFile()->iGetNumberImages(), 3);

  f->vReleaseRayFile(true);
  EXPECT_FALSE(f->pGetRayFile()->bIsOpen());
  // Let go: nothing reads it and nothing holds it as in use; a path descriptor (which reads and
  // blocks nothing) keeps it known, so that the window finds it again afterwards.
  EXPECT_EQ(gyratest::iReadingDescriptors(qvr), 0);
  EXPECT_FALSE(qv::bFileInUse(qvr));
  f->vReleaseRayFile(false);
  EXPECT_TRUE(f->pGetRayFile()->bIsOpen());
  EXPECT_GE(gyratest::iOpenDescriptors(qvr), 1);
  f.reset();
  EXPECT_EQ(gyratest::iOpenDescriptors(qvr), 0);  // closing the window leaves nothing open
}

// Counts what the view asks its cells' sizes: a row it measures asks each of its cells.
class TCountingDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  mutable int64_t asked = 0;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    ++asked;
    return QStyledItemDelegate::sizeHint(option, index);
  }
};

// A container whose header holds 200 000 sections (4.4 MB) opens and shows its every key in the
// editor, and the user scrolls to its end. Each key was looked up by going through the sections
// before it, each had a control made for it, and the view measured every row between a changed
// row and the sight: the window had not opened after ten minutes. The rows the view measures
// are counted; the time taken is the process's own, bounded far above what opening takes on a
// loaded machine.
TEST_F(ResultTest, AHeaderOfManySectionsOpensInTimeInProportionToItsLength) {
  constexpr int kSections = 200000;
  std::string extra;
  extra.reserve(size_t(kSections) * 24);
  char line[64];
  for (int i = 0; i < kSections; ++i) {
    std::snprintf(line, sizeof line, "[Teil%06d]\r\nWert=%d\r\n", i, i);
    extra += line;
  }
  const std::string qvr = writeContainer("many.qvr", extra);
  auto f = makeForm();
  TIniFileEditForm& e = *f->pGetIniFileEditForm();
  QTreeWidget& tree = *e.pGetTree();
  QAbstractItemDelegate* const own = tree.itemDelegate();
  TCountingDelegate counter;
  tree.setItemDelegate(&counter);
  const std::clock_t start = std::clock();
  ASSERT_TRUE(f->bLoadFile(qvr));
  f->bSetReadOnly(true);
  f->show();
  QCoreApplication::processEvents();
  EXPECT_LT(double(std::clock() - start) / CLOCKS_PER_SEC, 60.0);
  EXPECT_LT(counter.asked, kSections / 4) << "the view measured rows out of sight";
  EXPECT_GT(e.vsGetSections().size(), size_t(kSections));
  EXPECT_EQ(e.sReadString("teil000000", "WERT", ""), "0");
  EXPECT_EQ(e.sReadString("TEIL199999", "wert", ""), "199999");
  EXPECT_EQ(f->pGetIniFile()->sReadString("Teil123456", "Wert", ""), "123456");
  // Down to the end and up to the last of these sections: its row shows its value, and only
  // the rows in sight have controls.
  tree.scrollToBottom();
  QCoreApplication::processEvents();
  QTreeWidgetItem* section = tree.topLevelItem(tree.topLevelItemCount() - 1);
  ASSERT_NE(tree.itemWidget(section->child(section->childCount() - 1), 1), nullptr);
  while (section && section->data(0, Qt::UserRole).toString() != "Teil199999") section = tree.itemAbove(section);
  ASSERT_NE(section, nullptr);
  tree.scrollToItem(section);
  QCoreApplication::processEvents();
  auto* last = qobject_cast<TWrapEdit*>(tree.itemWidget(section->child(0), 1));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->text(), "199999");
  EXPECT_TRUE(tree.viewport()->rect().intersects(last->geometry()));
  int controls = 0;
  for (QWidget* w : tree.viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    controls += w->isVisible();
  EXPECT_LT(controls, 100);
  EXPECT_LT(double(std::clock() - start) / CLOCKS_PER_SEC, 60.0);
  EXPECT_LT(counter.asked, kSections / 4);
  tree.setItemDelegate(own);
}

// Watches the progress windows the application shows: their title, text and the values their
// bar takes; with cancel, presses "Abbrechen" as each appears.
class TProgressWatch : public QObject {
 public:
  explicit TProgressWatch(bool cancel, std::string picture = {}) : _cancel(cancel), _picture(std::move(picture)) {
    qApp->installEventFilter(this);
  }
  ~TProgressWatch() override { qApp->removeEventFilter(this); }
  int shown = 0;
  std::string title, text, tip;
  std::vector<int> values;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    auto* d = qobject_cast<QProgressDialog*>(o);
    if (d && e->type() == QEvent::Show) {
      ++shown;
      title = d->windowTitle().toStdString();
      text = d->labelText().toStdString();
      tip = d->toolTip().toStdString();
      if (auto* bar = d->findChild<QProgressBar*>())
        connect(bar, &QProgressBar::valueChanged, this, [this](int v) { values.push_back(v); });
      if (!_picture.empty()) EXPECT_TRUE(d->grab().save(QString::fromStdString(vcl::sScreenshotFile(_picture))));
      if (_cancel) d->cancel();
    }
    return false;
  }

 private:
  bool _cancel;
  std::string _picture;
};

// A container whose read takes longer than the delay shows its progress (the records walked,
// then the checksum), with the file's name, and the window goes with the read; "Abbrechen"
// stops the read: nothing is loaded, held or said. A read quicker than the delay shows none.
// (A 2 GB container took 24 s to open without a sign.)
TEST_F(ResultTest, ALongReadShowsItsProgressAndCanBeStopped) {
  std::vector<TImage> images(300);
  for (size_t i = 0; i < images.size(); ++i) {
    images[i].fTheta = float(i % 90);
    images[i].fPhi = float(i / 90) * 90;
    for (int32_t k = 0; k < 50; ++k) images[i].viPositions.push_back(k * 7);
  }
  const std::string qvr = writeContainer("long.qvr", "", images);
  auto f = makeForm(50, 3, false);
  {
    TProgressWatch watch(false);
    ASSERT_TRUE(f->bLoadFile(qvr));
    EXPECT_EQ(watch.shown, 0) << "a quick read shows no progress";
  }
  ASSERT_TRUE(f->bLoadFile(""));
  struct TDelay {
    std::chrono::milliseconds before = TGyraResultForm::vSetLoadProgressDelay(std::chrono::milliseconds(0));
    ~TDelay() { TGyraResultForm::vSetLoadProgressDelay(before); }
  } delay;
  {
    TLanguage::setEnglisch();
    TProgressWatch watch(false, "gyra_load_progress_en.png");
    ASSERT_TRUE(f->bLoadFile(qvr));
    TLanguage::setDeutsch();
    EXPECT_EQ(watch.title, "Load file");
    EXPECT_EQ(watch.text.rfind("Reading the file:\n/", 0), 0u) << watch.text;
  }
  ASSERT_TRUE(f->bLoadFile(""));
  {
    // A timer of another window due while the read shows its progress waits for its end (the
    // image-ray page's timer read records the reader had not yet indexed).
    bool loading = true, fired = false, firedWhileLoading = false;
    QTimer other;
    other.setSingleShot(true);
    other.setInterval(1);
    QObject::connect(&other, &QTimer::timeout, [&] {
      fired = true;
      firedWhileLoading = loading;
    });
    other.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    TProgressWatch watch(false, "gyra_load_progress_de.png");
    ASSERT_TRUE(f->bLoadFile(qvr));
    loading = false;
    QCoreApplication::processEvents();
    EXPECT_TRUE(fired);
    EXPECT_FALSE(firedWhileLoading);
    EXPECT_EQ(watch.shown, 1);
    EXPECT_EQ(watch.title, "Datei laden");
    // The file's name, its path whole or with its middle left out; whole in the tool tip.
    EXPECT_EQ(watch.text.rfind("Die Datei wird gelesen:\n/", 0), 0u) << watch.text;
    EXPECT_EQ(watch.text.substr(watch.text.size() - 9), "/long.qvr") << watch.text;
    EXPECT_EQ(watch.tip, qvr);
    ASSERT_FALSE(watch.values.empty());
    EXPECT_TRUE(std::is_sorted(watch.values.begin(), watch.values.end()));
    EXPECT_EQ(watch.values.back(), 100);  // the checksum's end
    EXPECT_EQ(f->pGetRayFile()->iGetNumberImages(), 300);
  }
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(qobject_cast<QProgressDialog*>(w)) << "the progress window stays after the read";
  ASSERT_TRUE(f->bLoadFile(""));
  {
    vcl::TScriptedAnswers answers;  // nothing is said
    TProgressWatch watch(true);
    EXPECT_FALSE(f->bLoadFile(qvr));
    EXPECT_EQ(watch.shown, 1);
  }
  EXPECT_STREQ(f->pcGetFilename(), "");
  EXPECT_FALSE(f->pGetRayFile()->bIsOpen());
  EXPECT_FALSE(qv::bFileInUse(qvr));
  EXPECT_FALSE(qv::hasPendingError());
}

TEST_F(ResultTest, ReadFailuresAreReportedAndLeaveNoFile) {
  auto f = makeForm(50, 3, false);
  const std::string bad = path("bad.qvr");
  std::ofstream(bad, std::ios::binary) << "no container";
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Fehler beim Lesen der Datei\r\n'" + bad + "'!");
    EXPECT_EQ(f->iReadFile(bad, true), 1);
  }
  EXPECT_STREQ(f->pcGetFilename(), "");
  EXPECT_FALSE(qv::hasPendingError());
  const std::string noLid = path("nolid.qvl");
  std::ofstream(noLid, std::ios::binary) << "[Allgemein]\r\nKunde=X\r\n";
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("enthält keine Lvk-Daten!");
    EXPECT_FALSE(f->bLoadFile(noLid));
    EXPECT_NE(answers.vsRequests().at(0).find("Warnung"), std::string::npos);
  }
  EXPECT_STREQ(f->pcGetFilename(), "");
}

// A result file whose measurement moment is none, or whose LID's flux is no finite number, is
// refused naming the file, the section and the key: the LID diagram's title made a date of
// "Uhrzeit=1e12" by undefined arithmetic, and "Lichtstrom=nan" showed every value as nan.
TEST_F(ResultTest, ANumberThatIsNoMomentOrNoFluxIsRefusedNamingItsKey) {
  auto f = makeForm(50, 3, false);
  const struct {
    const char *section, *key, *value, *why;
  } cases[] = {
      {"Allgemein", "Uhrzeit", "1e12", "muss zwischen 0 und 1 liegen"},
      {"Allgemein", "Uhrzeit", "-0.25", "muss zwischen 0 und 1 liegen"},
      {"Allgemein", "Datum", "nan", "ist keine endliche Zahl"},
      {"Allgemein", "Datum", "3e6", "muss zwischen -693593 und 2958465 liegen"},
      {"Lvk", "Lichtstrom", "1e999999", "ist keine endliche Zahl"},
      {"Lvk", "Lichtstrom", "nan", "ist keine endliche Zahl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    const std::string file = writeQvl("bad.qvl");
    QVMemIniFile ini;
    ini.vReadFromIniFile(file);
    ini.vWriteString(c.section, c.key, c.value);
    ini.vOverwriteFile(file);
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Fehler beim Lesen der Datei\r\n'" + file + "'!");
    EXPECT_FALSE(f->bLoadFile(file));
    ASSERT_EQ(answers.vsRequests().size(), 1u);
    EXPECT_NE(answers.vsRequests()[0].find(std::string("Sektion [") + c.section + "], Schlüssel " + c.key +
                                           ": der Wert '" + c.value + "' " + c.why),
              std::string::npos)
        << answers.vsRequests()[0];
  }
  // A container header the same.
  const std::string container = writeContainer("bad.qvr", "[Allgemein]\nDatum=46000\nUhrzeit=1e12\n");
  vcl::TScriptedAnswers answers;
  answers.expectMessage("Schlüssel Uhrzeit: der Wert '1e12' muss zwischen 0 und 1 liegen");
  EXPECT_EQ(f->iReadFile(container, true), 1);
}

// A damaged or missing container is reported in the screen's language alone, with the file and
// why (the reader's reasons were English on German screens, "Wrong identifier of QVR-header",
// and German on English ones, "Datei ... existiert nicht!").
TEST_F(ResultTest, ReadFailuresSpeakTheScreensLanguageAndNameFileAndReason) {
  auto f = makeForm(50, 3, false);
  std::string wrongId(40, '\0');
  wrongId.replace(0, 4, "\x78\x56\x34\x12", 4);
  struct Case {
    const char* name;
    std::string content;  // empty: the file is missing
    const char* de;
    const char* en;
  } cases[] = {
      {"id.qvr", wrongId, "Falsche Kennung des QVR-Kopfes", "Wrong identifier of QVR-header"},
      {"missing.qvr", "", "existiert nicht", "doesn't exist"},
      {"short.qvr", "QV", "unvollständig", "incomplete"},
  };
  // A data area whose bottom line is negative: said with its key and value (the message was
  // "[DataSize]:Bottom" alone).
  const std::string negative = writeContainer("negative.qvr", "[DataSize]\r\nTop=1\r\nBottom=-5\r\n", {TImage{}});
  qvtest::vInEachLanguage([&](const std::string& language) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + language);
      const std::string file = path(c.name);
      if (!c.content.empty()) std::ofstream(file, std::ios::binary) << c.content;
      vcl::TScriptedAnswers answers;
      answers.expectMessage(language == "de" ? c.de : c.en);
      EXPECT_EQ(f->iReadFile(file, true), 1);
      ASSERT_EQ(answers.vsRequests().size(), 1u);
      qvtest::vExpectMessageNamesFileInScreenLanguage(answers.vsRequests()[0], file);
    }
    vcl::TScriptedAnswers answers;
    answers.expectMessage(language == "de"
                              ? "der Wert [DataSize]:Bottom = -5 im Kopf des Containers ist negativ; Zeilen und "
                                "Spalten zählen von 0 an"
                              : "the value [DataSize]:Bottom = -5 in the container's header is negative; lines "
                                "and columns count from 0");
    EXPECT_EQ(f->iReadFile(negative, true), 1);
    ASSERT_EQ(answers.vsRequests().size(), 1u);
    qvtest::vExpectMessageNamesFileInScreenLanguage(answers.vsRequests()[0], negative);
  });
}

TEST_F(ResultTest, LampDataAnswerWritesTheSectionAndRecomputesEfficiency) {
  const std::string qvl = writeQvl("a.qvl");
  auto f = makeForm(50, 3, false);
  ASSERT_TRUE(f->bLoadFile(qvl));
  auto* edit = qobject_cast<QPushButton*>(f->pGetIniFileEditForm()->pGetControl("Lampe", "Bearbeiten"));
  ASSERT_TRUE(edit);
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TLampeNEditForm>([](TLampeNEditForm& d) {
      d.pGetPage(0)->edLichtstrom->setText("900");
      d.btClose->click();
    });
    edit->click();
  }
  EXPECT_EQ(f->pGetIniFile()->sReadString("Lampe", "Lichtstrom0", ""), "900");
  EXPECT_EQ(f->pGetIniFile()->sReadString("Lampe", "Gesamtlichtstrom", ""), "900");
  EXPECT_EQ(f->pGetIniFileEditForm()->sReadString("Lampe", "Gesamtlichtstrom", ""), "900");
  EXPECT_DOUBLE_EQ(f->pGetIniFileEditForm()->dReadFloat("Lvk", "Betriebswirkungsgrad", 0), 80);
  EXPECT_TRUE(f->bIsChanged());

  // In view mode the editor is shown but nothing is written.
  f->bSetChange(false);
  f->bSetReadOnly(true);
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TLampeNEditForm>([](TLampeNEditForm& d) {
      EXPECT_TRUE(d.deAnzahl->NoEdit());
      d.btClose->click();
    });
    edit->click();
  }
  EXPECT_FALSE(f->bIsChanged());
}

TEST_F(ResultTest, EditedLuminousFluxUpdatesTheEfficiency) {
  const std::string qvl = writeQvl("a.qvl");
  auto f = makeForm(50, 3, false);
  ASSERT_TRUE(f->bLoadFile(qvl));
  TIniFileEditForm& e = *f->pGetIniFileEditForm();
  auto* flux = qobject_cast<TDoubleEdit*>(e.pGetControl("Lvk", "Lichtstrom"));
  ASSERT_TRUE(flux);
  flux->SetValue(400);
  emit flux->editingFinished();
  EXPECT_DOUBLE_EQ(e.dReadFloat("Lvk", "Betriebswirkungsgrad", 0), 50);
  EXPECT_TRUE(f->bIsChanged());
}

// Every page that shows a value derived from a flux follows every edit of it: the efficiency
// and the four LID pages (graph and table, of the LID and of the photometer LID) after an
// edit of the LID flux, after a lamp edit that comes later, and after an edit back to the
// file's flux.
TEST_F(ResultTest, EveryFluxEditReachesTheEfficiencyAndEveryLidPage) {
  const std::string qvl = writeQvl("a.qvl");
  addPhotoLid(qvl);
  auto f = makeForm(50, 3, false, 2);
  ASSERT_TRUE(f->bLoadFile(qvl));
  TIniFileEditForm& e = *f->pGetIniFileEditForm();
  const gyra::TLidNorm* pages[] = {&f->pGetLvkGrafik()->rGetNorm(), &f->pGetLvkTabelle()->rGetNorm(),
                                   &f->pGetPhotoLvkGrafik()->rGetNorm(), &f->pGetPhotoLvkTabelle()->rGetNorm()};
  auto expectPages = [&](double lamp, double lid) {
    for (const gyra::TLidNorm* n : pages) {
      EXPECT_DOUBLE_EQ(n->dLampFlux, lamp);
      EXPECT_DOUBLE_EQ(n->dLidFlux, lid);
    }
  };
  expectPages(800, 720);
  // The LID flux typed on the general page.
  auto* flux = qobject_cast<TDoubleEdit*>(e.pGetControl("Lvk", "Lichtstrom"));
  ASSERT_TRUE(flux);
  f->show();
  qvtest::vTypeKeys(*flux, "500");
  expectPages(800, 500);
  EXPECT_DOUBLE_EQ(e.dReadFloat("Lvk", "Betriebswirkungsgrad", 0), 62.5);
  // Two lamps of 1000 and 500 lm.
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TLampeNEditForm>([](TLampeNEditForm& d) {
      qvtest::vTypeKeys(*d.deAnzahl, "2", Qt::Key_Return);
      qvtest::vTypeKeys(*d.pGetPage(0)->edLichtstrom, "1000");
      d.PageControl1->setCurrentIndex(1);
      ASSERT_EQ(d.PageControl1->currentIndex(), 1);
      qvtest::vTypeKeys(*d.pGetPage(1)->edLichtstrom, "500");
      QTest::mouseClick(d.btClose, Qt::LeftButton);
    });
    QTest::mouseClick(qobject_cast<QPushButton*>(e.pGetControl("Lampe", "Bearbeiten")), Qt::LeftButton);
  }
  expectPages(1500, 500);
  EXPECT_NEAR(e.dReadFloat("Lvk", "Betriebswirkungsgrad", 0), 100.0 / 3, 1e-6);
  // In cd/klm the graph divides by the lamps' 1500 lm, in cd it shows the LID's 500 lm.
  const Gyra::TLvkData& lid = f->rGetLvkData();
  const double top = *std::max_element(lid.rGetValues().begin(), lid.rGetValues().end());
  gyra::TLidNorm n = f->pGetLvkGrafik()->rGetNorm();
  n.bNormCdKLm = true;
  EXPECT_NEAR(gyra::dScaleMaximum(n, gyra::calcMaxima(lid, n)), top / 3, 1e-9);
  n.bNormCdKLm = false;
  EXPECT_NEAR(gyra::dScaleMaximum(n, gyra::calcMaxima(lid, n)), top * 0.5, 1e-9);
  // Back to the file's flux: the pages follow that edit too.
  qvtest::vTypeKeys(*flux, "720");
  expectPages(1500, 720);
  EXPECT_DOUBLE_EQ(e.dReadFloat("Lvk", "Betriebswirkungsgrad", 0), 48);
}

// A LID whose data section holds no values says so as it opens, and its graph says so in
// every unit instead of printing the floor of its maximum as a value. A LID with values opens
// without a word.
TEST_F(ResultTest, ALidWithoutValuesSaysSoAsItOpens) {
  const std::string full = writeQvl("full.qvl");
  std::string text = gyratest::readBytes(full);
  // The section's head stays, its keys go.
  const std::string head = "\n[Lvk/Data]\n";
  const size_t data = text.find(head);
  ASSERT_NE(data, std::string::npos);
  const size_t next = text.find("\n[", data + 1);
  text = text.substr(0, data) + head + (next == std::string::npos ? "" : text.substr(next + 1));
  const std::string empty = path("empty.qvl");
  std::ofstream(empty, std::ios::binary) << text;
  for (const bool english : {false, true}) {
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    auto f = makeForm(50, 3, false, 2);
    {
      vcl::TScriptedAnswers answers;
      ASSERT_TRUE(f->bLoadFile(full));
      answers.expectMessage(english ? "The LID of file '" + empty + "'\r\nholds no values!"
                                    : "Die Lvk der Datei '" + empty + "'\r\nenthält keine Werte!");
      ASSERT_TRUE(f->bLoadFile(empty));
      EXPECT_EQ(answers.vsRequests().at(0).rfind(english ? "message: Warning: " : "message: Warnung: ", 0), 0u);
    }
    const Gyra::TLvkData& lid = f->rGetLvkData();
    gyra::TLidNorm n = f->pGetLvkGrafik()->rGetNorm();
    for (int unit = 0; unit < 3; ++unit) {
      n.bNormCdKLm = unit == 0;
      n.bNormCamFlux = unit == 2;
      EXPECT_EQ(gyra::sMaximumLine(n, gyra::calcMaxima(lid, n)),
                english ? "The LID holds no values" : "Die Lvk enthält keine Werte");
    }
    f->show();
    f->PageControl1->setCurrentWidget(f->tsGrafik);
    f->pGetLvkGrafik()->FormPaint();
    EXPECT_TRUE(f->pGetLvkGrafik()->rGetRingLabelBoxes().empty()) << "no scale of a floor";
    f->pGetLvkGrafik()->rGetPicture().save(
        QString::fromStdString(vcl::sScreenshotFile("result_lid_no_values_" + std::string(english ? "en" : "de") + ".png")));
  }
  TLanguage::setDeutsch();
}

// "Bezugslichtstrom" (expert level) shows the reference flux where the LID writer puts it, in
// "Lvk/Data"; a save without edits writes nothing of it into "Lvk".
TEST_F(ResultTest, TheReferenceFluxIsReadFromTheLidsDataSection) {
  const std::string qvl = writeQvl("a.qvl");
  QVMemIniFile file;
  file.vReadFromIniFile(qvl);
  ASSERT_EQ(file.sReadString("Lvk/Data", "Basis", ""), "1000");
  ASSERT_FALSE(file.bValueExists("Lvk", "Basis"));
  auto f = makeForm(50, 3, false, 2);
  ASSERT_TRUE(f->bLoadFile(qvl));
  TIniFileEditForm& e = *f->pGetIniFileEditForm();
  ASSERT_NE(e.pGetControl("Lvk", "Basis"), nullptr);
  EXPECT_EQ(e.sReadString("Lvk", "Basis", ""), "1000");
  auto* shown = qobject_cast<QLabel*>(e.pGetControl("Lvk", "Basis"));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->text().toStdString(), "1000");
  EXPECT_FALSE(f->bIsChanged());
  const std::string saved = path("saved.qvl");
  ASSERT_TRUE(f->bSaveFile(saved));
  QVMemIniFile back;
  back.vReadFromIniFile(saved);
  EXPECT_FALSE(back.bValueExists("Lvk", "Basis"));
  EXPECT_EQ(back.sReadString("Lvk/Data", "Basis", ""), "1000");
}

TEST_F(ResultTest, DeletingSelectedEntriesRemovesThemFromHeaderAndTemplate) {
  const std::string qvl = writeQvl("a.qvl");
  auto f = makeForm(50, 3, false);
  ASSERT_TRUE(f->bLoadFile(qvl));
  TIniFileEditForm& e = *f->pGetIniFileEditForm();
  EXPECT_FALSE(f->btAllgemeinDelete->isEnabled());
  QTreeWidget* tree = e.pGetTree();
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* s = tree->topLevelItem(i);
    if (s->data(0, Qt::UserRole).toString() == "Allgemein")
      for (int k = 0; k < s->childCount(); ++k)
        if (s->child(k)->data(0, Qt::UserRole).toString() == "Kunde") s->child(k)->setSelected(true);
    if (s->data(0, Qt::UserRole).toString() == "Extra") s->setSelected(true);
  }
  EXPECT_TRUE(f->btAllgemeinDelete->isEnabled());
  f->btAllgemeinDelete->click();
  EXPECT_FALSE(f->pGetIniFile()->bValueExists("Allgemein", "Kunde"));
  EXPECT_FALSE(e.bEntryExists("Allgemein", "Kunde"));
  EXPECT_FALSE(f->pGetTemplateIniFile()->bValueExists("Allgemein", "Kunde"));
  EXPECT_FALSE(f->pGetIniFile()->bSectionExists("Extra"));
  EXPECT_FALSE(e.bSectionExists("Extra"));
  EXPECT_FALSE(f->btAllgemeinDelete->isEnabled());
  EXPECT_TRUE(f->bIsChanged());
}

// A container without geometry data: the text says so twice and the flag stays untouched.
TEST_F(ResultTest, ContainerWithoutGeometryKeepsTheSaveFlag) {
  const std::string qvr = writeContainer("m.qvr");
  auto f = makeForm(50, 3, false);
  ASSERT_TRUE(f->bLoadFile(qvr));
  QVMemIniFile& h = *f->pGetIniFile();
  f->vDeleteSection("GeometryParam/RayTracer");
  f->vDeleteSection("GeometryParam/RayTracer/Param");
  f->vDeleteSection("TransformRaysParam");
  f->pGetIniFileEditForm()->vSetControlState("GeometryParam", "SpeichernFlag", 5);
  ASSERT_EQ(f->iUpdateViews(true), 0);
  EXPECT_EQ(f->pGetIniFileEditForm()->sReadString("GeometryParam", "Info", ""),
            "Zielgeometrie:\r\nkeine Angabe\r\nZielkoordinatensystem:\r\nkeine Angabe");
  EXPECT_EQ(f->pGetIniFileEditForm()->iGetControlState("GeometryParam", "SpeichernFlag"), 5);
  EXPECT_TRUE(h.bSectionExists("Lvk"));
}

}  // namespace

namespace {

// "Uebernehmen" takes the program's conversion settings into a container, in edit mode only.
TEST_F(ResultTest, ApplyGeometryTakesTheCurrentSettingsInEditMode) {
  getGyraGlobalConfig().CommonWriteFloat("BasisGenerator/TransformRaysParam", "Tx", 7.0);
  const std::string qvr = writeContainer("m.qvr");
  auto f = makeForm(50, 3, true);
  ASSERT_TRUE(f->bLoadFile(qvr));
  auto* apply = qobject_cast<QPushButton*>(f->pGetIniFileEditForm()->pGetControl("GeometryParam", "Uebernehmen"));
  ASSERT_TRUE(apply);
  apply->click();  // view mode: no answer
  EXPECT_EQ(f->pGetIniFile()->dReadFloat("TransformRaysParam", "Tx", 0), 1);
  EXPECT_FALSE(f->bIsChanged());
  f->bSetReadOnly(false);
  apply->click();
  EXPECT_EQ(f->pGetIniFile()->dReadFloat("TransformRaysParam", "Tx", 0), 7);
#ifdef GYRA_TRACER
  EXPECT_EQ(f->pGetIniFile()->sReadString("GeometryParam/RayTracer", "Id", ""), "QVTestCuboid");
#endif
  EXPECT_EQ(f->pGetIniFileEditForm()->iGetControlState("GeometryParam", "SpeichernFlag"), 1);
  EXPECT_TRUE(f->bIsChanged());  // the geometry changed and is kept on saving
  f->pGetIniFileEditForm()->vSetControlState("GeometryParam", "SpeichernFlag", 0);
  EXPECT_FALSE(f->bIsChanged());  // a geometry that is not saved changes nothing
}

}  // namespace

namespace {

TEST_F(ResultTest, EnglishCaptions) {
  TLanguage::setEnglisch();
  auto f = makeForm(19);
  EXPECT_EQ(f->windowTitle().toStdString(), "Measurement results");
  EXPECT_EQ(f->PageControl1->tabText(0).toStdString(), "Details of measurement");
  EXPECT_EQ(f->btOk->text().toStdString(), "Close");
  EXPECT_EQ(f->btSpeichern->text().toStdString(), "Save as...");
  EXPECT_EQ(f->pGetLampeNEditForm()->windowTitle().toStdString(), "Test lamp(s)");
  EXPECT_EQ(f->OpenDialog1.Filter, "Quorvan LID file *.qvl|*.qvl|Quorvan Ray file *.qvr|*.qvr");
  f->iSetButtons(51);
  EXPECT_EQ(f->btOk->text().toStdString(), "Ok");
  TLanguage::setDeutsch();
}

}  // namespace
