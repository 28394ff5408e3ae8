// Base of every image plane: geometry attributes, the common block (values per pixel,
// value and unit names, colour space, coordinate system), time stamps, the lock and
// the message connections. The pixel memory itself belongs to Rastr::TPlane<T>.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "CRectangle.h"
#include "CoordinateSystem.h"
#include "PixelColorSpace.h"
#include "TDelivery.h"

namespace Rastr {

// Language texts of the default picture, value and unit names.
const char* STR_PLANE_GREYPIC1();
const char* STR_PLANE_GREYPIC2();
const char* STR_PLANE_SHORTPIC1();
const char* STR_PLANE_INTPIC1();
const char* STR_PLANE_FLOATPIC1();
const char* STR_PLANE_KORR();
const char* STR_PLANE_RGBPIC1();
const char* STR_PLANE_RGBFLOATPIC1();

class TPlaneBasic : public TDelivery {
 public:
  // Picture type codes.
  enum TPictureType : uint8_t {
    ePT_UnsignedChar = 0,
    ePT_UnsignedShort = 1,
    ePT_Float = 2,
    ePT_RGB = 3,
    ePT_RGBFloat = 4,
    ePT_Int = 5,
  };

  // Messages a plane sends (second value always 0).
  static constexpr Code kMsgCommonReattached = 11;
  static constexpr Code kMsgGeometryChanged = 50;
  static constexpr Code kMsgContentsChanged = 51;

  // What the planes sharing it have in common. Planes that use a block are its
  // receivers; messages sent through the block reach all of them.
  class TCommon : public TDelivery {
   public:
    TCommon() = default;
    // Copies the contents only, never the connections.
    TCommon(const TCommon& other);
    TCommon& operator=(const TCommon& other);
    ~TCommon() override = default;

    int iGetValuesPerPixel() const { return _iValuesPerPixel; }
    void setValuesPerPixel(int n);
    const std::string& rStrGetNamePic() const { return _sNamePic; }
    void setNamePic(const std::string& name) { _sNamePic = name; }
    // Names of value i; "" outside 0 .. values per pixel − 1.
    const std::string& rStrGetValuePic(int i) const;
    const std::string& rStrGetUnitPic(int i) const;
    void setValueUnitPic(int i, const std::string& value, const std::string& unit);
    // The three value names and units from the colour space.
    void vSetValueUnitPicFromColorSpace();

    TPixelColorSpace& rGetPixelColorSpace() { return _ColorSpace; }
    const TPixelColorSpace& rGetPixelColorSpace() const { return _ColorSpace; }

    // Never null: without a system of its own the block uses the default system.
    const TCoordinateSystem* pGetCoordinateSystem() const;
    // Not owned; null selects the default system.
    void vSetCoordinateSystem(const TCoordinateSystem* cs) { _pCoordinateSystem = cs; }

   private:
    int _iValuesPerPixel = 0;
    std::string _sNamePic;
    std::vector<std::string> _vsValue;
    std::vector<std::string> _vsUnit;
    TPixelColorSpace _ColorSpace;
    const TCoordinateSystem* _pCoordinateSystem = nullptr;
  };

  ~TPlaneBasic() override;

  // Inline readers, without checks.
  bool bIsAllocated() const { return bAllocated; }
  int getLines() const { return Lines; }
  int getColumns() const { return Columns; }
  int getFirstLine() const { return FirstLine; }
  int getFirstColumn() const { return FirstColumn; }
  int getLastLine() const { return FirstLine + (Lines - 1); }
  int getLastColumn() const { return FirstColumn + (Columns - 1); }
  // Lines (or columns) first to first + count − 1 fit a plane when their count and the one
  // after the last are ints too: every loop over them and every last index stay inside int.
  static bool bFitsPlane(int64_t first, int64_t count) {
    return count >= 0 && count <= INT32_MAX && first >= INT32_MIN && first + count <= INT32_MAX;
  }
  int getLineDistance() const { return LineDistance; }
  bool bIsExternalMemory() const { return bExternalMemory; }
  bool bIsInterlaced() const { return bInterlaced; }
  TCommon* pGetpCommon() { return pCommon; }
  const TCommon* pGetpCommon() const { return pCommon; }
  bool bIsColorPic() const { return pCommon->iGetValuesPerPixel() == 3; }
  TPictureType eGetPicturePT() const { return _ePictureType; }

