#include <sys/stat.h>

#include <QTest>
#include <QTextCursor>
#include <fstream>

#include "ItemsFixture.h"
#include "QvTestSupport.h"
#include "SpecialFiles.h"
#include "TDataItemBinaryForm.h"
#include "TDataItemStandInForm.h"
#include "TDataItemTextForm.h"
#include "TLanguage.h"
#include "TestEnvironment.h"
#include "qvutils_filework.h"

namespace {

// Asks for the size with a null buffer, then fetches exactly that many bytes. An empty item needs
// no second call.
std::string getData(TDataItemControl& v) {
  uint32_t n = 0;
  v.vGetData(nullptr, 0, &n);
  std::string s(n, '\0');
  if (n) v.vGetData(s.data(), n, nullptr);
  return s;
}

// Types text key by key, also characters beyond Latin-1; "\n" is the Return key.
void typeKeys(QWidget* w, const char* utf8) {
  // Goes through UTF-16 units, so a character beyond U+FFFF would arrive as two separate key
  // events; the texts typed here stay below that.
  for (QChar ch : QString::fromUtf8(utf8)) {
    if (ch == QLatin1Char('\n')) QTest::keyClick(w, Qt::Key_Return);
    else QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
  }
}

// The temporary stream is closed at the end of the statement, so the bytes are on disk when the
// function returns. A failure to open the file is not reported here.
void writeFile(const std::string& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// A file that cannot be opened reads as an empty string, so a comparison with "" would not notice
// that it is missing.
std::string readFile(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ItemViewBase, SettingsTwoCallsAndReadOnlyModified) {
  vcl::vEnsureTestApplication();
  TDataItemTextForm v(nullptr, false);
  int notified = 0;
  v.vSetChangeCallback([&](void*) { ++notified; });
  const std::string settings = "[View]\r\nZoom=2\r\n";
  // Only settings are given; a null name must become an empty one, and filling the view must not
  // call the change callback.
  v.vSetData(nullptr, nullptr, nullptr, 0, settings.data(), uint32_t(settings.size()));
  EXPECT_EQ(v.rName(), "");
  EXPECT_FALSE(v.bIsModified());
  EXPECT_EQ(notified, 0);
  uint32_t n = 0;
  v.vGetIni(nullptr, 0, &n);
  ASSERT_GT(n, 0u);
  std::string out(n, '\0');
  // A buffer one byte too short must raise an error instead of receiving cut-off settings.
  qvtest::expectError([&] { v.vGetIni(out.data(), n - 1, nullptr); }, 0x5100000, "");
  v.vGetIni(out.data(), n, nullptr);
  EXPECT_NE(out.find("Zoom=2"), std::string::npos);
  v.vSetModified(true);
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(v.bIsModified());
  // The modified mark was set just before, yet a read-only view must report no change.
  v.bSetReadOnly(true);
  EXPECT_FALSE(v.bIsModified());
}

TEST(TextView, ShowsEditsAndKeepsTheBytesOfAnUneditedText) {
  vcl::vEnsureTestApplication();
  TLanguage::setDeutsch();
  TDataItemTextForm v(nullptr, false);
  int notified = 0;
  v.vSetChangeCallback([&](void*) { ++notified; });
  // The explicit length keeps the zero byte and what follows: the memo shows the 3 characters
  // before it, while the item still returns all 10 bytes.
  const std::string bytes("a\nb\0hidden", 10);
  v.vSetData("Messung", ".txt", bytes.data(), uint32_t(bytes.size()), nullptr, 0);
  EXPECT_EQ(v.Memo1->toPlainText().toStdString(), "a\nb");
  EXPECT_FALSE(v.bIsModified());
  EXPECT_EQ(getData(v), bytes);
  uint32_t n = 0;
  v.vGetData(nullptr, 0, &n);
  char small[2];
  qvtest::expectError([&] { v.vGetData(small, 2, nullptr); }, 0x5100000, "");
  // Edited, the text is the memo's up to the zero byte, with the item's line ends.
  v.Memo1->setPlainText("neu\nzwei");
  EXPECT_TRUE(v.bIsModified());
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(getData(v), "neu\nzwei");
  // A null pointer with length 0 is a valid empty item, and it also replaces the edited text
  // before it.
  v.vSetData("Leer", ".txt", nullptr, 0, nullptr, 0);
  EXPECT_EQ(getData(v), "");
  // Read-only blocks loading, which would replace the content, but not saving to a file, which
  // leaves the item alone.
  v.bSetReadOnly(true);
  EXPECT_TRUE(v.Memo1->isReadOnly());
  EXPECT_FALSE(v.miLoadFile->isEnabled());
  EXPECT_TRUE(v.miSaveFile->isEnabled());
}

// An edited text keeps the item's encoding and line ends, and its last line end or the lack
// of one; "Text speichern unter ..." writes the same bytes as the item gets.
TEST(TextView, EditsKeepTheEncodingAndLineEndsOfTheItem) {
  vcl::vEnsureTestApplication();
  TLanguage::setDeutsch();
  // Two cases are not plain appends. With two CR LF and one CR, an edit writes the more frequent
  // CR LF everywhere. U+0141 does not exist in Windows-1252, so D6 6C becomes UTF-8 behind a mark:
  // EF BB BF C3 96 6C C5 81.
  const struct Case {
    const char* what;
    // Literals are split where a hex digit follows an escape, because \xDF directly before "e"
    // would be read as one longer escape.
    std::string bytes;
    const char* typed;  // at the end; "" leaves the text unedited
    std::string expected;
  } cases[] = {
      {"Windows-1252", "Gr\xFC\xDF" "e \xD6l", "!", "Gr\xFC\xDF" "e \xD6l!"},
      {"Windows-1252 with a last line end", "Gr\xFC\xDF" "e\r\n\xD6l\r\n", "x", "Gr\xFC\xDF" "e\r\n\xD6l\r\nx"},
      {"CRLF unedited", "UPPER\r\nNEU\r\n", "", "UPPER\r\nNEU\r\n"},
      {"CRLF without a last line end", "a\r\nb", "c", "a\r\nbc"},
      {"LF", "a\nb\n", "c", "a\nb\nc"},
      {"CR alone", "alpha\rbeta\r", "c", "alpha\rbeta\rc"},
      {"CR alone without a last line end", "alpha\rbeta", "\ngamma", "alpha\rbeta\rgamma"},
      {"mostly CR LF with one CR", "a\r\nb\rc\r\n", "d", "a\r\nb\r\nc\r\nd"},
      {"UTF-8 without a mark", "Gr\xC3\xBC\xC3\x9F" "e\n", "!", "Gr\xC3\xBC\xC3\x9F" "e\n!"},
      {"UTF-8 behind the mark", "\xEF\xBB\xBFL\xC3\xB3" "d\xC5\xBA\r\n", "!", "\xEF\xBB\xBFL\xC3\xB3" "d\xC5\xBA\r\n!"},
      {"Windows-1252 that no longer holds the text", "\xD6l", "\xC5\x81", "\xEF\xBB\xBF\xC3\x96l\xC5\x81"},
      {"a non-breaking space", "a\xA0" "b", "c", "a\xA0" "bc"},
  };
  const std::string dir = qvtest::testDir().string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh view for each case, so that no modified mark or encoding carries over from the one
    // before.
    TDataItemTextForm v(nullptr, false);
    v.vSetData("Notiz", ".txt", c.bytes.data(), uint32_t(c.bytes.size()), nullptr, 0);
    v.Memo1->setFocus();
    // Without this the keys would go in at the start of the text instead of after its last line
    // end.
    v.Memo1->moveCursor(QTextCursor::End);
    typeKeys(v.Memo1, c.typed);
    EXPECT_EQ(v.bIsModified(), *c.typed != 0);
    EXPECT_EQ(getData(v), c.expected);
    {
      vcl::TScriptedAnswers answers;
      answers.expectSaveFile(dir + "/export.txt");
      v.miSaveFileClick();
    }
    EXPECT_EQ(readFile(dir + "/export.txt"), c.expected);
  }
}

TEST(TextView, LoadAndSaveFiles) {
  vcl::vEnsureTestApplication();
  TDataItemTextForm v(nullptr, false);
  v.vSetData("Messung", ".txt", "x", 1, nullptr, 0);
  const std::string dir = qvtest::testDir().string();
  writeFile(dir + "/LOG.TXT", "eins\r\nzwei");
  writeFile(dir + "/noext", "x");
  {
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(dir + "/LOG.TXT");
    v.miLoadFileClick();
    EXPECT_EQ(answers.rLastFileRequest().iFilterIndex, 1);
  }
  // The file name is split into name and extension with its upper case kept; the save dialog below
  // proposes both joined again as "LOG.TXT".
  EXPECT_EQ(v.rName(), "LOG");
  EXPECT_EQ(v.rExtension(), ".TXT");
  EXPECT_TRUE(v.bIsModified());
  // The item takes the file's bytes as they are.
  EXPECT_EQ(getData(v), "eins\r\nzwei");
  {
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(dir + "/noext").expectMessage("Falscher Dateityp");
    v.miLoadFileClick();
  }
  // The refused file must leave the item loaded before it in place.
  EXPECT_EQ(v.rName(), "LOG");
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(dir + "/out.txt");
    v.miSaveFileClick();
    EXPECT_EQ(answers.rLastFileRequest().sFileName, "LOG.TXT");
  }
  EXPECT_EQ(readFile(dir + "/out.txt"), "eins\r\nzwei");
}

