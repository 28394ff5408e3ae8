// Data items of the sample: a folder with a text, a PNG picture, a float image plane and
// a binary item, added through the container-file library as a user's program would.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "QVRayFile.h"
#include "SampleData.h"
#include "TPlane.h"
#include "qvexception.h"

namespace qvsample {

namespace {

// Builds a few small data items in memory and stores them in a new folder of an existing container
// file through the library's function table. A picture is encoded by hand as PNG, with the CRC and
// byte-order helpers framing its chunks, while the float plane takes a detour through a temporary
// file because its own writer produces the bytes. The library calls share one handle and depend on
// their order: fill the table, create the handle, open the file, make the folder, add items, save.
// A nonzero result code from a checked call becomes an exception, and the handle is released on
// the way out.
constexpr const char* kSampleItemsSource = "SampleItems";

// Returns the running CRC-32 without the final inversion, so a result can be passed back in as crc
// to continue; chunk() applies the inversion.
uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0xFFFFFFFFu) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

// Most significant byte first, as PNG and the zlib checksum need it: 1552 becomes 00 00 06 10.
void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// The length counts only the data, but the CRC also covers the four type characters, hence the
// joined body.
void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  putU32(out, uint32_t(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  putU32(out, crc32(body.data(), body.size()) ^ 0xFFFFFFFFu);
}

}  // namespace

// A width x height RGB picture (a colour ramp) as PNG: one stored (uncompressed) deflate
// block, so no compressor is needed.
std::vector<uint8_t> samplePng(int width, int height) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < width; ++x) {
      // The max keeps a one-pixel side from dividing by zero; at width 32 the ramp runs 0, 8, 16
      // up to 255.
      raw.push_back(uint8_t(255 * x / std::max(1, width - 1)));
      raw.push_back(uint8_t(255 * y / std::max(1, height - 1)));
      raw.push_back(128);
    }
  }
  std::vector<uint8_t> z{0x78, 0x01};
  size_t pos = 0;
  do {
    // A stored block holds at most 65535 bytes, so larger pictures continue in further blocks and
    // only the last carries the final flag. For 32 x 16, raw has 16 * (1 + 96) = 1552 bytes: one
    // block, length bytes 10 06, complement EF F9.
    const size_t n = std::min<size_t>(raw.size() - pos, 65535);
    z.push_back(pos + n == raw.size() ? 1 : 0);
    z.push_back(uint8_t(n));
    z.push_back(uint8_t(n >> 8));
    z.push_back(uint8_t(~n));
    z.push_back(uint8_t(~n >> 8));
    z.insert(z.end(), raw.begin() + long(pos), raw.begin() + long(pos + n));
    pos += n;
  } while (pos < raw.size());
  // Adler-32 of the uncompressed bytes, filter bytes included, which closes the zlib stream.
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  putU32(z, (b << 16) | a);
  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr;
  putU32(ihdr, uint32_t(width));
  putU32(ihdr, uint32_t(height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, filter 0, no interlace
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", {});
  return png;
}

void addSampleItems(const std::string& containerPath) {
  try {
    QVRAYFILE_FUNC t{};
    if (ulQVRAYFILE_Init(&t, kQVRayFileInterfaceVersion) != 0)
      throw qv::error(0x600000, kSampleItemsSource, __LINE__, "Container library of another version");
    QVRHANDLE h = 0;
    // Holds references, so it sees the handle that is created only later; while h is still 0
    // nothing is deleted.
    struct TRelease {
      QVRAYFILE_FUNC& t;
      QVRHANDLE& h;
      ~TRelease() {
        if (h) t.ulDeleteHandle(&h);
      }
    } release{t, h};
    const auto check = [&](uint32_t result, int line) {
      if (result == 0) return;
      uint32_t needed = 0;
      // The first call only asks for the text length; the extra byte leaves room for the
      // terminator.
      t.ulGetErrorText(nullptr, 0, &needed);
      std::string text(needed + 1, '\0');
      t.ulGetErrorText(text.data(), needed + 1, &needed);
      throw qv::error(result, kSampleItemsSource, line, "Sample items: %s", text.c_str());
    };
    check(t.ulCreateHandle(&h), __LINE__);
    check(t.ulOpenFile(h, containerPath.c_str()), __LINE__);
    uint32_t folder = 0;
    check(t.ulCtrNewFolder(h, 0, &folder), __LINE__);
    check(t.ulCtrRename(h, folder, kSampleItemFolder), __LINE__);
    const auto add = [&](const char* name, const char* ext, const std::vector<uint8_t>& data) {
      uint32_t id = 0;
      check(t.ulCtrNewItem(h, folder, &id), __LINE__);
      check(t.ulCtrSetItem(h, id, name, ext, data.data(), uint32_t(data.size())), __LINE__);
    };
    const std::string note =
        "Beispielmessung: ein Lambertstrahler, gemessen über einen Goniometer-Scan.\r\n"
        "Die Elemente dieses Ordners zeigen die Ansichten des Viewers.\r\n";
    add("Notiz", ".txt", std::vector<uint8_t>(note.begin(), note.end()));
    add("Farbverlauf", ".png", samplePng(32, 16));
    // A float image plane, written by the plane's own writer.
    Rastr::TFloatPicture plane(16, 24);
    for (int l = 0; l < 16; ++l)
      for (int c = 0; c < 24; ++c) plane[l][c] = float(l * 24 + c) / 10.0f;
    const std::filesystem::path temp = std::filesystem::path(containerPath).parent_path() / ".sample_plane.pf";
    plane.writeFile(temp.c_str(), true);
    std::ifstream in(temp, std::ios::binary);
    const std::vector<uint8_t> pf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Closed before the removal, since Windows refuses to delete an open file; with the error
    // code, a failed removal does not throw.
    in.close();
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    add("Ebene", ".pf", pf);
    std::vector<uint8_t> bytes(256);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i);
    add("Rohdaten", ".bin", bytes);
    check(t.ulSaveFile(h, nullptr, 1), __LINE__);
  }
  QV_CATCH_TRACE("qvsample::addSampleItems")
}

}  // namespace qvsample
