/*
 * Checks the path helpers on plain strings and on real files below the test folder. The split
 * cases go through a std::string and a buffer variant, and the buffer parts are merged back to the
 * input, so the variants and the merge must agree on where folder, name and extension end. The
 * other tests make files or temporary names and look at them through the size calls or stat.
 * Expected failures are followed by vError_Delete, so that no error is left behind for later tests
 * in the process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "QvTestSupport.h"
#include "TestEnvironment.h"
#include "qvutils_filework.h"
#include "qvutils_ini.h"

namespace {

TEST(FileWork, SplitTable) {
  // The extension starts at the last dot of the file name: arch.tar.gz gives .gz, the dot in the
  // folder /a.d/ does not count, and the leading dot of .bashrc belongs to the name.
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* ext;
  } cases[] = {
      {"/a/b/Messung.txt", "/a/b/", "Messung", ".txt"},
      {"Messung", "", "Messung", ""},
      {"/a.d/Messung", "/a.d/", "Messung", ""},
      {"/x/.bashrc", "/x/", ".bashrc", ""},
      {"/x/arch.tar.gz", "/x/", "arch.tar", ".gz"},
      {"/x/", "/x/", "", ""},
  };
  for (const auto& c : cases) {
    std::string f, n, e;
    ulFileWork_Split(c.path, &f, &n, &e);
    EXPECT_EQ(f, c.folder) << c.path;
    EXPECT_EQ(n, c.name) << c.path;
    EXPECT_EQ(e, c.ext) << c.path;
    char name[kFileWorkMaxPath], ext[kFileWorkMaxPath], merged[kFileWorkMaxPath];
    ASSERT_EQ(ulFileWork_SplitA(c.path, nullptr, nullptr, name, ext, 0), 0u);
    EXPECT_STREQ(name, c.name);
    // The folder keeps its closing slash and the extension its dot, so joining the parts gives the
    // path again without added separators.
    ASSERT_EQ(ulFileWork_MergeA("", c.folder, name, ext, merged, sizeof merged), 0u);
    EXPECT_EQ(std::string(merged), c.path);
  }
  std::string longName(300, 'a');
  char name[kFileWorkMaxPath];
  // The size of the name buffer is not handed over, so the function itself has to refuse a name
  // that is too long.
  EXPECT_NE(ulFileWork_SplitA(longName.c_str(), nullptr, nullptr, name, nullptr, 0), 0u);
  vError_Delete();
}

TEST(FileWork, SizesAndExistence) {
  const std::string p = (qvtest::testDir() / "f.bin").string();
  std::ofstream(p, std::ios::binary) << std::string(1234, 'x');
  uint64_t size = 0;
  ASSERT_EQ(ulFileWork_GetFileSizeA(p.c_str(), 0, &size), 0u);
  EXPECT_EQ(size, 1234u);
  EXPECT_EQ(ulFileWork_ExistFile(p.c_str()), 1u);
  // A folder is no file: the existence check gives 0 and the size query below fails, as it does
  // for a missing path.
  EXPECT_EQ(ulFileWork_ExistFile(qvtest::testDir().string().c_str()), 0u);
  EXPECT_NE(ulFileWork_GetFileSizeA(qvtest::testDir().string().c_str(), 0, &size), 0u);
  EXPECT_NE(ulFileWork_GetFileSizeA((p + "x").c_str(), 0, &size), 0u);
  vError_Delete();
}

TEST(FileWork, TemporaryNamesLieInOnePrivateFolder) {
  char dir[kFileWorkMaxPath];
  ASSERT_EQ(ulFileWork_GetTempPathA(dir, sizeof dir), 0u);
  const std::string d = dir;
  // The closing slash makes the prefix comparison with the file names below exact.
  ASSERT_EQ(d.back(), '/');
  struct stat st {};
  ASSERT_EQ(::stat(d.c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  char a[kFileWorkMaxPath], b[kFileWorkMaxPath];
  ASSERT_EQ(ulFileWork_GetTempFileNameA(".qvl", a), 0u);
  ASSERT_EQ(ulFileWork_GetTempFileNameA(".qvl", b), 0u);
  EXPECT_NE(std::string(a), std::string(b));
  EXPECT_EQ(std::string(a).rfind(d, 0), 0u);
  EXPECT_EQ(std::string(a).substr(std::string(a).size() - 4), ".qvl");
  // The file already exists when its name is returned, which keeps the name taken, and just its
  // owner can read or write it.
  ASSERT_EQ(::stat(a, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // An extension with path parts in it would lead out of the private folder.
  EXPECT_NE(ulFileWork_GetTempFileNameA("/../x", a), 0u);
  vError_Delete();
}

// A private folder that cannot be made at the first need (its base folder missing, a full
// disk) is tried again at the next: the program is not left without one for its life.
TEST(FileWork, APrivateFolderThatCouldNotBeMadeIsTriedAgain) {
  const std::string base = (qvtest::testDir() / "later").string();
  const char* was = std::getenv("TMPDIR");
  // Copied before setenv, which may make the pointer from getenv invalid; afterwards the pointer
  // serves just as a flag that the variable was set.
  const std::string previous = was ? was : "";
  ::setenv("TMPDIR", base.c_str(), 1);
  char name[kFileWorkMaxPath];
  const uint32_t first = ulFileWork_GetTempFileNameA(".qvl", name);
  vError_Delete();
  std::filesystem::create_directories(base);
  const uint32_t second = ulFileWork_GetTempFileNameA(".qvl", name);
  vError_Delete();
  // Restored before the skip and the assertions, which can leave the test early.
  if (was) ::setenv("TMPDIR", previous.c_str(), 1); else ::unsetenv("TMPDIR");
  if (first == 0) GTEST_SKIP() << "this process made its private folder before the test";
  ASSERT_EQ(second, 0u);
  EXPECT_EQ(std::string(name).rfind(base + "/", 0), 0u) << name;
}

}  // namespace
