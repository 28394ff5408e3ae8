// The nine ray-file generators as a table: how to make each (with the test's wrapper W
// around the generator) and how to read its file back. Shared by the generator tests
// and the sample's conversion test.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TImageRayFileRead.h"
#include "TRayFormatGenerators.h"

namespace gentest {

using MakeGenerator =
    std::function<std::unique_ptr<Gyra::TBasisRayGenerator>(Gyra::TImageRayFileRead* c, const std::string& path, bool variable,
                                                      int32_t n, int32_t unit)>;
using MakeFile = std::function<std::unique_ptr<TRayFile>(const std::string& path)>;

struct Format {
  const char* name;
  const char* ext;
  MakeGenerator make;
  MakeFile file;
};

inline constexpr double kFlux = 1000.0;
inline constexpr uint8_t kMode1 = TRayFile::SPECMODE_NO;

template <class F>
MakeFile fileOf() {
  return [](const std::string& p) { return std::make_unique<F>(p.c_str()); };
}

template <template <class> class W>
const std::vector<Format>& formatTable() {
  static const std::vector<Format> all = {
      {"ASAP", "dis",
       [](Gyra::TImageRayFileRead* c, const std::string& p, bool v, int32_t n, int32_t unit) {
         return std::make_unique<W<Gyra::TRayAsapGenerator2>>(false, c, p.c_str(), 0, kFlux, n, unit, v, "Lampe");
       },
       fileOf<TAsapFile>()},
      {"LightTools", "ray",
       [](Gyra::TImageRayFileRead* c, const std::string& p, bool v, int32_t n, int32_t unit) {
         return std::make_unique<W<Gyra::TRayLightToolsBinaryGenerator2>>(false, c, p.c_str(), 0, kFlux, n, unit, v,
                                                                          kMode1, 0, nullptr, nullptr);
       },
       fileOf<TLightToolsBinaryFile>()},
      {"LucidShape", "rsd",
       [](Gyra::TImageRayFileRead* c, const std::string& p, bool v, int32_t n, int32_t unit) {
         return std::make_unique<W<Gyra::TRayLucidShapeGenerator2>>(false, c, p.c_str(), 0, kFlux, n, unit, v, kMode1,
                                                                    555.0f, 0, nullptr, nullptr);
       },
       fileOf<TLucidShapeFile>()},
      {"Zemax", "dat",
       [](Gyra::TImageRayFileRead* c, const std::string& p, bool v, int32_t n, int32_t unit) {
         return std::make_unique<W<Gyra::TRayZemaxGenerator2>>(false, false, c, p.c_str(), 0, kFlux, n, unit, v,
                                                               "Lampe", kMode1, 555.0f, 0, nullptr, nullptr);
       },
       fileOf<TZemaxFile>()},
      {"TracePro", "src",
       [](Gyra::TImageRayFileRead* c, const std::string& p, bool v, int32_t n, int32_t) {
         return std::make_unique<W<Gyra::TRayTraceProGenerator2>>(false, c, p.c_str(), 0, kFlux, n, v, "Lampe", kMode1,
                                                                  555.0f, 0, nullptr, nullptr);
       },
       fileOf<TTraceProFile>()},
      {"Speos", "ray",
       [](Gyra::TImageRayFileRead* c, const std::string& p, bool v, int32_t n, int32_t) {
         return std::make_unique<W<Gyra::TRaySpeosGenerator2>>(false, false, c, p.c_str(), 0, kFlux, n, v, kMode1,
                                                               555.0f, 0, nullptr, nullptr);
       },
       fileOf<TSpeosFile>()},
      {"SimuLux", "ray",
       [](Gyra::TImageRayFileRead* c, const std::string& p, bool v, int32_t n, int32_t) {
         return std::make_unique<W<Gyra::TRaySimuluxGenerator2>>(false, c, p.c_str(), 0, kFlux, n, v);
       },
       fileOf<TSimuluxFile>()},
      {"TM-25", "tm25ray",
       [](Gyra::TImageRayFileRead* c, const std::string& p, bool v, int32_t n, int32_t) {
         return std::make_unique<W<Gyra::TRayTM25Generator2>>(false, c, p.c_str(), 0, kFlux, n, v, kMode1, 555.0f, 0,
                                                              nullptr, nullptr);
       },
       fileOf<TTM25File>()},
      {"Photopia", "txt",
       [](Gyra::TImageRayFileRead* c, const std::string& p, bool v, int32_t n, int32_t) {
         return std::make_unique<W<Gyra::TRayPhotopiaGenerator2>>(false, c, p.c_str(), 0, kFlux, n, v, "Lampe");
       },
       fileOf<TPhotopiaFile>()},
  };
  return all;
}

// What a ray file holds, read back through its own reader.
struct ReadBack {
  uint32_t headerCount = 0;
  double headerFlux = 0;  // as the header states it (radiant in the radiometric formats)
  double raySum = 0;
  std::vector<TRayFile::TRayWavelength> rays;
};

inline ReadBack readBack(TRayFile& f) {
  ReadBack r;
  f.ucStartRead();
  r.headerCount = f.ulGetRayNumber();
  r.headerFlux = f.dGetFlux();
  TRayFile::TRayWavelength ray{};
  while (f.iReadRay(ray) == 0) {
    r.rays.push_back(ray);
    r.raySum += ray.amplitude;
  }
  f.vStopRead();
  return r;
}

// A generator without a wrapper (the camera model of the container header).
template <class G>
using Plain = G;

}  // namespace gentest
