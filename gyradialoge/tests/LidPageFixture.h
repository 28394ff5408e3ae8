// Shared bits of the LID page tests: a test application, the test's configuration and a
// ".qvl" written and read back through the LID model.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <QApplication>
#include <QMouseEvent>
#include <QTableWidget>

#include "LidSamples.h"
#include "QVMemIniFile.h"
#include "TGyra530Config.h"
#include "TLvkData.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"

namespace lidtest {

class LidPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    getGyraGlobalConfig().Init(qvtest::configFile().string());
  }
  std::string path(const std::string& name) const { return (qvtest::testDir() / name).string(); }
  // Writes the LID as a ".qvl" and reads it back as the result window does.
  std::unique_ptr<Gyra::TLvkData> readQvl(const Gyra::TLvkData& lid, const std::string& name,
                                          double radius = -1) const {
    QVMemIniFile out;
    Gyra::TLvkData copy(lid);
    copy.vWriteIni(&out, "Lvk", true);
    if (radius > 0) out.vWriteFloat("Photometer", "Radius", radius);
    out.vOverwriteFile(path(name));
    QVMemIniFile in;
    in.vReadFromIniFile(path(name));
    auto read = std::make_unique<Gyra::TLvkData>();
    read->vReadIni(&in, "Lvk");
    return read;
  }
};

inline std::string readBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A left click (press and release) on a grid cell, as the user makes it.
inline void vClickCell(QTableWidget& grid, int col, int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  const QPoint p = grid.visualRect(grid.model()->index(row, col)).center();
  const QPoint g = grid.viewport()->mapToGlobal(p);
  QMouseEvent press(QEvent::MouseButtonPress, p, g, Qt::LeftButton, Qt::LeftButton, mods);
  QApplication::sendEvent(grid.viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, p, g, Qt::LeftButton, Qt::NoButton, mods);
  QApplication::sendEvent(grid.viewport(), &release);
}

}  // namespace lidtest