TEST(BinaryView, KeepsBytesShowsSizeAndLoadsWithinTheLimit) {
  vcl::vEnsureTestApplication();
  TDataItemBinaryForm v(nullptr, false);
  const std::string bytes(2048, '\x07');
  v.vSetData("Daten", ".bin", bytes.data(), uint32_t(bytes.size()), nullptr, 0);
  EXPECT_EQ(getData(v), bytes);
  // 2048 bytes divided by 1024 give 2.00, shown with a decimal comma.
  EXPECT_EQ(v.labelFileSizeValue->text().toStdString(), "2,00 kB");  // a German screen
  EXPECT_EQ(v.labelFileExtValue->text().toStdString(), "bin");
  const std::string dir = qvtest::testDir().string();
  const std::string big = dir + "/big.dat";
  // The limit is 30,000,000 bytes inclusive. The refused size comes first, so the name must still
  // be "Daten" when it is checked.
  for (auto [size, ok] : {std::pair<off_t, bool>{30000001, false}, {30000000, true}}) {
    { std::ofstream(big, std::ios::binary | std::ios::trunc); }
    // Extends the empty file to the wanted size without writing 30 MB of data.
    ASSERT_EQ(::truncate(big.c_str(), size), 0);
    if (ok) {
      v.vLoadFile(big);
      EXPECT_EQ(v.rName(), "big");
    } else {
      qvtest::expectError([&] { v.vLoadFile(big); }, 0x5100000, "Datei zu groß (>30MB)");
      EXPECT_EQ(v.rName(), "Daten");
    }
  }
  qvtest::expectError([&] { v.vLoadFile(dir + "/missing"); }, 0x3200000, "Die Datei '" + dir + "/missing' kann nicht geöffnet werden");
}

