// The open dialog with preview, driven as a user would: selections, the check box, the
// popup menus, the timer's hand-over, and Execute through the answer seam.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "PreviewTestData.h"
#include "FormCheck.h"
#include "TInfoOpen.h"
#include "TLanguage.h"
#include "TPlane.h"
#include "TScriptedAnswers.h"
#include "VclAnswers.h"
#include "TestEnvironment.h"
#include "TestScreens.h"

namespace {

using previewtest::countNear;

std::string file(const std::string& name) { return (qvtest::testDir() / name).string(); }


bool isBlank(const QImage& img) {
  const QRgb first = img.pixel(0, 0);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) != first) return false;
  return true;
}

// Waits for the preview thread and lets the timer's callback draw.
void settle(TInfoOpen& d) {
  ASSERT_TRUE(d.rGetGenerator().bWaitIdle(5000));
  d.TimerCallback();
}

QStringList menuTexts(TInfoOpen& d) {
  QStringList texts;
  for (QAction* a : d.pGetPopupMenu()->actions()) texts << a->text();
  return texts;
}

// Title and check box speak the screen's language (the title was English on German screens).
TEST(InfoOpen, LayoutWidensTheDialogByThePreviewStrip) {
  vcl::vEnsureTestApplication();
  QFileDialog plain;
  plain.setOption(QFileDialog::DontUseNativeDialog);
  qvtest::vInEachLanguage([&](const std::string& language) {
    TInfoOpen d;
    QFileDialog* dialog = d.pGetDialog();
    EXPECT_EQ(d.Title, language == "de" ? "Erweiterter Öffnen-Dialog" : "Extended Open Dialog");
    EXPECT_EQ(dialog->width(), plain.size().expandedTo(plain.sizeHint()).width() + TInfoOpen::kExtraWidth);
    EXPECT_EQ(d.pGetPreviewPanel()->size(), QSize(114, 114));
    EXPECT_EQ(d.pGetCheckBox()->text().toStdString(), language == "de" ? "Vorschau" : "Preview");
    EXPECT_TRUE(d.pGetCheckBox()->isChecked());
    EXPECT_TRUE(dialog->isAncestorOf(d.pGetPreviewPanel()));
    EXPECT_TRUE(isBlank(d.rGetPreview()));
  });
}

// The strip widens the dialog; on a screen too narrow for that the dialog is no wider than the
// screen and lies wholly on it, shown over the program's window as the open command shows it.
TEST(InfoOpen, TheWidenedDialogStaysWhollyOnASmallScreen) {
  if (!qvtest::bUseTestScreens({QRect(0, 0, 640, 480)})) GTEST_SKIP() << "the test application stands on other screens";
  vcl::vEnsureTestApplication();
  QWidget program;
  program.resize(500, 300);
  program.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&program));
  TInfoOpen d(&program);
  QFileDialog* dialog = d.pGetDialog();
  const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  const QRect frame = dialog->frameGeometry();
  EXPECT_TRUE(room.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
  EXPECT_LT(dialog->width(), QFileDialog().sizeHint().width() + TInfoOpen::kExtraWidth) << "shrunk to the screen";
  EXPECT_TRUE(d.pGetPreviewPanel()->isVisible());
  dialog->hide();
}

