// Image-plane files and LIDs of the utility library. Every function returns 0 or an
// error code whose text ulError_GetMessageA/W give (qvutils_ini.h). Wide texts are
// 16-bit characters holding the Windows-1252 byte of each character.
#pragma once

#include <cstdint>

#include "qvutils_image.h"

// ---- image-plane files (".pf" float, ".pcf" colour float, ".puc"/".pus" 8/16-bit grey,
// ".pc" colour, ".pi" int: the binary plane format of the image planes)
// mode 1 replaces an existing file, 0 refuses to; the file is replaced only by a
// complete new one. WriteFile3W also stores the coordinate system (null: none).
uint32_t ulImage_WriteFile1(QVIMAGEHANDLE h, const char* path, uint32_t mode);
uint32_t ulImage_WriteFile1W(QVIMAGEHANDLE h, const char16_t* path, uint32_t mode);
uint32_t ulImage_WriteFile3W(QVIMAGEHANDLE h, const char16_t* path, uint32_t mode, QVCOORDSYSHANDLE cs);
// Reads a plane file of the image's pixel type; the image takes the file's size and
// origin (mode is kept for the callers).
uint32_t ulImage_ReadFile1(QVIMAGEHANDLE h, const char* path, uint32_t mode);
uint32_t ulImage_ReadFile1W(QVIMAGEHANDLE h, const char16_t* path, uint32_t mode);
// readable := 1 and pixelType := the file's image type when path is a plane file,
// else readable := 0 with result 0 (also for a missing file). A name that leads to no
// regular file (FIFO, device, folder) is refused at once without being opened: readable 0
// and 0x3200000 naming the file; a null pointer fails too.
uint32_t ulImage_GetFileInfoW(const char16_t* path, uint32_t* readable, uint32_t* pixelType);

// ---- LIDs. A handle is the address of a Gyra::TLvkData (handles of the LID-filter
// host are used as they are).
using QVLIDHANDLE = void*;
enum : int32_t { kLidFormatNone = 0, kLidFormatLdt = 1, kLidFormatIes = 2, kLidFormatQvl = 3 };
uint32_t ulLid_CreateHandle(QVLIDHANDLE* h);
uint32_t ulLid_DeleteHandle(QVLIDHANDLE* h);
uint32_t ulLid_Clear(QVLIDHANDLE h);
uint32_t ulLid_Copy(QVLIDHANDLE target, QVLIDHANDLE source);
// By extension: ".ldt", ".ies", ".qvl" (its "Lvk" sections). The flag is kept for the callers.
uint32_t ulLid_ReadFile(QVLIDHANDLE h, const char* path, uint32_t flag);
// mode 0: the "Lvk" sections; 1: the photometer LID ("PhotoLvk", else the photometer
// values "Lvk/Photodata" on the "Lvk" grid).
uint32_t ulLid_ReadQVLFile(QVLIDHANDLE h, const char* path, uint32_t mode);
// By extension, replacing the file only by a complete new one; ".qvl" keeps the other
// sections of an existing file. ".ldt" and ".ies" keep what the file read said of the
// luminaire (names, sizes, lamps) and its symmetry while the values still have it
// (LidFormats.h). The flag is kept for the callers.
uint32_t ulLid_WriteFile(QVLIDHANDLE h, const char* path, uint32_t flag);
uint32_t ulLid_GetFormat(QVLIDHANDLE h, int32_t* format);
// The text of the file last read (UTF-8); needed counts the terminating zero.
uint32_t ulLid_GetRawData(QVLIDHANDLE h, char* buffer, uint32_t size, uint32_t* needed);
// A LID of one C plane (rotational symmetry) gets C planes all round at its gamma step
// (15° when the gamma angles are not equidistant); the files' symmetries are already
// resolved by the readers. Files written afterwards give every C plane (no symmetry).
uint32_t ulLid_SuspendSymmetrie(QVLIDHANDLE h);
// The LID model's user smoothing with the two filter widths (odd, 1..99).
uint32_t ulLid_Smooth(QVLIDHANDLE h, int32_t phiWidth, int32_t thetaWidth);
// New grid: C planes 0 up to below 360 at cStep, gamma from the first to the last
// gamma angle at gammaStep; values bilinear (ulLid_GetLidValue2). A step that does not
// divide its range becomes the nearest one that does; every angle is start + index x step
// exactly (7.2: 0, 7.2, 14.4 ... 180).
uint32_t ulLid_ChangeResolution(QVLIDHANDLE h, float cStep, float gammaStep);
// Turns the distribution by R = Rz·Ry·Rx (RotateZXY: Ry·Rx·Rz), degrees: the new
// intensity in direction d is the old one in direction R⁻¹·d. Direction of (C, γ):
// (sin γ cos C, sin γ sin C, −cos γ).
uint32_t ulLid_Rotate(QVLIDHANDLE h, float x, float y, float z);
uint32_t ulLid_RotateZXY(QVLIDHANDLE h, float x, float y, float z);
// Parameters: 28 and 51 number of C planes, 50 number of gamma angles (unsigned);
// 29 and 53 C step, 52 gamma step, 56 luminous flux in lm, 57 the factor that turns the
// values into candela (the flux over the lm the values are given per; 1 without a flux) (float).
uint32_t ulLid_GetParamUL(QVLIDHANDLE h, uint32_t param, uint32_t* value, uint32_t reserved1, uint32_t reserved2);
uint32_t ulLid_GetParamF(QVLIDHANDLE h, uint32_t param, float* value, uint32_t reserved1, uint32_t reserved2);
// Parameter 56: flag 0 sets the flux to value; flag 1 computes it from the intensities
// (value unused), for a LID whose values are absolute: they stay as they are and count as
// given per that flux (the files written give them as absolute candela).
uint32_t ulLid_SetParamF(QVLIDHANDLE h, uint32_t param, float value, uint32_t flag);
uint32_t ulLid_GetLidValue(QVLIDHANDLE h, uint32_t cIndex, uint32_t gammaIndex, float* value);
// Bilinear between the grid nodes (Gyra::TLvkData::dGetLichtstaerkeAt): C round the circle
// where the planes go round, 0 beyond the gamma range and beyond planes that cover part of it.
uint32_t ulLid_GetLidValue2(QVLIDHANDLE h, float c, float gamma, float* value);
// Angle arrays; size is the room of the caller's array.
uint32_t ulLid_GetCAngles(QVLIDHANDLE h, float* angles, uint32_t size);
uint32_t ulLid_GetGAngles(QVLIDHANDLE h, float* angles, uint32_t size);
// New angles (strictly increasing; C within 0 to below 360, gamma within 0 to 180), each
// the shortest decimal of its float; a changed count sets every value to 0.
uint32_t ulLid_SetCAngles(QVLIDHANDLE h, const float* angles, uint32_t count);
uint32_t ulLid_SetGAngles(QVLIDHANDLE h, const float* angles, uint32_t count);
// count values, C plane by C plane; count must be C planes x gamma angles.
uint32_t ulLid_SetLidData(QVLIDHANDLE h, const float* values, uint32_t count);