// A file to load into a text or binary item that leads to no regular file is refused at
// once naming it (a FIFO held the window for ever; a link to /dev/zero passed as an empty
// file), and the item stays as it was.
TEST(ItemViews, LoadingRefusesNamesThatLeadToNoRegularFile) {
  vcl::vEnsureTestApplication();
  TLanguage::setEnglisch();
  TDataItemTextForm text(nullptr, false);
  TDataItemBinaryForm binary(nullptr, false);
  for (TDataItemControl* v : {static_cast<TDataItemControl*>(&text), static_cast<TDataItemControl*>(&binary)})
    v->vSetData("Alt", ".txt", "alt", 3, nullptr, 0);
  // Taken before the first refusal, as the baseline for each kind of special file.
  const std::string textBefore = getData(text);
  for (const auto& k : qvtest::specialKinds()) {
    const std::string p = (qvtest::testDir() / (std::string(k.word) + ".txt")).string();
    SCOPED_TRACE(p);
    qvtest::makeSpecialFile(k.kind, p);
    const std::string why = "'" + p + "' is not a regular file (" + k.word + ")";
    qvtest::expectError([&] { text.vLoadFile(p); }, 0x3200000, why);
    qvtest::expectError([&] { binary.vLoadFile(p); }, 0x3200000, why);
    EXPECT_EQ(text.rName(), "Alt");
    EXPECT_EQ(binary.rName(), "Alt");
    EXPECT_EQ(getData(text), textBefore);
    EXPECT_EQ(getData(binary), "alt");
  }
  // The language is global, so German is set again for the tests that follow.
  TLanguage::setDeutsch();
}