TEST(InfoOpen, PreviewsLidsPlanesAndDirectPictures) {
  vcl::vEnsureTestApplication();
  const std::string lid = file("lamp.qvl");
  previewtest::writeSidedLid(lid);
  const std::string plane = file("grey.pf");
  {
    Rastr::TFloatPicture p(50, 100);
    for (int l = 0; l < 50; ++l)
      for (int c = 0; c < 100; ++c) p[l][c] = float(1 + c * c);
    p.writeFile(plane.c_str(), true);
  }
  const std::string bmp = file("red.bmp");
  QImage red(60, 20, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString(bmp)));

  TInfoOpen d;
  d.pGetDialog();
  d.DoSelectionChange(QString::fromStdString(lid));
  settle(d);
  EXPECT_GT(countNear(d.rGetPreview(), Qt::red), 0);
  EXPECT_EQ(menuTexts(d), QStringList{"Kopieren"});
  d.rGetPreview().save(QString::fromStdString(vcl::sScreenshotFile("open_dialog_preview.png")));

  d.DoSelectionChange(QString::fromStdString(plane));
  EXPECT_TRUE(isBlank(d.rGetPreview()));  // emptied at once
  settle(d);
  EXPECT_EQ(menuTexts(d), (QStringList{"Lin", "Log2", "Log3"}));
  const QImage log3 = d.rGetPreview();
  // "Lin" redraws the current preview at once, darker in the low values.
  d.pGetPopupMenu()->actions()[0]->trigger();
  const QImage lin = d.rGetPreview();
  EXPECT_NE(lin, log3);
  EXPECT_TRUE(d.pGetPopupMenu()->actions()[0]->isChecked());

  d.DoSelectionChange(QString::fromStdString(bmp));
  settle(d);
  EXPECT_GT(countNear(d.rGetPreview(), Qt::red), 100);
  EXPECT_TRUE(d.pGetPopupMenu()->actions().isEmpty());
}

TEST(InfoOpen, FoldersFilesWithoutExtensionAndTheCheckBox) {
  vcl::vEnsureTestApplication();
  const std::string lid = file("lamp.qvl");
  previewtest::writeSidedLid(lid);
  std::ofstream(file("noext")) << "x";
  TInfoOpen d;
  d.pGetDialog();
  d.DoSelectionChange(QString::fromStdString(qvtest::testDir().string()));
  d.DoSelectionChange(QString::fromStdString(file("noext")));
  d.DoSelectionChange(QString::fromStdString(file("dot.")));
  ASSERT_TRUE(d.rGetGenerator().bWaitIdle(5000));
  EXPECT_EQ(d.rGetGenerator().iBuildsStarted(), 0);

  d.DoSelectionChange(QString::fromStdString(lid));
  settle(d);
  ASSERT_FALSE(isBlank(d.rGetPreview()));
  d.pGetCheckBox()->click();  // off: empty at once
  EXPECT_TRUE(isBlank(d.rGetPreview()));
  settle(d);
  EXPECT_TRUE(isBlank(d.rGetPreview()));
  d.pGetCheckBox()->click();  // on: the current file again
  settle(d);
  EXPECT_GT(countNear(d.rGetPreview(), Qt::red), 0);
}

// The preview is of the file chosen now, or empty: a folder chosen after a file, a name typed
// that names no file and each new opening of the dialog take the earlier file's preview away
// (it stayed); a typed name of a file shows that file's.
TEST(InfoOpen, ThePreviewGoesWithTheFileItWasOf) {
  vcl::vEnsureTestApplication();
  const std::string lid = file("lamp.qvl");
  previewtest::writeSidedLid(lid);
  std::filesystem::create_directories(file("Ordner"));
  vcl::TQtAnswers qt;
  vcl::TAnswersGuard guard(&qt);
  TInfoOpen d;
  d.InitialDir = qvtest::testDir().string();
  bool seen = false;
  // The checks run in the shown dialog, which is closed whatever they find.
  const auto inDialog = [&](const std::function<void()>& check) {
    QTimer::singleShot(0, [&, check] {
      seen = true;
      check();
      d.pGetDialog()->reject();
    });
  };
  inDialog([&] {
    QFileDialog* dialog = d.pGetDialog();
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    d.DoSelectionChange(QString::fromStdString(lid));
    settle(d);
    ASSERT_FALSE(isBlank(d.rGetPreview()));
    d.DoSelectionChange(QString::fromStdString(file("Ordner")));
    EXPECT_TRUE(isBlank(d.rGetPreview()));
    settle(d);
    EXPECT_TRUE(isBlank(d.rGetPreview()));
    // Typed key by key: the file's own preview, then none for a name of no file.
    name->setFocus();
    QTest::keyClicks(name, "lamp.qvl");
    settle(d);
    EXPECT_GT(countNear(d.rGetPreview(), Qt::red), 0);
    QTest::keyClick(name, Qt::Key_Backspace);
    QTest::keyClicks(name, "x");
    EXPECT_TRUE(isBlank(d.rGetPreview()));
    settle(d);
    EXPECT_TRUE(isBlank(d.rGetPreview()));
    d.DoSelectionChange(QString::fromStdString(lid));
    settle(d);
    EXPECT_FALSE(isBlank(d.rGetPreview()));
  });
  EXPECT_FALSE(d.Execute());
  ASSERT_TRUE(seen);
  // Opened again: empty until a file is chosen.
  ASSERT_FALSE(isBlank(d.rGetPreview()));
  seen = false;
  inDialog([&] {
    EXPECT_TRUE(isBlank(d.rGetPreview()));
    settle(d);
    EXPECT_TRUE(isBlank(d.rGetPreview()));
  });
  EXPECT_FALSE(d.Execute());
  EXPECT_TRUE(seen);
}

