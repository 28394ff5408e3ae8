// Helpers of the batch-job tests: the language for a scope and a scripted user.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TCoreUserInterface.h"
#include "TGyra530Config.h"
#include "TestEnvironment.h"
#include "TLanguage.h"

namespace jobstest {

inline std::string readText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The names in a folder, sorted.
inline std::vector<std::string> folderListing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every file below dir (path relative to dir) with its bytes; a link as "-> " and where it
// leads, a folder as "<folder>": what a run left of the files around it, to compare.
inline std::map<std::string, std::string> folderBytes(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (auto it = std::filesystem::recursive_directory_iterator(dir); it != std::filesystem::recursive_directory_iterator();
       ++it) {
    const std::string name = std::filesystem::relative(it->path(), dir).string();
    if (it->is_symlink()) {
      files[name] = "-> " + std::filesystem::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      files[name] = "<folder>";
    } else {
      files[name] = readText(it->path());
    }
  }
  return files;
}

// A protocol or LID file without what differs between two runs of one list: the job file's
// name and the times of the run (a LID file says when it was made).
inline std::string withoutTimes(const std::string& text) {
  std::string out;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(from, end - from);
    const bool varies = line.rfind("Auftragsdatei:", 0) == 0 || line.rfind("Startzeit:", 0) == 0 ||
                        line.rfind("Endzeit:", 0) == 0 || line.rfind("Datum=", 0) == 0 ||
                        line.rfind("Uhrzeit=", 0) == 0;
    if (!varies) out += line + "\n";
    from = end + 1;
  }
  return out;
}

// A spectrum file of three samples at 450, 550 and 650 nm (a LID file's spectral section).
inline void writeSpectrum(const std::filesystem::path& path, const char* values = "1 3 2") {
  std::ofstream(path, std::ios::binary) << "[Lvk]\r\nVersion=1\r\n[Spectral]\r\nSpectraNumber=1\r\nSamplesNumber=3\r\n"
                                           "Wavelength=450 550 650\r\n[Spectral/Spectrum0]\r\nSpectrum="
                                        << values << "\r\n";
}

// The test's configuration names this one ray-tracer plug-in and is in use.
inline void vUseOnlyTracer(const char* library) {
  std::ofstream(qvtest::configFile(), std::ios::binary)
      << "[RayTracer]\nNumber=1\nCurrent=0\n[RayTracer/RayTracer0]\nLibrary=" << library << "\n";
  getGyraGlobalConfig().Init(qvtest::configFile().string());
}

// Chooses the language for a scope and puts the previous one back.
class LanguageGuard {
 public:
  explicit LanguageGuard(bool english) : mWasEnglish(TLanguage::isEnglisch()) {
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
  }
  ~LanguageGuard() { mWasEnglish ? TLanguage::setEnglisch() : TLanguage::setDeutsch(); }

 private:
  bool mWasEnglish;
};

// A user who answers from a script; an unexpected question fails, an unused answer fails at the end.
class ScriptedUser : public Gyra::TCoreUserInterface {
 public:
  std::deque<int> answers;             // buttons for iAskQuestion
  std::deque<std::string> saveChoices; // paths for bAskSaveFile; "" cancels
  std::vector<std::string> questions, messages;
  std::vector<Gyra::TFileDialogRequest> saveRequests;

  ~ScriptedUser() override {
    EXPECT_TRUE(answers.empty()) << "unused answers";
    EXPECT_TRUE(saveChoices.empty()) << "unused file choices";
  }
  void vShowMessage(const std::string& text, const std::string&) override { messages.push_back(text); }
  bool bAskSaveFile(const Gyra::TFileDialogRequest& request, std::string& path) override {
    saveRequests.push_back(request);
    if (saveChoices.empty()) {
      ADD_FAILURE() << "unexpected file dialog";
      return false;
    }
    path = saveChoices.front();
    saveChoices.pop_front();
    return !path.empty();
  }
  int iAskQuestion(const std::string& text, const std::string&, unsigned) override {
    questions.push_back(text);
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected question: " << text;
      return 2;
    }
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
};

}  // namespace jobstest