TEST(BinaryView, OpensAPrivateCopyAndAsksForRunnableTypes) {
  vcl::vEnsureTestApplication();
  TLanguage::setDeutsch();
  char tmp[kFileWorkMaxPath];
  ASSERT_EQ(ulFileWork_GetTempPathA(tmp, sizeof tmp), 0u);
  TDataItemBinaryForm v(nullptr, true);
  v.vSetData("../../evil", ".sh", "#!/bin/sh\n", 10, nullptr, 0);
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("'.SH' wird als potenziell gefährlich", vcl::IDNO);
    v.btViewFileClick();
  }
  // Answering No must leave no temporary copy behind.
  EXPECT_TRUE(v.sTempFile().empty());
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("gefährlich", vcl::IDYES).expectOpenDocument(tmp);
    v.btViewFileClick();
  }
  const std::string copy = v.sTempFile();
  ASSERT_EQ(copy.rfind(tmp, 0), 0u);
  // The search starts behind the folder's own path, so a slash from the item name "../../evil"
  // would be found here.
  EXPECT_EQ(copy.find('/', std::string(tmp).size()), std::string::npos);  // one component inside the folder
  struct stat st {};
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  // Only the owner may read and write the copy, and no execute bit is set even for a script.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(readFile(copy), "#!/bin/sh\n");
  // A harmless type opens without a question, replacing the previous copy.
  v.vSetData("Bericht", ".pdf", "%PDF", 4, nullptr, 0);
  {
    vcl::TScriptedAnswers answers;
    answers.expectOpenDocument("Bericht.pdf");
    v.btViewFileClick();
  }
  EXPECT_FALSE(ulFileWork_ExistFile(copy.c_str()));
  // A planted link in the private folder is never written through.
  const std::string target = qvtest::testDir().string() + "/target";
  writeFile(target, "keep");
  ::unlink((std::string(tmp) + "Link.pdf").c_str());
  // The link has the very path the view will choose for the item "Link" with ".pdf", so creating
  // the copy meets an existing name.
  ASSERT_EQ(::symlink(target.c_str(), (std::string(tmp) + "Link.pdf").c_str()), 0);
  v.vSetData("Link", ".pdf", "%PDF", 4, nullptr, 0);
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Fehler beim Anlegen der temporären Datei");
    v.btViewFileClick();
  }
  // Had the view followed the link, the target would now hold "%PDF".
  EXPECT_EQ(readFile(target), "keep");
  ::unlink((std::string(tmp) + "Link.pdf").c_str());
}

TEST(StandInView, KeepsBytesAndSettingsUnchanged) {
  vcl::vEnsureTestApplication();
  for (int type : {1, 2, 3}) {
    std::unique_ptr<TDataItemControl> v(pMakeItemView(type, nullptr, false, 0));
    EXPECT_EQ(v->iGetType(), type);
    // The length is explicit because the first byte is zero; read as a C string, the item would be
    // empty.
    const std::string bytes("\x00\xff\x10", 3);
    const std::string settings = "[A]\r\nb=1\r\n";
    v->vSetData("x", ".pf", bytes.data(), 3, settings.data(), uint32_t(settings.size()));
    EXPECT_EQ(getData(*v), bytes);
    uint32_t n = 0;
    v->vGetIni(nullptr, 0, &n);
    std::string ini(n, '\0');
    v->vGetIni(ini.data(), n, nullptr);
    // The settings must return as exactly the same text, not merely contain the key.
    EXPECT_EQ(ini, settings);
  }
}

}  // namespace