// Opened again after a file was chosen, the dialog shows that file selected and named, and
// its preview with it (the preview stayed empty: the selection Qt kept raised no change).
TEST(InfoOpen, OpenedAgainItShowsThePreviewOfTheFileItShowsChosen) {
  vcl::vEnsureTestApplication();
  const std::string lid = file("lamp.qvl");
  previewtest::writeSidedLid(lid);
  std::ofstream(file("other.qvl")) << "[Allgemein]\n";
  vcl::TQtAnswers qt;
  vcl::TAnswersGuard guard(&qt);
  TInfoOpen d;
  d.InitialDir = qvtest::testDir().string();
  d.Options = vcl::ofFileMustExist;
  const auto nameField = [&] { return d.pGetDialog()->findChild<QLineEdit*>("fileNameEdit"); };
  // The user types the name and opens it.
  QTimer::singleShot(0, [&] {
    QLineEdit* name = nameField();
    ASSERT_NE(name, nullptr);
    name->setFocus();
    QTest::keyClicks(name, "lamp.qvl");
    settle(d);
    EXPECT_GT(countNear(d.rGetPreview(), Qt::red), 0);
    QMetaObject::invokeMethod(d.pGetDialog(), "accept");
  });
  ASSERT_TRUE(d.Execute());
  ASSERT_EQ(d.FileName, lid);
  bool seen = false;
  QTimer::singleShot(0, [&] {
    seen = true;
    EXPECT_EQ(nameField()->text().toStdString(), "lamp.qvl");
    const QStringList chosen = d.pGetDialog()->selectedFiles();
    EXPECT_TRUE(chosen.size() == 1 && chosen.front().toStdString() == lid);
    settle(d);
    EXPECT_GT(countNear(d.rGetPreview(), Qt::red), 0) << "the preview of the file shown chosen";
    qvtest::vWritePicture(*d.pGetDialog(), "infoopen_opened_again");
    d.pGetDialog()->reject();
  });
  EXPECT_FALSE(d.Execute());
  EXPECT_TRUE(seen);
}

TEST(InfoOpen, ExecuteGoesThroughTheAnswerSeam) {
  vcl::vEnsureTestApplication();
  TLanguage::setDeutsch();
  TInfoOpen d;
  d.Filter = "Bilddateien|*.bmp;*.jpg|Alle|*.*";
  d.FilterIndex = 2;
  vcl::TScriptedAnswers answers;
  answers.expectOpenFile("/data/x.jpg", 1).expectFileDialogCancel(vcl::EFileDialogKind::Open);
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(d.FileName, "/data/x.jpg");
  EXPECT_EQ(d.FilterIndex, 1);
  EXPECT_EQ(answers.rLastFileRequest().sTitle, "Erweiterter Öffnen-Dialog");
  EXPECT_FALSE(d.Execute());
}

