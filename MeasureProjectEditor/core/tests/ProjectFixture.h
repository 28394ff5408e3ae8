// A project base directory, a product configuration and an information template of the
// test's own, and project folders written by the tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TestEnvironment.h"
#include "qvexception.h"

namespace projecttest {

namespace fs = std::filesystem;

// Every key the defaults fill, with a few initial values.
inline const char* kTemplate =
    "[Sektion]\nAllgemein=\nAnwendung=\nMessung=\n"
    "[Allgemein]\nDatum=date\nUhrzeit=time\nBearbeiter=text(20)\nMesslabor=text\nMesssystem=default(Goniophotometer)\n"
    "Leuchte=default(RL 7) text(30) default(x)\n"
    "[Anwendung]\nBetriebssystem=\nSoftwareversion=\nFramegrabbertyp=\nKameratyp=\nPhotometertyp=\n"
    "Erstellungszeitpunkt=\nKalibrierverzeichnis=\n"
    "[Messung]\nKonfiguration=\nStromzufuhr=\n";

class ProjectFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    TLanguage::setDeutsch();
    base = qvtest::testDir() / "projects";
    fs::create_directories(base);
    put(qvtest::testDir() / "template.ini", kTemplate);
    config("");
  }
  void TearDown() override { qv::deleteError(); }
  // The configuration: base directory and template, and any further text.
  void config(const std::string& extra) {
    put(qvtest::configFile(), "[ProjectEditor]\nDirectory=" + base.string() + "\nTemplateFile=template.ini\n" + extra);
    getGyraGlobalConfig().Init(qvtest::configFile().string());
  }
  static void put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A project folder with project.prj.
  fs::path project(const std::string& name, const std::string& prj) {
    put(base / name / "project.prj", prj);
    return base / name;
  }
  fs::path base;
};

}  // namespace projecttest
