// A diagram control per test, initialised, with the process-wide language and translation put
// back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QtEndian>

#include "CQVHorseshoeViewAxCtrl.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"
#include "qvutils_colorspace.h"

namespace hstest {

using TextsGuard = CStringResourceGuard;

inline std::string readBytes(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary);
  f << bytes;
}

inline std::string path(const char* name) { return (qvtest::testDir() / name).string(); }

struct ControlTest : ::testing::Test {
  void SetUp() override {
    vcl::vEnsureTestApplication();
    ctrl = std::make_unique<CQVHorseshoeViewAxCtrl>();
    ctrl->resize(400, 400);
    ctrl->Initialise();
  }
  void TearDown() override { ctrl.reset(); }

  QVariant get(int32_t dispid) {
    QVariant v;
    EXPECT_EQ(ctrl->GetProperty(dispid, v), 0u) << dispid;
    return v;
  }
  void put(int32_t dispid, QVariant v) { EXPECT_EQ(ctrl->PutProperty(dispid, v), 0u) << dispid; }
  QVariant call(int32_t dispid, QVariantList args = {}) {
    QVariant r;
    EXPECT_EQ(ctrl->Invoke(dispid, args, &r), 0u) << dispid;
    return r;
  }
  int32_t addPoint(double r, double g, double b, int type = 1) {
    return call(horseshoe::dispAddGraphicPointObject, {r, g, b, type}).toInt();
  }
  // CIE RGB of (Y, x, y).
  static void rgbOfXy(double x, double y, double& r, double& g, double& b, double Y = 100) {
    const float in[3] = {float(y), float(x), float(Y)};
    float out[3] = {0, 0, 0};
    ulColorSpace_Color_toCIERGB(32, in, out);
    r = out[2], g = out[1], b = out[0];
  }
  QImage render(bool withStatus = true) { return ctrl->RenderImage(1, withStatus); }

  TextsGuard texts;
  std::unique_ptr<CQVHorseshoeViewAxCtrl> ctrl;
};

}  // namespace hstest