// The dialog as Qt shows it: a completion list left open while the user accepts goes with the
// dialog (the dialog is only hidden for the next use, the list would stay over the program).
TEST(InfoOpen, ACompletionListLeftOpenClosesWithTheDialog) {
  vcl::vEnsureTestApplication();
  const std::string lamp = file("lamp.qvl");
  std::ofstream(lamp) << "[Allgemein]\n";
  std::ofstream(file("lamp2.qvl")) << "[Allgemein]\n";
  vcl::TQtAnswers qt;
  vcl::TAnswersGuard guard(&qt);
  TInfoOpen d;
  d.InitialDir = qvtest::testDir().string();
  d.Options = vcl::ofFileMustExist;
  QWidget* popup = nullptr;
  QTimer::singleShot(0, [&] {
    QFileDialog* dialog = d.pGetDialog();
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(edit->completer(), nullptr);
    edit->setText(QString::fromStdString(lamp));
    popup = edit->completer()->popup();
    popup->show();  // as typing shows it
    QMetaObject::invokeMethod(dialog, "accept");  // as Open does
  });
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(d.FileName, lamp);
  ASSERT_NE(popup, nullptr);
  EXPECT_FALSE(popup->isVisible());
}

// Several names typed in quotes, as a user types them into the add dialog: every one that names
// a file is taken, in the order typed, also one the filter hides (two of four were added, the
// others dropped without a word); names of no file are named and the dialog stays open.
TEST(InfoOpen, EveryNameTypedInQuotesIsTakenOrNamedAsNotFound) {
  vcl::vEnsureTestApplication();
  TLanguage::setDeutsch();
  for (const char* name : {"a.txt", "b.txt", "c.dat"}) std::ofstream(file(name)) << name;
  std::filesystem::create_directory(qvtest::testDir() / "folder.txt");
  struct TRecording : vcl::TQtAnswers {
    std::vector<std::string> messages;
    int iMessageBox(const vcl::TMessageRequest& request) override {
      messages.push_back(request.sText);
      return vcl::IDOK;
    }
  } qt;
  vcl::TAnswersGuard guard(&qt);
  TInfoOpen d;
  d.Filter = "Text|*.txt";
  d.InitialDir = qvtest::testDir().string();
  d.Options = vcl::ofFileMustExist | vcl::ofAllowMultiSelect;
  bool stayedOpen = false;
  QTimer::singleShot(0, [&] {
    QFileDialog* dialog = d.pGetDialog();
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    // Typed key by key into the field, which has the focus (the list's selection rewrites the
    // field only while it has none).
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    edit->setFocus(Qt::OtherFocusReason);
    const auto type = [&](const QString& text) {
      edit->selectAll();
      QTest::keyClick(edit, Qt::Key_Delete);
      QTest::keyClicks(edit, text);
      ASSERT_EQ(edit->text(), text);
    };
    type("\"a.txt\" \"c.dat\" \"missing.txt\" \"b.txt\" \"folder.txt\"");
    QMetaObject::invokeMethod(dialog, "accept");  // as Open does
    stayedOpen = dialog->isVisible();
    type("\"a.txt\" \"c.dat\" \"" + QString::fromStdString(file("b.txt")) + "\"");
    QMetaObject::invokeMethod(dialog, "accept");
  });
  ASSERT_TRUE(d.Execute());
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(qt.messages.size(), 1u);
  EXPECT_EQ(qt.messages[0], "Diese Dateien gibt es nicht; nichts wurde gewählt:\n'missing.txt'\n'folder.txt'");
  EXPECT_EQ(d.Files, (std::vector<std::string>{file("a.txt"), file("c.dat"), file("b.txt")}));
  EXPECT_EQ(d.FileName, file("a.txt"));
}

TEST(InfoOpen, TypedNamesAreTheTextsBetweenPairsOfQuotes) {
  using Names = std::vector<std::string>;
  const std::pair<std::string, Names> cases[] = {
      {"", {}},
      {"a.txt", {}},
      {"\"a.txt\"", {"a.txt"}},
      {"\"a b.txt\" \"c.txt\"", {"a b.txt", "c.txt"}},
      {"\"a.txt\"\"b.txt\"", {"a.txt", "b.txt"}},
      {"\"\" \"b.txt\" \"open", {"b.txt"}},
  };
  for (const auto& [text, names] : cases) EXPECT_EQ(TInfoOpen::vsTypedNames(text), names) << text;
}

}  // namespace
