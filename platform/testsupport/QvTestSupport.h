// Test helpers for code that reports failures through qv::Error (tests only).
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "TLanguage.h"
#include "qvexception.h"

namespace qvtest {

// The whole file as bytes ("" when it cannot be read). Copied by the stream library in one
// call: a character iterator takes seconds on a conversion's output in a test built at -O0.
inline std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  if (in && in.peek() != std::ifstream::traits_type::eof()) bytes << in.rdbuf();
  return std::move(bytes).str();
}

// Every name below folder, recursively; a symbolic link marked " (link)", a folder "/": what a
// test compares before and after a command that must leave the folder as it was.
inline std::set<std::string> treeListing(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    names.insert(e.path().string() + (e.is_symlink() ? " (link)" : e.is_directory() ? "/" : ""));
  return names;
}

// The file a name leads to (links followed), 0 when none: a save that replaced it made a new one.
inline std::uintmax_t fileIdentity(const std::filesystem::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? std::uintmax_t(st.st_ino) : 0;
}

// Code of the qv::Error that f raises (the pending error is cleared), 0 when none.
template <class F>
uint32_t errorCode(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const qv::Error& e) {
    qv::deleteError();
    return e.code();
  }
  return 0;
}

// Text of the qv::Error that f raises (the pending error is cleared), "" when none.
template <class F>
std::string errorText(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const qv::Error& e) {
    qv::deleteError();
    return e.text();
  }
  return {};
}

// Expects f to raise a qv::Error with this code and text (and first trace source, when given).
template <class F>
void expectError(F&& f, uint32_t code, const std::string& text, const char* source = nullptr) {
  try {
    std::forward<F>(f)();
    ADD_FAILURE() << "no error raised, expected: " << text;
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.code(), code) << e.fullText();
    EXPECT_EQ(e.text(), text) << e.fullText();
    if (source) {
      EXPECT_FALSE(e.traceLines().empty());
      if (!e.traceLines().empty()) {
        EXPECT_EQ(e.traceLines().front().source, source);
      }
    }
  }
  qv::deleteError();
}

// Expects f to raise a qv::Error with this code and the German text de, and, run again in
// English, the text en; German is the language again afterwards.
template <class F>
void expectErrorInBothLanguages(F&& f, uint32_t code, const std::string& de, const std::string& en) {
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "German");
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    expectError(f, code, english ? en : de);
  }
  TLanguage::setDeutsch();
}

}  // namespace qvtest
