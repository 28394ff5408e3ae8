// The container-file library: folders, data items, header and spectra of ".qvr"
// containers, bound through a table of entry points.
//
// Every entry returns 0 on success, otherwise an error code whose text entry 0x00
// gives (first with a null buffer for the size, which counts the terminating zero).
// Buffer sizes are always sizes in bytes including the terminating zero. Container handles are non-zero
// 32-bit numbers; element IDs are 32-bit numbers, the root folder is 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

using QVRHANDLE = uint32_t;

// Progress: (user data, 0, text, 0, percent 0..100, flags); a result of 1 asks to cancel.
using QVRProgressCallback = uint32_t (*)(void* user, uint32_t, const char* text, uint32_t, uint32_t percent,
                                         uint32_t flags);
// Tree walk: (parent folder, index in it, element, is folder, depth below the start, user data);
// a non-zero result stops the walk.
using QVRPassTreeCallback = uint32_t (*)(uint32_t parent, uint32_t index, uint32_t id, uint8_t isFolder,
                                         uint32_t depth, void* user);

constexpr uint32_t kQVRayFileInterfaceVersion = 420;
constexpr uint32_t kQVRayFileCancelled = 0x5200000;
// Largest payload or description of one element.
constexpr uint32_t kQVRayFileMaxItemSize = 30000000;
// What the library takes, bounds included: scale factors of the distortion data (entry 0x84)
// and smoothing widths of the LID recalculation (entry 0xf0).
constexpr double kQVRayFileScaleMin = 0.01, kQVRayFileScaleMax = 100;
constexpr double kQVRayFileSmoothMin = 1, kQVRayFileSmoothMax = 99;

