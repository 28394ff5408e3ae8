/*
 * Turns a configuration file and two goniometer angles into a 16-bit picture on disk. Arguments
 * are checked first, so a wrong call returns 2 before any file is touched. After that the global
 * configuration is loaded, the camera manager is set up from it, and the generator reads its own
 * settings and draws into a plane of the chosen size. The plane goes out through its own writer or
 * through the PNG writer, and exceptions from this stage end as a message and code 1.
 */
#include "SimulatorTool.h"

#include <FreeImage.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "AtomicFile.h"
#include "TDistPictManager.h"
#include "TGyra530Config.h"
#include "TGyraBildGenerator.h"
#include "qvexception.h"

namespace scansim {

namespace {
constexpr const char* cpSrc = "SimulatorTool.cpp";
constexpr const char* cpUsage =
    "usage: raysmith-simulator CONFIG ANGLE1 ANGLE2 OUTPUT.pus|OUTPUT.png [--size LINESxCOLUMNS]\n"
    "  Draws the objects of section [BildGenerator] of the configuration as the current\n"
    "  objective's camera sees them at the goniometer angles (degrees). The picture covers\n"
    "  the objective's data size unless --size is given.\n";

// Accepts the text only if strtod consumes all of it: an empty text leaves end at the start, "12x"
// stops before the x, and "inf" or "1e999" fails the finite check. value is overwritten even when
// the result is false.
bool parseNumber(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == '\0' && std::isfinite(value);
}

std::string lowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  // tolower is undefined for negative char values, hence the detour through unsigned char.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}
}  // namespace

void vWritePng16(const Rastr::TPlane<unsigned short>& plane, const std::string& path) {
  const int w = plane.getColumns(), h = plane.getLines();
  FIBITMAP* bmp = FreeImage_AllocateT(FIT_UINT16, w, h, 16);
  if (!bmp) throw qv::error(0x3000000, cpSrc, __LINE__, "No memory for a picture of %d x %d pixels", w, h);
  // FreeImage keeps the bottom line first.
  for (int l = 0; l < h; ++l) {
    auto* dst = reinterpret_cast<unsigned short*>(FreeImage_GetScanLine(bmp, h - 1 - l));
    // Plane rows are indexed by absolute line and column, so the area's first line and column are
    // added to reach the first pixel. Only w pixels are copied, as FreeImage may pad a scan line.
    std::memcpy(dst, plane[plane.getFirstLine() + l] + plane.getFirstColumn(), sizeof(unsigned short) * w);
  }
  // Beside the target (through links) and renamed over it when complete; a write-protected
  // file is refused.
  std::unique_ptr<qv::TAtomicFile> file;
  // The bitmap is a plain handle without an owner, so it must be freed by hand if opening the file
  // throws.
  try {
    file = std::make_unique<qv::TAtomicFile>(path);
  } catch (...) {
    FreeImage_Unload(bmp);
    throw;
  }
  // The format is passed explicitly, so the temporary file's name does not matter. The result is
  // kept so that the bitmap is freed on both outcomes.
  const bool ok = FreeImage_Save(FIF_PNG, bmp, file->tempPath().c_str(), PNG_DEFAULT) != 0;
  FreeImage_Unload(bmp);
  if (!ok) throw qv::error(0x3000000, cpSrc, __LINE__, "Cannot write the picture '%s'", path.c_str());
  file->commit(false);
}

int iRunSimulator(int argc, const char* const* argv, std::ostream& err) {
  // Four arguments are the configuration, two angles and the output; --size and its value make
  // six.
  if (argc != 4 && argc != 6) {
    err << cpUsage;
    return 2;
  }
  double angle1 = 0, angle2 = 0;
  if (!parseNumber(argv[1], angle1) || !parseNumber(argv[2], angle2)) {
    err << "The angles must be numbers.\n" << cpUsage;
    return 2;
  }
  const std::string output = argv[3];
  const std::string ext = lowerExtension(output);
  if (ext != ".pus" && ext != ".png") {
    err << "The output must end in .pus or .png.\n" << cpUsage;
    return 2;
  }
  int lines = 0, columns = 0;
  if (argc == 6) {
    // Lines come first: 40x50 means 40 lines of 50 columns. At the upper limit the plane takes
    // 20000 x 20000 x 2 bytes, or 800 MB.
    if (std::strcmp(argv[4], "--size") != 0 || std::sscanf(argv[5], "%dx%d", &lines, &columns) != 2 || lines <= 0 ||
        columns <= 0 || lines > 20000 || columns > 20000) {
      err << "The size must be given as --size LINESxCOLUMNS.\n" << cpUsage;
      return 2;
    }
  }
  try {
    if (!std::filesystem::is_regular_file(argv[0]))
      throw qv::error(0x3100000, cpSrc, __LINE__, "Datei '%s' existiert nicht!", argv[0]);
    getGyraGlobalConfig().Init(argv[0], false);
    TDistPictManager* camera = TDistPictManager::GetInstanz();
    camera->vInit(nullptr);
    camera->vCalc();
    TGyraBildGenerator sim;
    sim.vReadIni();
    CRectangle area(0, lines - 1, 0, columns - 1);
    if (argc == 4) area = CRectangle(0, sim.rGetDataSize().bottom, 0, sim.rGetDataSize().right);
    if (area.YSize() <= 0 || area.XSize() <= 0)
      throw qv::error(0x5100000, cpSrc, __LINE__, "The objective has no data size: give the picture size");
    Rastr::TPlane<unsigned short> plane(area);
    sim.vGenerate(angle1, angle2, &plane);
    if (ext == ".png")
      vWritePng16(plane, output);
    else
      plane.writeFile(output.c_str(), true);
    return 0;
  } catch (const qv::Error& e) {
    qv::deleteError();
    err << "raysmith-simulator: " << e.fullText() << "\n";
  } catch (const std::exception& e) {
    err << "raysmith-simulator: " << e.what() << "\n";
  }
  return 1;
}

}  // namespace scansim
