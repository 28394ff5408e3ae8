// Entry table of the spectrometer-file library ("QVSpecDrvJeti-BC.dll", on Linux
// "libQVSpecDrvJeti-BC.so"). A host loads the library, looks up ulSpecFile_Init and
// lets it fill a QVSPECFILE_FUNC; every later call goes through the table.
//
// Every entry returns 0 on success. On failure the library keeps a text of the
// last error (per thread): the host reads it with GetLastErrorText and releases it
// with ClearLastError. Paths are UTF-16.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" {

typedef void* QVSPEC_HANDLE;

typedef uint32_t (*QVSPEC_HANDLE_FN)(QVSPEC_HANDLE* handle);
typedef uint32_t (*QVSPEC_ERRTEXT_FN)(char* buffer, uint32_t size);
typedef uint32_t (*QVSPEC_ERRTEXTW_FN)(char16_t* buffer, uint32_t size);
typedef uint32_t (*QVSPEC_VOID_FN)(void);
typedef uint32_t (*QVSPEC_LANG_FN)(QVSPEC_HANDLE handle, const char* language);
typedef uint32_t (*QVSPEC_H_FN)(QVSPEC_HANDLE handle);
typedef uint32_t (*QVSPEC_PATH_FN)(QVSPEC_HANDLE handle, const char16_t* path);
typedef uint32_t (*QVSPEC_PATH_FLAG_FN)(QVSPEC_HANDLE handle, const char16_t* path, uint32_t flag);
typedef uint32_t (*QVSPEC_COUNT_FN)(QVSPEC_HANDLE handle, uint32_t* count);
typedef uint32_t (*QVSPEC_INDEX_FN)(QVSPEC_HANDLE handle, uint32_t index);
typedef uint32_t (*QVSPEC_DATA_FN)(QVSPEC_HANDLE handle, double* wavelengths, double* values,
                                   uint32_t count, uint32_t flags);
// Flags, 13 colour values (irradiance, X, Y, Z, x, y, u′, v′, a reserved value, dominant
// wavelength, purity, CCT, Duv), the colour-rendering block of 17 values (difference DC,
// general index Ra, R1 to R15), six TM-30 outputs (not filled), radiant and luminous flux.
// Null outputs are skipped.
typedef uint32_t (*QVSPEC_COLOR_FN)(QVSPEC_HANDLE handle, uint32_t* flags, double* v1, double* v2,
                                    double* v3, double* v4, double* v5, double* v6, double* v7,
                                    double* v8, double* v9, double* v10, double* v11, double* v12,
                                    double* v13, double* criBlock, void* o1, void* o2, void* o3,
                                    void* o4, void* o5, void* o6, double* radiantFlux,
                                    double* luminousFlux);
// Colour flags of entry 32.
enum : uint32_t {
  kSpecIrradiance = 0x1, kSpecXYZ = 0x4, kSpecXy = 0x8, kSpecUvPrime = 0x10,
  kSpecDominantWl = 0x20, kSpecPurity = 0x40, kSpecCct = 0x80, kSpecCri = 0x100,
  kSpecTm30 = 0x200, kSpecRadiantFlux = 0x2000, kSpecLuminousFlux = 0x4000,
};
// Integral flag (> 0 when the file holds a global spectrum; then the arrays are
// filled with it), wavelengths, values, number of samples, four reserved arguments.
typedef uint32_t (*QVSPEC_GLOBAL_FN)(QVSPEC_HANDLE handle, uint32_t* integral, double* wavelengths,
                                     double* values, uint32_t count, void* r1, void* r2, void* r3,
                                     void* r4);
// Three numbers of the wavelength axis (for nm: 0.0, 1.0, 0.1; hosts pass them on to their
// axis as first, third, second); names and units of both axes (UTF-16 buffers of textSize
// characters each, any of them may be null).
typedef uint32_t (*QVSPEC_AXIS_FN)(QVSPEC_HANDLE handle, double* a, double* b, double* c,
                                   char16_t* xName, char16_t* xUnit, char16_t* yName,
                                   char16_t* yUnit, uint32_t textSize);
typedef uint32_t (*QVSPEC_SCALE_FN)(QVSPEC_HANDLE handle, double* value, int32_t* valid);
// Position of the selected measurement: phi, theta (degrees; −1000 when unknown) and solid
// angle (sr; −1 when unknown).
typedef uint32_t (*QVSPEC_POSITION_FN)(QVSPEC_HANDLE handle, double* phi, double* theta,
                                       double* solidAngle);
// Fills the non-null XML handles (of the utility library) with the common data of the file,
// the settings and the user data of the selected measurement.
typedef uint32_t (*QVSPEC_XML_FN)(QVSPEC_HANDLE handle, void* common, void* settings,
                                  void* reserved, void* user);
