// What the item-view tests share: the two-call getters, handing a view an item, files in
// the test's own folder.
#pragma once

#include <QCoreApplication>
#include <QLabel>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "TDataItemControl.h"
#include "TestEnvironment.h"

namespace itemtest {

inline std::string file(const std::string& name) { return (qvtest::testDir() / name).string(); }

inline std::string readFile(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string getData(TDataItemControl& v) {
  uint32_t n = 0;
  v.vGetData(nullptr, 0, &n);
  std::string s(n, '\0');
  if (n) v.vGetData(s.data(), n, nullptr);
  return s;
}

inline std::string getIni(TDataItemControl& v) {
  uint32_t n = 0;
  v.vGetIni(nullptr, 0, &n);
  std::string s(n, '\0');
  if (n) v.vGetIni(s.data(), n, nullptr);
  return s;
}

// The line over an image view's picture area, and whether it says that a picture is read.
inline QLabel* pictureLine(QWidget& view) { return view.findChild<QLabel*>("lbPictureState"); }
inline bool bReadingShown(QWidget& view) {
  QLabel* line = pictureLine(view);
  if (!line || !line->isVisibleTo(&view)) return false;
  const QString text = line->text();
  return text.contains("wird gelesen") || text.contains("Reading the picture");
}

// Lets the window's events run, as they do for the user, until the view reads no picture
// any more; false when it still does after the limit.
inline bool waitWhileReading(QWidget& view, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (bReadingShown(view)) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Hands the view an item and waits until it shows it (pictures are decoded away from the
// window's thread).
inline void setItem(TDataItemControl& v, const std::string& name, const std::string& ext, const std::string& bytes,
                    const std::string& settings = "") {
  v.vSetData(name.c_str(), ext.c_str(), bytes.data(), uint32_t(bytes.size()), settings.data(),
             uint32_t(settings.size()));
  waitWhileReading(v);
}

}  // namespace itemtest
