// Fuzz entry of the ray-tracer lists a container header records: the input is the
// header's ini text, as a container holds it.
//   - The list of the header ("RayTracer": "Number", "Current"; "RayTracer<i>": "Library"
//     and "RayTracer<i>/Param"), loaded as the viewer's target-geometry page loads it from
//     a container: the plug-ins named that lie beside the program are loaded and read their
//     parameters. The list is read again from the header, described, written into a new
//     ini and read back from it; the current one alone is loaded as well.
//   - The target geometry of the header ("GeometryParam"), read over that list.
//   - The ray-centre calculation on a container with this header: its generator takes the
//     tracer of the header's target geometry (over the configuration's list) or the
//     configuration's, and the header's ray transformation, with and without the header.
// The configuration names the pass-through and the sphere tracer. Counts, names and
// values come from the text: anything but a clean result or an error is a finding.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzFolder.h"
#include "PluginLibrary.h"
#include "QVMemIniFile.h"
#include "TCalcRayCentre.h"
#include "TGeometryParam.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TRayTracerListParam.h"
#include "qvexception.h"

namespace {

const char* const kConfig =
    "[RayTracer]\nNumber=2\nCurrent=1\n"
    "[RayTracer/RayTracer0]\nLibrary=libQVRayTracerDummy.so\n"
    "[RayTracer/RayTracer1]\nLibrary=libQVRayTracerSphere.so\n"
    "[RayTracer/RayTracer1/Param]\nfRadius=2\n"
    "[BasisGenerator/TransformRaysParam]\nTx=0.5\n";

template <class F>
void guarded(F&& f) {
  try {
    f();
  } catch (const qv::Error&) {
  }
  qv::deleteError();
}

void headerList(QVMemIniFile& header) {
  TRayTracerListParam list;
  guarded([&] { list.iLoad(&header, nullptr, nullptr, false); });
  guarded([&] {
    list.vReadIni(&header, nullptr, nullptr);
    std::string text;
    for (int i = -1; i <= static_cast<int>(list.rGetList().size()); ++i) list.vsPrintfInfo(text, i, i % 2 == 0);
    // What the list holds is written and reads back into the same list.
    QVMemIniFile out;
    list.vWriteIni(&out, nullptr, nullptr);
    list.vWriteParam(&out, -1, nullptr, nullptr);
    list.vReadIni(&out, nullptr, nullptr);
    list.vReadParam(&out, -1, nullptr, nullptr);
  });
  // The target geometry over the header's list.
  guarded([&] {
    TGeometryParam geometry;
    geometry.vSetRayTracerList(&list);
    geometry.vReadIni(&header, nullptr);
    geometry.vSetCameraRadius(0.5);
    (void)geometry.pGetSelectedRayTracer();
    QVMemIniFile out;
    geometry.vWriteIni(&out, nullptr);
    geometry.vSetRayTracerList(nullptr);
  });
  TRayTracerListParam current;
  guarded([&] { current.iLoad(&header, nullptr, nullptr, true); });
}

void rayCentre(const QVMemIniFile& text) {
  for (bool useHeader : {true, false}) {
    guarded([&] {
      Gyra::TImageRayFileRead container;
      container.rGetHeader() = text;
      Gyra::TCalcRayCentre calc;
      Gyra::TCalcRayCentreGenerator generator(&calc, &container, 1000, 3, 1000.0);
      generator.vReadHeaderSettings(&container.rGetHeader(), useHeader);
    });
  }
}

}  // namespace

// The plug-ins' widgets library links the basics library in, as the program does: the
// same class tables twice, not a fault of the readers.
extern "C" const char* __asan_default_options() { return "detect_odr_violation=0"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  namespace fs = std::filesystem;
  const fs::path base = fuzzsupport::folder();
  ::setenv("QV_REPORT_DIR", (base / "reports").c_str(), 1);
  std::ofstream(base / "config.ini") << kConfig;
  getGyraGlobalConfig().Init((base / "config.ini").string());
  // The plug-ins stay loaded: each input binds them again without the loader's work (a
  // binding starts from the plug-in's defaults).
  static std::vector<std::unique_ptr<qvplugin::TPluginLibrary>> resident;
  for (const char* name : {"libQVRayTracerDummy.so", "libQVRayTracerSphere.so", "libQVRayTracerCube.so",
                           "libQVRayTracerClosestAxis.so"}) {
    auto library = std::make_unique<qvplugin::TPluginLibrary>();
    uint32_t code = 0;
    std::string text;
    if (library->bLoad(name, code, text)) resident.push_back(std::move(library));
  }
  if (resident.empty()) std::abort();  // nothing beside the program: no input could load a tracer
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QVMemIniFile header;
  try {
    header.vReadFromString(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const qv::Error&) {
    qv::deleteError();
    return 0;
  }
  headerList(header);
  rayCentre(header);
  return 0;
}