  // The plane's rectangle: lines as top/bottom, columns as left/right. An empty
  // plane gives the empty default rectangle.
  CRectangle getExtension() const;
  // Raises 0xE752101C when the area does not lie inside the plane (0xE7021004 when empty).
  void proofArea(int firstLine, int lastLine, int firstColumn, int lastColumn) const;

  // Time stamp: a process-wide sequence number, new on every change.
  void setTimeStamp() { vSetTimeStamp(); }
  uint64_t ulGetTimeStamp() const { return ullGetTimeStamp(); }
  void vSetNotModified() { _ulNotModifiedStamp = ullGetTimeStamp(); }
  bool bIsModified() const { return ullGetTimeStamp() != _ulNotModifiedStamp; }
  // Date and time of the picture (days since 1899-12-30); null means "none".
  void vSetDateTime(const double* dateTime = nullptr);
  bool bGetDateTime(double& dateTime) const;

  void vSetLastFileName(const char* path) { sLastFileName = path ? path : ""; }
  const std::string& rGetLastFileName() const { return sLastFileName; }

  // Messages.
  void vSendMessage(Code code, Value value) override;
  bool bReceiveMessage(TDelivery* sender, Code code, Value value) override;
  // Sends through the common block in use, so every plane sharing it passes it on.
  void vSendCommonMessage(Code code, Value value);
  bool bGetSendMessage() const { return _bSendMessage; }
  void vSetSendMessage(bool on) { _bSendMessage = on; }

  // Makes the plane use the given block (its own when null).
  void vSetpCommon(TCommon* common);

  void lock() const { _mutex.lock(); }
  void unlock() const { _mutex.unlock(); }

  void getValueRangeMSM(double* a, double* b, double* c) const;
  void setValueRangeMSM(double a, double b, double c);

  // Names and systems of the common block in use.
  int iGetValuesPerPixel() const { return pCommon->iGetValuesPerPixel(); }
  void setValuesPerPixel(int n) { pCommon->setValuesPerPixel(n); }
  const std::string& rStrGetNamePic() const { return pCommon->rStrGetNamePic(); }
  void setNamePic(const std::string& name) { pCommon->setNamePic(name); }
  void setValueUnitPic(int i, const std::string& value, const std::string& unit) {
    pCommon->setValueUnitPic(i, value, unit);
  }
  const std::string& rStrGetValuePic(int i) const { return pCommon->rStrGetValuePic(i); }
  const std::string& rStrGetUnitPic(int i) const { return pCommon->rStrGetUnitPic(i); }
  void vSetValueUnitPicFromColorSpace() { pCommon->vSetValueUnitPicFromColorSpace(); }
  const TCoordinateSystem* pGetCoordinateSystem() const { return pCommon->pGetCoordinateSystem(); }
  // Attaches a coordinate system (not owned); null means the default system.
  void SetCoordinateSystem(const TCoordinateSystem* cs) { pCommon->vSetCoordinateSystem(cs); }

  // The smaller and the larger of two values (NaN loses against numbers).
  template <class V>
  V min(const V& a, const V& b) const {
    return (b < a || a != a) ? b : a;
  }
  template <class V>
  V max(const V& a, const V& b) const {
    return (b > a || a != a) ? b : a;
  }

 protected:
  explicit TPlaneBasic(TPictureType type);
  // Copies the attributes that describe the picture (names, colour space, coordinate
  // system, value range, date); never memory, geometry or connections.
  TPlaneBasic(const TPlaneBasic& other);
  TPlaneBasic& operator=(const TPlaneBasic& other);

  // Resets the base attributes; the plane is empty afterwards.
  void attrib2Zero();
  // Leaves a shared block and goes back to the own one, then sends message 11.
  void _vReattachOwnCommon();

  bool bAllocated = false;
  int32_t Lines = 0;
  int32_t Columns = 0;
  int32_t FirstLine = 0;
  int32_t FirstColumn = 0;
  int32_t LineDistance = 0;
  bool bExternalMemory = false;
  bool bInterlaced = false;
  std::string sLastFileName;
  TCommon OwnCommon;
  TCommon* pCommon = &OwnCommon;

 private:
  void _vLeaveSharedCommon();
  // The one place where messages leave the plane.
  void _vDeliver(Code code, Value value);

  TPictureType _ePictureType;
  bool _bSendMessage = true;
  uint64_t _ulNotModifiedStamp = 0;
  bool _bHasDateTime = false;
  double _dDateTime = 0.0;
  double _dValueRange[3] = {0.0, 0.0, 0.0};
  mutable std::recursive_mutex _mutex;
};

}  // namespace Rastr