// Parameters of the selected measurement: measuring time (s), date (days from 1899-12-30), –,
// integration time (s), –, load (0..1), –, number of averages, –, –, –. Null outputs are
// skipped, the reserved ones get 0.
typedef uint32_t (*QVSPEC_PARAM_FN)(QVSPEC_HANDLE handle, double* p1, double* p2, double* p3,
                                    double* p4, double* p5, double* p6, double* p7, double* p8,
                                    double* p9, double* p10, double* p11);

// The 42 entries in their fixed order (the number is the entry index).
struct QVSPECFILE_FUNC {
  QVSPEC_HANDLE_FN CreateHandle;                 // 0
  QVSPEC_HANDLE_FN DeleteHandle;                 // 1
  QVSPEC_ERRTEXT_FN GetLastErrorText;            // 2
  QVSPEC_ERRTEXTW_FN GetLastErrorTextW;          // 3
  QVSPEC_VOID_FN ClearLastError;                 // 4
  QVSPEC_LANG_FN SetLanguage;                    // 5
  void* pReserved6;                              // 6
  QVSPEC_H_FN ClearMeasurements;                 // 7
  QVSPEC_PATH_FN ReadQsd;                        // 8 ("Read": the own format, any extension)
  void* pReserved9;                              // 9
  QVSPEC_PATH_FN ReadISD;                        // 10
  QVSPEC_PATH_FN ReadSpectrum;                   // 11
  QVSPEC_PATH_FN ReadQvl;                        // 12
  QVSPEC_PATH_FN ReadQvs;                        // 13
  void* pReserved14;                             // 14
  QVSPEC_PATH_FN ReadTxt;                        // 15
  QVSPEC_PATH_FN ReadSpdx;                       // 16
  void* pReserved17;                             // 17
  QVSPEC_PATH_FLAG_FN WriteZez;                  // 18 (flag: append)
  QVSPEC_PATH_FN WriteCsv;                       // 19
  QVSPEC_PATH_FN WriteXml;                       // 20
  QVSPEC_PATH_FLAG_FN WriteIsd;                  // 21 (flag: selected only)
  QVSPEC_PATH_FN WriteSpectrum;                  // 22
  QVSPEC_PATH_FN WriteQvl;                       // 23
  QVSPEC_PATH_FLAG_FN WriteQvs;                  // 24
  QVSPEC_PATH_FLAG_FN WriteTxt;                  // 25 (flag: selected only)
  void* pReserved26;                             // 26
  QVSPEC_COUNT_FN GetNumberOfMeasurements;       // 27
  QVSPEC_INDEX_FN SelectMeasurement;             // 28 (index = count: the global spectrum)
  QVSPEC_H_FN DeleteMeasurement;                 // 29
  QVSPEC_COUNT_FN GetMeasurementDataLength;      // 30
  QVSPEC_DATA_FN GetMeasurementData;             // 31
  QVSPEC_COLOR_FN GetMeasurementColorMeasures;   // 32
  void* pReserved33;                             // 33
  QVSPEC_POSITION_FN GetMeasurementPositionData;    // 34
  QVSPEC_GLOBAL_FN GetGlobalMeasurementData;     // 35
  void* pReserved36;                             // 36
  QVSPEC_AXIS_FN GetMeasurementAxisProperties;   // 37
  QVSPEC_XML_FN GetMeasurementXML;               // 38
  QVSPEC_PARAM_FN GetMeasurementParam;           // 39
  void* pReserved40;                             // 40
  QVSPEC_SCALE_FN GetIntegralSpectrumScale;      // 41
};

// Fills the table; size must be sizeof(QVSPECFILE_FUNC). Returns 0 when the
// library fits the caller.
typedef uint32_t (*QVSPEC_INIT_FN)(QVSPECFILE_FUNC* table, uint32_t size);
uint32_t ulSpecFile_Init(QVSPECFILE_FUNC* table, uint32_t size);

}  // extern "C"

static_assert(sizeof(QVSPECFILE_FUNC) == 42 * sizeof(void*), "one pointer-sized slot per entry");

namespace qvspec {

// Windows name of the library and of its init export.
inline constexpr const char* kLibraryName = "QVSpecDrvJeti-BC.dll";
inline constexpr const char* kInitName = "ulSpecFile_Init";

// UTF-8 <-> UTF-16 for the paths of the table. Invalid UTF-8 bytes are taken as
// Latin-1/Windows-1252 single characters so that no path is silently lost.
std::u16string toUtf16(std::string_view utf8);
std::string fromUtf16(const char16_t* text);

// Parses count numbers from a blank-separated list (blanks and tabs); "." is the
// decimal separator. False when the list holds fewer numbers or a token is not a
// number; *badRest then points at the rest of the text from the failing token.
bool bParseNumberList(std::string_view text, size_t count, std::vector<double>& out,
                      std::string_view* badRest = nullptr);

}  // namespace qvspec
