// Writes the seed files of the preview fuzz corpus, each behind the byte that picks its
// extension: small pictures of the formats read directly, plane files of three pixel types,
// a LID file and the smallest sample container.
//   preview_make_seeds <folder>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "SampleData.h"
#include "FuzzSample.h"
#include "TPlane.h"

namespace fs = std::filesystem;

namespace {

fs::path gOut, gWork;

void put(const std::string& name, char use, const fs::path& from) {
  std::ifstream in(from, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream(gOut / name, std::ios::binary) << use << bytes;
}

template <class T>
void plane(const std::string& name, char use) {
  Rastr::TPlane<T> p;
  p.alloc(6, 8, 0, 0, 8);
  for (int l = 0; l < 6; ++l)
    for (int c = 0; c < 8; ++c) p[l][c] = T(l * 8 + c);
  const fs::path file = gWork / name;
  p.writeFile(file.c_str(), true);
  put(name, use, file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: preview_make_seeds <folder>\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  gOut = argv[1];
  gWork = fs::temp_directory_path() / "preview_seeds";
  fs::create_directories(gWork);
  QImage picture(12, 9, QImage::Format_RGB32);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x) picture.setPixel(x, y, qRgb(20 * x, 28 * y, 128));
  const char* const kFormats[] = {"bmp", "ico", "jpg", "gif"};
  for (int i = 0; i < 4; ++i) {
    const fs::path file = gWork / (std::string("seed.") + kFormats[i]);
    if (!picture.save(QString::fromStdString(file.string()), kFormats[i])) std::fprintf(stderr, "%s not written\n", kFormats[i]);
    else put(file.filename().string(), char(i), file);
  }
  plane<float>("seed.pf", 4);
  plane<unsigned char>("seed.puc", 5);
  plane<unsigned short>("seed.pus", 6);
  qvsample::writeSampleContainer((gWork / "seed.qvr").string(), fuzzsupport::smallSample());
  put("seed.qvr", 10, gWork / "seed.qvr");
  fs::remove_all(gWork);
  return 0;
}