// Entry order as the callers know it: slot k stands at byte offset 4k of the 32-bit Windows table.
struct QVRAYFILE_FUNC {
  uint32_t (*ulGetErrorText)(char* buffer, uint32_t size, uint32_t* needed);                    // 0x00
  uint32_t (*ulGetErrorCode)(uint32_t* code);                                                   // 0x04
  // With 0: releases the last error. With a handle: closes its file, keeps the handle.
  uint32_t (*ulFreeError)(uint32_t handleOrZero);                                               // 0x08
  uint32_t (*ulCreateHandle)(QVRHANDLE* h);                                                     // 0x0c
  uint32_t (*ulDeleteHandle)(QVRHANDLE* h);                                                     // 0x10
  uint32_t (*ulSetCallback)(QVRHANDLE h, QVRProgressCallback cb, void* user);                   // 0x14
  uint32_t (*ulAbort)(QVRHANDLE h, uint32_t flag, uint32_t waitMs);                             // 0x18
  uint32_t (*ulOpenFile)(QVRHANDLE h, const char* path);                                        // 0x1c
  uint32_t (*ulGetFileName)(QVRHANDLE h, char* buffer, uint32_t size, uint32_t* needed);        // 0x20
  uint32_t (*ulSaveFile)(QVRHANDLE h, const char* path, uint32_t flags);                        // 0x24
  // Writes the header LID and result sections as a ".qvl" file (flag kept for the callers).
  uint32_t (*ulWriteLidFile)(QVRHANDLE h, const char* path, uint32_t flag);                     // 0x28
  // A rotated copy of the open container at path: about Z by steps C steps ("Lvk"/"Dc"),
  // or by 180 degrees about Y (README).
  uint32_t (*ulSaveFileRotatedZ)(QVRHANDLE h, const char* path, uint32_t flags, int32_t steps);   // 0x2c
  uint32_t (*ulSaveFileRotatedY180)(QVRHANDLE h, const char* path, uint32_t flags);              // 0x30
  void* reserved0x34;                                                                           // 0x34
  uint32_t (*ulGetChanged)(QVRHANDLE h, uint8_t* changed);                                      // 0x38
  uint32_t (*ulSetChanged)(QVRHANDLE h, uint8_t changed);                                       // 0x3c
  // The header as an ini handle of the utility library, owned by the container.
  uint32_t (*ulGetHeaderIni)(QVRHANDLE h, void** iniHandle);                                    // 0x40
  // ---- calibration and scan geometry (angles in degrees)
  uint32_t (*ulGetLensOffset)(QVRHANDLE h, float* theta, float* phi);                          // 0x44
  uint32_t (*ulSetLensOffset)(QVRHANDLE h, float theta, float phi);                            // 0x48
  uint32_t (*ulGetZeroPoint)(QVRHANDLE h, float* x, float* y);                                 // 0x4c
  uint32_t (*ulGetImageArea)(QVRHANDLE h, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);  // 0x50
  uint32_t (*ulGetImageDetails)(QVRHANDLE h, uint32_t image, float* thetaMin, float* thetaMax,
                                float* halfDeltaPhi, float* area, float* integrationTime, int32_t* maxGrey,
                                float* transmission, float* fluxPerRay, float* fluxPerImage);  // 0x54
  void* reserved0x58;                                                                           // 0x58
  uint32_t (*ulGetScanGrid)(QVRHANDLE h, float* thetaFrom, float* thetaTo, float* thetaStep, float* phiFrom,
                            float* phiTo, float* phiStep);                                      // 0x5c
  uint32_t (*ulGetFluxes)(QVRHANDLE h, float* photometer, float* camera, float* normalised);   // 0x60
  uint32_t (*ulEmbedCalibData)(QVRHANDLE h, const char* folder);                                // 0x64
  uint32_t (*ulGetCalibFolder)(QVRHANDLE h, char* buffer, uint32_t size, uint32_t* needed);    // 0x68
  uint32_t (*ulGetCalibState)(QVRHANDLE h, int32_t* inContainer);                               // 0x6c
  // Whether the container holds its theta and its phi picture (1 each, else 0).
  uint32_t (*ulGetCalibPicturesState)(QVRHANDLE h, uint32_t* theta, uint32_t* phi);            // 0x70
  // Makes the pictures of two ".pf" files (both null: those of the handle's camera model)
  // the container's calibration pictures.
  uint32_t (*ulSetCalibPictures)(QVRHANDLE h, const char* phiPath, const char* thetaPath);      // 0x74
  void* reserved0x78[2];                                                                        // 0x78-0x7c
  uint32_t (*ulRotateDistortion)(QVRHANDLE h, float degrees);                                   // 0x80
  uint32_t (*ulScaleDistortion)(QVRHANDLE h, float factor);                                     // 0x84
  uint32_t (*ulSaveDistortion)(QVRHANDLE h, const char* phiPath, const char* thetaPath);        // 0x88
  // ---- image records and rays
  uint32_t (*ulGetNumberImages)(QVRHANDLE h, uint32_t* count);                                  // 0x8c
  // Any output may be null.
  uint32_t (*ulGetImagePosition)(QVRHANDLE h, uint32_t image, float* phi, float* theta, float* thetaMin,
                                 float* thetaMax, float* deltaPhi, uint32_t* rays);             // 0x90
  // Arrays of one value per image record; any may be null.
  uint32_t (*ulGetImageTables)(QVRHANDLE h, float* phi, float* theta, float* thetaMin, float* thetaMax,
                               float* deltaPhi, uint32_t* rays);                                // 0x94
  // The image nearest to (theta, phi) within half a scan step, phi taken round the circle (360
  // is 0); non-zero when none is.
  uint32_t (*ulFindImage)(QVRHANDLE h, float theta, float phi, uint32_t* image);                // 0x98
  uint32_t (*ulGetCameraRadius)(QVRHANDLE h, float* radius);                                    // 0x9c
  uint32_t (*ulSetCameraRadius)(QVRHANDLE h, float radius);                                     // 0xa0
  uint32_t (*ulGetNumberRays)(QVRHANDLE h, uint64_t* rays);                                     // 0xa4
  // Ray pixels inside the image area: column, line and the number of rays on the pixel.
  uint32_t (*ulGetRayPixels)(QVRHANDLE h, uint32_t image, uint32_t max, uint32_t* count, int32_t* column,
                             int32_t* line, int32_t* value);                                    // 0xa8
  // frame: 2 LID frame (header transformation), 1 goniometer frame; noise: 1 sub-pixel
  // noise as the header says, 0 pixel centres; angles: 1 phi 0..360 and theta 0..180,
  // 0 start points (m) and unit directions. Null arrays stay unfilled; value = lm per ray.
  uint32_t (*ulGetRays)(QVRHANDLE h, uint32_t image, uint32_t frame, uint32_t noise, uint32_t angles,
                        uint32_t max, uint32_t* count, float* x, float* y, float* z, float* dx, float* dy,
                        float* dz, float* phi, float* theta, float* value, uint32_t reserved);  // 0xac
  void* reserved0xb0[14];                                                                       // 0xb0-0xe4
  // ---- LID recalculation
  uint32_t (*ulLidSetNearField)(QVRHANDLE h, float radius, uint8_t on);                         // 0xe8
  uint32_t (*ulLidGetNearField)(QVRHANDLE h, float* radius, uint8_t* on);                       // 0xec
  uint32_t (*ulLidSetSmooth)(QVRHANDLE h, float phiWidth, float thetaWidth, uint8_t on);        // 0xf0
  uint32_t (*ulLidGetSmooth)(QVRHANDLE h, float* phiWidth, float* thetaWidth, uint8_t* on);     // 0xf4
  uint32_t (*ulLidSetTransform)(QVRHANDLE h, float tx, float ty, float tz, float rx, float ry, float rz,
                                uint8_t on);                                                    // 0xf8
  uint32_t (*ulLidGetTransform)(QVRHANDLE h, float* tx, float* ty, float* tz, float* rx, float* ry, float* rz,
                                uint8_t* on);                                                   // 0xfc
  uint32_t (*ulLidSetResolution)(QVRHANDLE h, float phiStep, float thetaStep);                  // 0x100
  uint32_t (*ulLidGetResolution)(QVRHANDLE h, float* phiStep, float* thetaStep);                // 0x104
  uint32_t (*ulLidStart)(QVRHANDLE h);                                                          // 0x108
  // Also where the progress callback runs (on the caller's thread).
  uint32_t (*ulLidIsRunning)(QVRHANDLE h, uint8_t* running);                                    // 0x10c
  // C angles, gamma angles and values (C plane by C plane) of the recalculated LID, in cd
  // for the container's flux; sized by kQVRLidGrid of the resolution in effect.
  uint32_t (*ulLidGenGetLidData)(QVRHANDLE h, float* phi, float* theta, float* values);        // 0x110
  uint32_t (*ulCtrGetFreeSpace)(QVRHANDLE h, uint32_t* bytes);                                  // 0x114
  uint32_t (*ulCtrGetNumberItems)(QVRHANDLE h, uint32_t folder, uint32_t* count);               // 0x118
  uint32_t (*ulCtrIsFolder)(QVRHANDLE h, uint32_t id, uint8_t* isFolder);                       // 0x11c
  void* reserved0x120;                                                                          // 0x120
  uint32_t (*ulCtrNewItem)(QVRHANDLE h, uint32_t folder, uint32_t* id);                         // 0x124
  uint32_t (*ulCtrNewFolder)(QVRHANDLE h, uint32_t folder, uint32_t* id);                       // 0x128
  uint32_t (*ulCtrSetItem)(QVRHANDLE h, uint32_t id, const char* name, const char* ext, const void* data,
                           uint32_t size);                                                      // 0x12c
  uint32_t (*ulCtrRename)(QVRHANDLE h, uint32_t id, const char* name);                          // 0x130
  // Any output may be null; the payload pointer stays valid until the element changes.
  uint32_t (*ulCtrGetItem)(QVRHANDLE h, uint32_t id, char* name, uint32_t nameSize, char* ext,
                           uint32_t extSize, const void** data, uint32_t* size);                // 0x134
  uint32_t (*ulCtrGetItemByIndex)(QVRHANDLE h, uint32_t folder, uint32_t index, uint32_t* id, char* name,
                                  uint32_t nameSize, char* ext, uint32_t extSize);              // 0x138
  uint32_t (*ulCtrGetItemPosition)(QVRHANDLE h, uint32_t id, uint32_t* folder, uint32_t* index);  // 0x13c
  uint32_t (*ulCtrSetDescription)(QVRHANDLE h, uint32_t id, const char* text, uint32_t size);   // 0x140
  uint32_t (*ulCtrGetDescription)(QVRHANDLE h, uint32_t id, const char** text, uint32_t* size); // 0x144
  uint32_t (*ulCtrDeleteItem)(QVRHANDLE h, uint32_t id);                                        // 0x148
  uint32_t (*ulCtrClearFolder)(QVRHANDLE h, uint32_t folder);                                   // 0x14c
  uint32_t (*ulCtrDeleteFolder)(QVRHANDLE h, uint32_t folder, uint32_t withContent);            // 0x150
  uint32_t (*ulCtrMoveItem)(QVRHANDLE h, uint32_t id, uint32_t folder, uint32_t index);         // 0x154
  uint32_t (*ulCtrPassTree)(QVRHANDLE h, uint32_t folder, uint32_t filter, QVRPassTreeCallback cb,
                            void* user);                                                        // 0x158
  void* reserved0x15c[2];                                                                       // 0x15c-0x160
  // ---- spectra, kept in the header's "Spectral" sections (README). Wavelength mode 0: a
  // list of wavelengths; 1: an equidistant axis (first wavelength and step).
  // Sets the wavelengths of every spectrum; refused while spectra of another length exist.
  uint32_t (*ulSpecSetWavelengths)(QVRHANDLE h, uint32_t count, uint32_t mode, const float* wavelengths);  // 0x164
  // Number of spectra, samples per spectrum, wavelength mode and (with a buffer of samples
  // floats) the wavelengths; every output may be null.
  uint32_t (*ulGetSpectraInfo)(QVRHANDLE h, uint32_t* spectra, uint32_t* samples, uint32_t* mode,
                               float* wavelengths);                                             // 0x168
  // Appends a spectrum of samples values measured at (phi, theta) over a solid angle.
  uint32_t (*ulSpecAddSpectrum)(QVRHANDLE h, const float* values, float phi, float theta, float reserved,
                                float solidAngle);                                              // 0x16c
  // Values of spectrum index (null buffer: only whether it exists).
  uint32_t (*ulGetSpectrum)(QVRHANDLE h, uint32_t index, float* values, uint32_t, uint32_t, uint32_t);  // 0x170
  // Removes spectrum index with its colour measures; the later ones move up.
  uint32_t (*ulSpecDeleteSpectrum)(QVRHANDLE h, uint32_t index);                                // 0x174
  // Colour measures of entry 0 (spectrum 0) or 1 (the measurement as a whole): values =
  // irradiance, X, Y, Z, x, y, u', v', delta u'v', dominant wavelength, purity, colour
  // temperature, its distance, general and difference colour-rendering index; special =
  // the 15 special indices; flags say which are valid (bits of the colour-measures record).
  uint32_t (*ulSpecSetColorMeasures)(QVRHANDLE h, uint32_t entry, const float* values, const float* special,
                                     float radiantFlux, float luminousFlux, uint32_t flags);   // 0x178
  void* reserved0x17c[10];                                                                      // 0x17c-0x1a0
};
static_assert(sizeof(QVRAYFILE_FUNC) == 105 * sizeof(void*), "105 entry points");
static_assert(offsetof(QVRAYFILE_FUNC, ulSaveFileRotatedY180) == 0x30 / 4 * sizeof(void*));
static_assert(offsetof(QVRAYFILE_FUNC, ulGetRays) == 0xac / 4 * sizeof(void*));
static_assert(offsetof(QVRAYFILE_FUNC, ulLidSetNearField) == 0xe8 / 4 * sizeof(void*));
static_assert(offsetof(QVRAYFILE_FUNC, ulLidGenGetLidData) == 0x110 / 4 * sizeof(void*));
static_assert(offsetof(QVRAYFILE_FUNC, ulCtrPassTree) == 0x158 / 4 * sizeof(void*));
static_assert(offsetof(QVRAYFILE_FUNC, ulGetSpectrum) == 0x170 / 4 * sizeof(void*));
static_assert(offsetof(QVRAYFILE_FUNC, ulSpecSetWavelengths) == 0x164 / 4 * sizeof(void*));
static_assert(offsetof(QVRAYFILE_FUNC, ulSpecSetColorMeasures) == 0x178 / 4 * sizeof(void*));

