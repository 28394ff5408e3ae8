#include <gtest/gtest.h>

#include <thread>

#include "TCoreUserInterface.h"

namespace {

struct Recording : Gyra::TCoreUserInterface {
  int messages = 0;
  std::string lastTitle;
  void vShowMessage(const std::string&, const std::string&) override { ++messages; }
  bool bAskOpenFile(const Gyra::TFileDialogRequest& r, std::string& path) override {
    lastTitle = r.sTitle;
    path = "/tmp/x.pus";
    return true;
  }
};

TEST(CoreUserInterface, SilentByDefaultAndOnOtherThreads) {
  std::string path = "unchanged";
  Gyra::TFileDialogRequest req;
  EXPECT_FALSE(Gyra::rGetCoreUserInterface().bAskOpenFile(req, path));
  EXPECT_FALSE(Gyra::rGetCoreUserInterface().bAskSaveFile(req, path));
  EXPECT_EQ(path, "unchanged");

  Recording rec;
  EXPECT_EQ(Gyra::pInstallCoreUserInterface(&rec), nullptr);
  req.sTitle = "Öffnen";
  EXPECT_TRUE(Gyra::rGetCoreUserInterface().bAskOpenFile(req, path));
  EXPECT_EQ(rec.lastTitle, "Öffnen");
  Gyra::rGetCoreUserInterface().vShowMessage("text", "Fehler");
  EXPECT_EQ(rec.messages, 1);

  // A job thread never reaches the window layer.
  bool other = true;
  std::thread([&] {
    std::string p;
    other = Gyra::rGetCoreUserInterface().bAskOpenFile(req, p);
    Gyra::rGetCoreUserInterface().vShowMessage("text", "Fehler");
  }).join();
  EXPECT_FALSE(other);
  EXPECT_EQ(rec.messages, 1);
  EXPECT_EQ(Gyra::pInstallCoreUserInterface(nullptr), &rec);
  EXPECT_FALSE(Gyra::rGetCoreUserInterface().bAskOpenFile(req, path));
}

TEST(CoreUserInterface, SilentQuestionsAndScopedGuard) {
  struct Case { unsigned flags; int answer; } cases[] = {
      {0x0, 1}, {0x1, 2}, {0x3, 7}, {0x4, 7}, {0x123, 7}, {0x24, 7}, {0x5, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(Gyra::rGetCoreUserInterface().iAskQuestion("q", "c", c.flags), c.answer) << c.flags;
  }
  struct Yes : Gyra::TCoreUserInterface {
    int iAskQuestion(const std::string&, const std::string&, unsigned) override { return 6; }
  } yes;
  {
    Gyra::TCoreUserInterfaceGuard guard(&yes);
    EXPECT_EQ(Gyra::rGetCoreUserInterface().iAskQuestion("q", "c", 4), 6);
    int other = 0;
    std::thread([&] { other = Gyra::rGetCoreUserInterface().iAskQuestion("q", "c", 4); }).join();
    EXPECT_EQ(other, 7);
  }
  EXPECT_EQ(Gyra::rGetCoreUserInterface().iAskQuestion("q", "c", 4), 7);
}

}  // namespace
