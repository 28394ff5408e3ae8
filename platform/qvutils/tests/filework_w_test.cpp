/*
 * Checks the UTF-16 path functions and the opening of documents through a replaceable hook. Paths
 * are written in UTF-8, converted for the call and converted back for the comparison. The hook is
 * one setting for the whole process, so the test that changes it keeps the earlier one and puts it
 * back at the end.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "TestEnvironment.h"
#include "qvutils_error.h"
#include "qvutils_filework_w.h"
#include "qvutils_ini.h"
#include "qvutils_text.h"

namespace {

std::string split(const std::string& path, uint32_t parts) {
  char16_t buffer[512];
  EXPECT_EQ(ulFileWork_SplitAndMergeW(qvutils::toUtf16(path).c_str(), parts, buffer, 512), 0u);
  return qvutils::fromUtf16(buffer);
}

// The part numbers are sums of bits: 24 is the folder, 4 the name and 2 the extension with its
// dot, so 28 gives folder and name, and 30 the whole path.
TEST(FileWorkW, SplitsAndJoinsTheSelectedParts) {
  struct Case {
    uint32_t parts;
    const char* expected;
  } cases[] = {{24, "/opt/raysmith/bin/"}, {4, "Raysmith"}, {6, "Raysmith.exe"}, {2, ".exe"},
               {28, "/opt/raysmith/bin/Raysmith"}, {30, "/opt/raysmith/bin/Raysmith.exe"}};
  for (const Case& c : cases) EXPECT_EQ(split("/opt/raysmith/bin/Raysmith.exe", c.parts), c.expected) << c.parts;
  char16_t tiny[4];
  // The folder has 18 characters, so a buffer of 4 must give an error and not a cut path.
  EXPECT_NE(ulFileWork_SplitAndMergeW(u"/opt/raysmith/bin/x", 24, tiny, 4), 0u);
}

TEST(FileWorkW, NormalisesExistsAndOpensThroughTheHook) {
  const std::string folder = qvtest::testDir().string();
  char16_t buffer[1024];
  // The part a/.. cancels out, and the doubled slash and the single dot vanish. The test creates
  // neither a nor b, so the path is worked out without needing them on disk.
  ASSERT_EQ(ulFileWork_NormalizePathW(qvutils::toUtf16(folder + "/a/../b//./Manual.pdf").c_str(), buffer, 1024), 0u);
  EXPECT_EQ(qvutils::fromUtf16(buffer), folder + "/b/Manual.pdf");

  const std::u16string file = qvutils::toUtf16(folder + "/Manual.pdf");
  EXPECT_EQ(ulFileWork_ExistFileW(file.c_str()), 0u);
  std::ofstream(folder + "/Manual.pdf") << "%PDF";
  EXPECT_NE(ulFileWork_ExistFileW(file.c_str()), 0u);
  EXPECT_EQ(ulFileWork_ExistFileW(qvutils::toUtf16(folder).c_str()), 0u);  // a folder is no file

  TShowDocumentHook before = vSetShowDocumentHook({});
  EXPECT_NE(ulFileWork_ShowDocument(file.c_str()), 0u);  // nothing installed: fails
  std::string opened;
  // The hook writes to a local variable by reference, so it must be replaced before this test
  // ends.
  vSetShowDocumentHook([&](const std::string& p, std::string&) {
    opened = p;
    return true;
  });
  EXPECT_EQ(ulFileWork_ShowDocument(file.c_str()), 0u);
  EXPECT_EQ(opened, folder + "/Manual.pdf");
  // A failure is the library's current error, saying why nothing opened the document.
  vSetShowDocumentHook([](const std::string&, std::string& why) {
    why = "no program for files of type 'application/pdf'";
    return false;
  });
  EXPECT_NE(ulFileWork_ShowDocument(file.c_str()), 0u);
  EXPECT_EQ(qvutils::sErrorMessage(), "no program for files of type 'application/pdf'");
  vError_Delete();
  // Deleting the error also empties its message.
  EXPECT_EQ(qvutils::sErrorMessage(), "");
  vSetShowDocumentHook(before);
}

}  // namespace
