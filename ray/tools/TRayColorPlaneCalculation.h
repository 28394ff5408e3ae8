// Illuminance image of a square target plane from a set of spectral rays: every ray
// that travels towards the plane (optionally only within a cone about its normal) is
// intersected with it, and its luminous contribution is spread over one pixel area
// about the hit point. The result is a grey image of the illuminance (lx) or a
// colour image (CIE RGB), as utility-library image and coordinate-system handles.
//
// Use: the setters; vInitCalucation; per ray file vSetRadiometricMode and
// vSetRayBlock per block; vFinishCalucation; vGetResultImage.
#pragma once

#include <cstdint>

#include "RayRandom15.h"
#include "TRayFile.h"
#include "TTransformations.h"
#include "qvutils_image.h"

class TRayColorPlaneCalculation {
 public:
  TRayColorPlaneCalculation();
  ~TRayColorPlaneCalculation();
  TRayColorPlaneCalculation(const TRayColorPlaneCalculation&) = delete;
  TRayColorPlaneCalculation& operator=(const TRayColorPlaneCalculation&) = delete;

  // Plane, grid and cone take effect at the next initialisation.
  void vSetPlaneOrientation(double distance, double rotX, double rotY, double rotZ);
  void vSetWidth(double width) { dWidth = width; }
  void vSetGridCount(int32_t count) { iGridCount = count; }
  void vSetRaySelection(bool useCone, bool invert) {
    bUseConeAngle = useCone;
    bInvertSelection = invert;
  }
  void vSetConeAngle(double degrees) { dConeAngle = degrees; }
  // Decides the image's pixel type: do not change it after the initialisation.
  void vSetColorMode(bool color) { bColorMode = color; }
  // Creates the image (releasing an earlier one) and resets the counters.
  void vInitCalucation();
  void vSetRadiometricMode(bool radiometric) { bRadiometric = radiometric; }
  void vSetRayBlock(const TRayFile::TRayWavelength* rays, int32_t n);
  void vFinishCalucation();
  // The handles stay owned by this object.
  void vGetResultImage(QVIMAGEHANDLE& image, QVCOORDSYSHANDLE& coordSystem) const;
  uint32_t ulGetRayCount(uint32_t& selected, uint32_t& hit) const {
    selected = ulSelected;
    hit = ulHit;
    return ulProcessed;
  }
  // Seeds the sampling of the hit areas (1 after construction).
  void vSeedSampling(uint32_t seed) { Random.vSeed(seed); }

 private:
  void _vDeleteImage();

  double dDistance = 100;
  double dWidth = 100;
  int32_t iGridCount = 100;
  double dRotX = 0, dRotY = 0, dRotZ = 0;
  QVIMAGEHANDLE hImage = nullptr;
  QVCOORDSYSHANDLE hCoordSystem = nullptr;
  uint32_t ulProcessed = 0;
  uint32_t ulSelected = 0;
  uint32_t ulHit = 0;
  bool bUseConeAngle = false;
  bool bInvertSelection = false;
  double dConeAngle = 10;
  double dConeAngleRad = 0;
  double dHalfWidth = 0;
  double dPixelSize = 0;
  TTransformations Transformation;
  double dCentre[3] = {0, 0, 0};
  double dMaxDist2 = 0;
  double dNormal[3] = {1, 0, 0};
  int32_t iState = 0;  // 0 new, 1 initialised, 2 finished
  bool bColorMode = false;
  bool bRadiometric = true;
  rayfile::TRand15 Random;
};
