// Camera RAW items for the tests, laid out by hand.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace rawtest {

using Bytes = std::vector<uint8_t>;

inline void le16(Bytes& b, unsigned v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
inline void le32(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }

// A digital negative laid out by hand from the format's definition: a little-endian TIFF
// whose one directory holds a 16-bit colour-filter-array picture (red, green / green, blue)
// with the DNG version, a white level of 4095 and an identity colour matrix. The left half
// of the sensor saw little light, the right half much.
inline Bytes dng(uint32_t width = 32, uint32_t height = 24) {
  struct Entry {
    uint16_t tag, type;
    uint32_t count;
    Bytes value;  // the value's bytes; more than 4 go behind the directory
  };
  auto shorts = [](std::initializer_list<unsigned> v) {
    Bytes b;
    for (unsigned x : v) le16(b, x);
    return b;
  };
  auto longs = [](std::initializer_list<uint32_t> v) {
    Bytes b;
    for (uint32_t x : v) le32(b, x);
    return b;
  };
  Bytes matrix;
  for (int i = 0; i < 9; ++i) {
    le32(matrix, i % 4 == 0 ? 1 : 0);
    le32(matrix, 1);
  }
  const uint32_t pixelBytes = width * height * 2;
  std::vector<Entry> entries = {
      {254, 4, 1, longs({0})},           {256, 4, 1, longs({width})},     {257, 4, 1, longs({height})},
      {258, 3, 1, shorts({16, 0})},      {259, 3, 1, shorts({1, 0})},     {262, 3, 1, shorts({32803, 0})},
      {271, 2, 9, Bytes{'R', 'a', 'y', 's', 'm', 'i', 't', 'h', 0}},
      {273, 4, 1, longs({0})},  // the pixels' offset, set below
      {277, 3, 1, shorts({1, 0})},       {278, 4, 1, longs({height})},    {279, 4, 1, longs({pixelBytes})},
      {284, 3, 1, shorts({1, 0})},       {33421, 3, 2, shorts({2, 2})},   {33422, 1, 4, Bytes{0, 1, 1, 2}},
      {50706, 1, 4, Bytes{1, 4, 0, 0}},  {50717, 4, 1, longs({4095})},    {50721, 10, 9, matrix},
  };
  const uint32_t directory = 8, behind = directory + 2 + 12 * uint32_t(entries.size()) + 4;
  Bytes extra;
  for (Entry& e : entries)
    if (e.value.size() > 4) {
      Bytes at;
      le32(at, behind + uint32_t(extra.size()));
      extra.insert(extra.end(), e.value.begin(), e.value.end());
      e.value = at;
    }
  const uint32_t pixels = behind + uint32_t(extra.size());
  entries[7].value = longs({pixels});
  Bytes b = {'I', 'I', 42, 0};
  le32(b, directory);
  le16(b, unsigned(entries.size()));
  for (const Entry& e : entries) {
    le16(b, e.tag);
    le16(b, e.type);
    le32(b, e.count);
    Bytes v = e.value;
    v.resize(4, 0);
    b.insert(b.end(), v.begin(), v.end());
  }
  le32(b, 0);
  b.insert(b.end(), extra.begin(), extra.end());
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) le16(b, x < width / 2 ? 200 : 3800);
  return b;
}

}  // namespace rawtest
