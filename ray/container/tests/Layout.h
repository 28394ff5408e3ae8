// Parts of a container written out by hand, field by field, from the on-disk layout in README.md.
#pragma once

#include <string>
#include <vector>

#include "TImageRayData.h"
#include "tests/Bytes.h"

namespace test {

// Values of one image record.
struct Fields {
  float theta = 12.5f, phi = 30.f, fluxRay = 0.25f, fluxImage = 7.5f;
  float thetaMin = 10.f, thetaMax = 15.f, deltaPhi = 2.5f, area = 0.125f;
  float intTime = 40.f;
  uint16_t maxGrey = 4000;
  float transmission = 0.875f;
};

// Gives a record the values and the ray positions.
inline void vSetRecord(Gyra::TImageRayData& r, const Fields& v,
                       const std::vector<int32_t>& positions) {
  r.vSetThetaPhi(v.theta, v.phi, v.thetaMin, v.thetaMax, v.deltaPhi, v.area);
  r.vSetLightFluxPerRay(v.fluxRay);
  r.vSetLightFluxPerImage(v.fluxImage);
  r.vSetIntegrationTime(v.intTime);
  r.vSetMaxGreyValue(v.maxGrey);
  r.vSetTransmission(v.transmission);
  r.rGetRayList().vSetCount(int32_t(positions.size()));
  for (size_t i = 0; i < positions.size(); ++i) r.rGetRayList().piGetEntries()[i] = positions[i];
}

// List block: marker 1, n, L, S, W, words.
inline Bytes listBlock(uint32_t n, uint8_t l, uint8_t s, const std::vector<uint32_t>& words) {
  Bytes b;
  b.u8(1).u32(n).u8(l).u8(s).u32(uint32_t(words.size()));
  for (uint32_t w : words) b.u32(w);
  return b;
}

// The list of positions 5, 5, 9: one word 0x24B.
inline Bytes listBlock559() { return listBlock(3, 3, 1, {0x0000024B}); }

// A record of the given version (0: the old start marker, read as version 1).
inline Bytes record(int version, const Fields& v = {}, const Bytes& list = listBlock559()) {
  Bytes b;
  if (version == 0) {
    b.u32(0x53EC8AAC);
    version = 1;
  } else {
    b.u32(0x53CE2EDD).i32(version);
  }
  b.f32(v.theta).f32(v.phi).f32(v.fluxRay).f32(v.fluxImage);
  if (version >= 2) b.f32(v.thetaMin).f32(v.thetaMax).f32(v.deltaPhi).f32(v.area);
  if (version >= 3) b.f32(v.intTime).u16(v.maxGrey);
  if (version >= 4) b.f32(v.transmission);
  return b.add(list).u32(0x53EC8AB5);
}

inline Bytes headerBlock(const std::string& text) {
  Bytes b;
  b.u32(0x53EC8BE8).u32(1).u32(uint32_t(text.size() + 1)).text(text).u8(0).u32(0x53EC8BE9);
  return b;
}

// A picture block of lines x columns from (firstLine, firstColumn), values v0, v0 + 1, ...
inline Bytes pictureBlock(uint32_t lines, uint32_t columns, int32_t firstLine,
                          int32_t firstColumn, float v0 = 0) {
  Bytes b;
  b.u32(0x2A340195).u32(2).u32(4).u32(lines).u32(columns).i32(firstLine).i32(firstColumn);
  for (uint32_t i = 0; i < lines * columns; ++i) b.f32(v0 + float(i));
  return b.u32(0x2A340196);
}

// A whole container: file header, records, a 1x1 theta and phi picture block, the header
// block (its text begins with the "CalibrationData" section naming the two blocks) and
// the trailer. Version 2 files carry the given counts.
struct Container {
  int version = 1;
  std::vector<Bytes> records;
  std::string text;  // further header sections
  int64_t v2Rays = 0;
  uint32_t v2Images = 0;

  uint32_t ulRecordsStart() const { return version >= 2 ? 24 : 12; }
  Bytes bytes() const {
    Bytes recs;
    for (const auto& r : records) recs.add(r);
    const uint32_t thetaAt = ulRecordsStart() + uint32_t(recs.size());
    const uint32_t phiAt = thetaAt + uint32_t(pictureBlock(1, 1, 0, 0).size());
    const uint32_t headerAt = phiAt + uint32_t(pictureBlock(1, 1, 0, 0).size());
    Bytes b;
    b.u32(0x53EC8B16).i32(version).u32(headerAt);
    if (version >= 2) b.i64(v2Rays).u32(v2Images);
    b.add(recs).add(pictureBlock(1, 1, 0, 0, 1.5f)).add(pictureBlock(1, 1, 0, 0, 2.5f));
    b.add(headerBlock("[CalibrationData]\r\nThetaImage=" + std::to_string(thetaAt) +
                      "\r\nPhiImage=" + std::to_string(phiAt) + "\r\n\r\n" + text));
    return b.u32(0x53EC8B17);
  }
};

}  // namespace test
