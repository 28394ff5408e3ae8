#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "QVMemIniFile.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TTransformations.h"
#include "qvexception.h"

namespace {

void expectVec(const double* v, double x, double y, double z) {
  EXPECT_NEAR(v[0], x, 1e-12);
  EXPECT_NEAR(v[1], y, 1e-12);
  EXPECT_NEAR(v[2], z, 1e-12);
}

TEST(Transformations, RotationAboutZMapsDirectionsIntoTheModelFrame) {
  TTransformations t;
  t.vSetRotation(0, 0, 90);
  double p[4] = {1, 0, 0, 1}, out[4];
  t.vRotate(p, out);
  expectVec(out, 0, 1, 0);
  double d[4] = {0, 1, 0, 0};
  t.vTransformDirection(d, out);
  expectVec(out, 1, 0, 0);
}

TEST(Transformations, TranslationAloneMovesPointsAndKeepsDirections) {
  TTransformations t;
  t.vSetTranslation(0.1, 0, 0);
  EXPECT_TRUE(t.bIsRotIdentity());
  double p[4] = {0.1, 0.2, 0.3, 1}, out[4];
  t.vTransform(p, out);
  expectVec(out, 0, 0.2, 0.3);
  double d[4] = {0.3, 0.4, 0.5, 0};
  t.vTransformDirection(d, out);
  expectVec(out, 0.3, 0.4, 0.5);
}

TEST(Transformations, XRotationIsAppliedBeforeY) {
  TTransformations t;
  t.vSetRotation(30, 45, 0);
  // y axis: Rx(30) turns it to (0, cos30, sin30); Ry(45) then mixes x and z.
  double p[4] = {0, 1, 0, 1}, out[4];
  t.vRotate(p, out);
  const double s30 = 0.5, c30 = std::sqrt(3.0) / 2, r = std::sqrt(0.5);
  expectVec(out, r * s30, c30, r * s30);
  // And the point mapping is the exact inverse.
  t.vSetTranslation(0.01, -0.02, 0.03);
  double q[4] = {0.3, -0.1, 0.2, 1}, g[4], back[4];
  t.vRotate(q, g);
  g[0] += 0.01;
  g[1] -= 0.02;
  g[2] += 0.03;
  t.vTransform(g, back);
  expectVec(back, 0.3, -0.1, 0.2);
}

TEST(Transformations, TinyValuesCountAsIdentity) {
  TTransformations t;
  t.vSetRotation(5e-5, 0, 0);
  t.vSetTranslation(0.5e-6, 0, 0);
  EXPECT_TRUE(t.bIsRotIdentity());
  EXPECT_TRUE(t.bIsTransIdentity());
}

TEST(TransformRaysParam, InfoAndProtocolTexts) {
  TTransformRaysParam p;
  p.vSetParam(0.001, 0, 0, 0, 0, 90);
  std::string info;
  p.vsPrintfInfo(info);
  EXPECT_EQ(info,
            "Tx: 1.00 mm\nTy: 0.00 mm\nTz: 0.00 mm\nRot-X: 0.00\xC2\xB0\nRot-Y: 0.00\xC2\xB0\nRot-Z: 90.00\xC2\xB0\n");
  // What a German screen shows of it: the comma; the protocol below keeps the point.
  std::string shown;
  p.vsPrintfInfo(shown, true);
  EXPECT_EQ(shown,
            "Tx: 1,00 mm\nTy: 0,00 mm\nTz: 0,00 mm\nRot-X: 0,00\xC2\xB0\nRot-Y: 0,00\xC2\xB0\nRot-Z: 90,00\xC2\xB0\n");
  TLanguage::setEnglisch();
  std::string block;
  p.vWriteJobProtocolInfo(block);
  EXPECT_EQ(block, "Transformation of ray data\n------------------\n" + info + "\n");
  TLanguage::setDeutsch();
  char* buf = nullptr;
  size_t len = 0;
  FILE* mem = open_memstream(&buf, &len);
  p.vWriteJobProtocolInfo(mem);
  std::fclose(mem);
  std::string bytes(buf, len);
  free(buf);
  EXPECT_EQ(bytes.substr(0, 31), "Transformation - Strahlendaten\n");
  EXPECT_NE(bytes.find("90.00\xB0\n"), std::string::npos);  // degree sign as one byte in the file
  try {
    p.vWriteJobProtocolInfo(static_cast<FILE*>(nullptr));
    FAIL();
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.code(), 0x3600000u);
    EXPECT_EQ(e.text(), "Protokolldatei noch nicht ge\xC3\xB6" "ffnet");
  }
  qv::deleteError();
}

TEST(TransformRaysParam, IniSectionWithPrefixAndSinglePrecision) {
  QVMemIniFile ini;
  TTransformRaysParam p;
  p.vSetParam(0.1234567891, 0, 0, 0, 0, 45);
  p.vWriteIni(&ini, "BasisGenerator");
  EXPECT_EQ(ini.sReadString("BasisGenerator/TransformRaysParam", "Tx", ""), "0.12345679");
  EXPECT_EQ(ini.sReadString("BasisGenerator/TransformRaysParam", "RotZ", ""), "45");

  TTransformRaysParam q;
  q.vSetParam(0, 0.5, 0, 0, 0, 0);
  q.vReadIni(&ini, "Other");  // no such section: nothing changes
  double v[6];
  q.vGetParam(v[0], v[1], v[2], v[3], v[4], v[5]);
  EXPECT_EQ(v[1], 0.5);
  ini.vDeleteEntry("BasisGenerator/TransformRaysParam", "Ty");
  q.vReadIni(&ini, "BasisGenerator");
  q.vGetParam(v[0], v[1], v[2], v[3], v[4], v[5]);
  EXPECT_NEAR(v[0], 0.12345679, 1e-9);
  EXPECT_EQ(v[1], 0.5);  // missing key keeps its value
  EXPECT_NEAR(v[5], 45, 1e-12);
}