// The grid of the recalculated LID for the steps entry 0x104 reports: C planes from 0
// below 360, gamma angles from 0 to 180 inclusive. Callers size their buffers with it.
struct QVRLidGrid {
  uint32_t nC, nG;
};
inline QVRLidGrid kQVRLidGrid(float phiStep, float thetaStep) {
  const auto round = [](double v) { return v > 0 ? static_cast<uint32_t>(v + 0.5) : 0u; };
  return {round(360.0 / phiStep), round(180.0 / thetaStep) + 1};
}

// Fills the table; a version other than 420 gives a non-zero result and leaves it untouched.
extern "C" uint32_t ulQVRAYFILE_Init(QVRAYFILE_FUNC* table, uint32_t version);

// The file a handle has open through entry 0x20 ("" when none or unbound).
inline std::string sQVRFileName(const QVRAYFILE_FUNC& table, QVRHANDLE h) {
  uint32_t needed = 0;
  if (!h || !table.ulGetFileName || table.ulGetFileName(h, nullptr, 0, &needed) != 0 || needed == 0) return {};
  std::string name(needed, '\0');
  if (table.ulGetFileName(h, name.data(), needed, &needed) != 0) return {};
  name.resize(std::strlen(name.c_str()));
  return name;
}

// The text of the library's last error through entry 0x00 ("" when none or unbound).
inline std::string sQVRLastErrorText(const QVRAYFILE_FUNC& table) {
  uint32_t needed = 0;
  if (!table.ulGetErrorText || table.ulGetErrorText(nullptr, 0, &needed) != 0 || needed == 0) return {};
  std::string text(needed, '\0');
  if (table.ulGetErrorText(text.data(), needed, nullptr) != 0) return {};
  text.resize(std::strlen(text.c_str()));
  return text;
}