// A value that reads as "nan" or "inf" (a hand-edited header or configuration) is refused
// by name; the parameters keep what they had.
TEST(TransformRaysParam, ValuesThatAreNoFiniteNumberAreRefused) {
  for (const char* text : {"nan", "inf", "-inf", "NaN"}) {
    SCOPED_TRACE(text);
    QVMemIniFile ini;
    ini.vWriteString("Job1/TransformRaysParam", "Tx", "0.25");
    ini.vWriteString("Job1/TransformRaysParam", "RotY", text);
    TTransformRaysParam p;
    p.vSetParam(0.5, 0, 0, 0, 0, 0);
    try {
      p.vReadIni(&ini, "Job1");
      ADD_FAILURE() << "accepted";
    } catch (const qv::Error& e) {
      EXPECT_EQ(e.code(), 0x5100000u);
      EXPECT_EQ(e.text(),
                std::string("Ungültiger Wert von 'RotY' in der Sektion 'Job1/TransformRaysParam' (") + text + ")");
      qv::deleteError();
    }
    double v[6];
    p.vGetParam(v[0], v[1], v[2], v[3], v[4], v[5]);
    EXPECT_EQ(v[0], 0.5);
    EXPECT_EQ(v[4], 0.0);
  }
}

TEST(Transformations, SecondRotationOrderTurnsAboutZFirst) {
  TTransformations t;
  t.vSetRotation(90, 0, 90);
  double x[4] = {1, 0, 0, 1}, out[4], back[4];
  t.vRotate(x, out);
  expectVec(out, 0, 1, 0);  // Rz Ry Rx: x keeps x, then z turns it onto y
  t.vSetRotationOrder(0);   // the same order: the same result
  t.vRotate(x, back);
  expectVec(back, 0, 1, 0);
  t.vSetRotationOrder(1);  // Ry Rx Rz: z turns x onto y, then x turns y onto z
  t.vRotate(x, out);
  expectVec(out, 0, 0, 1);
  double y[4] = {0, 1, 0, 1};
  t.vRotate(y, out);
  expectVec(out, -1, 0, 0);
  t.vSetRotationOrder(0);
  t.vRotate(y, out);
  expectVec(out, 0, 0, 1);
  // Each order's inverse undoes its own rotation.
  for (uint8_t order : {uint8_t(0), uint8_t(1)}) {
    t.vSetRotationOrder(order);
    double d[4] = {0.3, -0.4, 0.5, 0}, g[4];
    t.vRotate(d, g);
    t.vTransformRay(g, back);
    expectVec(back, 0.3, -0.4, 0.5);
  }
}

TEST(Transformations, LocalToGlobalRotatesThenTranslatesAndInvertsTransform) {
  TTransformations t;
  double p[4] = {0.1, 0.2, 0.3, 1}, out[4];
  t.vLocalToGlobal(p, out);
  EXPECT_EQ(std::memcmp(p, out, sizeof p), 0);  // identity: a plain copy, w included
  t.vSetRotation(0, 0, 90);
  t.vSetTranslation(1, 2, 3);
  double x[4] = {1, 0, 0, 1};
  t.vLocalToGlobal(x, out);
  expectVec(out, 1, 3, 3);
  double back[4];
  t.vTransform(out, back);
  expectVec(back, 1, 0, 0);
  double m[16];
  t.vGetMatrix(m);
  EXPECT_NEAR(m[1], -1, 1e-12);  // row 0: (cos, -sin, 0, tx)
  EXPECT_NEAR(m[3], 1, 1e-12);
  EXPECT_NEAR(m[7], 2, 1e-12);
  EXPECT_NEAR(m[11], 3, 1e-12);
  EXPECT_NEAR(m[15], 1, 1e-12);
  double axis[4];
  t.vGetAxis(axis);
  expectVec(axis, 0, 1, 0);
}

TEST(Transformations, SymmetryAxisTurnsTheLocalXAxisOntoIt) {
  struct Case {
    double axis[4];
    double ry, rz;  // degrees
    double stored[4];
  } cases[] = {
      {{0, 0, 1, 1}, -90, 0, {0, 0, 1, 1}},
      {{0, 0, 0, 1}, 0, 0, {1, 0, 0, 1}},  // too short: the x axis
      {{2, 0, 0, 1}, 0, 0, {2, 0, 0, 1}},  // kept as given, not normalised
      {{0, 1, 0, 1}, 0, 90, {0, 1, 0, 1}},
      {{1, 1, 1, 1}, -35.264389682754654, 45, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    TTransformations t;
    t.vSetSymmetryAxis(c.axis);
    double rx, ry, rz;
    t.vGetRotation(rx, ry, rz);
    EXPECT_NEAR(rx, 0, 1e-12);
    EXPECT_NEAR(ry, c.ry, 1e-9);
    EXPECT_NEAR(rz, c.rz, 1e-9);
    double s[4];
    t.vGetSymmetryAxis(s);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s[i], c.stored[i]);
    double x[4] = {1, 0, 0, 1}, out[4];
    t.vRotate(x, out);
    double n = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    expectVec(out, s[0] / n, s[1] / n, s[2] / n);
  }
}

}  // namespace
