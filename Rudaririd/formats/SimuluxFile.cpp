#include "SimuluxFile.h"

#include "RayFileBytes.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace {
constexpr const char* kSimuluxSource = "TSimuluxFile";
}

TSimuluxFile::TSimuluxFile(const char* fileName) : TRayFile(fileName) {
  try {
    Empty();
  }
  QV_CATCH_TRACE("TSimuluxFile::TSimuluxFile")
}

TSimuluxFile::~TSimuluxFile() = default;

std::string TSimuluxFile::sGetFormatName() const {
  return TLanguage::TLanguageString("Simulux Strahlendatei", "Simulux ray file");
}

void TSimuluxFile::_vBeginFile() {
  _vWriteHeader();
}

void TSimuluxFile::_vContinueFile() {
  _vReadHeader();
  ulRayNumber = 0;  // the file keeps no count; this run counts its own rays
}

void TSimuluxFile::_vWriteHeader() {
  try {
    uint8_t h[kHeaderSize] = {};
    _iWrite(h, kHeaderSize, 1);
  }
  QV_CATCH_TRACE("TSimuluxFile::_vWriteHeader")
}

void TSimuluxFile::_vReadHeader() {
  try {
    uint8_t h[kHeaderSize];
    _iRead(h, kHeaderSize, 1);
    const int64_t rays = (_i64GetFileLength() - kHeaderSize) / 28;
    if (rays > static_cast<int64_t>(UINT32_MAX))
      throw qv::error(0x3300000, kSimuluxSource, __LINE__, QV_LANG("Zu viele Strahlen in %s", "Too many rays in %s"),
                      sFileName.c_str());
    ulRayNumber = static_cast<uint32_t>(rays);
    if (_iSetFilePos(kHeaderSize, SEEK_SET) != 0) throw _errRead(kSimuluxSource, __LINE__);
  }
  QV_CATCH_TRACE("TSimuluxFile::_vReadHeader")
}

void TSimuluxFile::vStopWrite(int rayNumber, double luminousFlux) {
  try {
    TRayFile::vStopWrite(rayNumber, luminousFlux);
    vCloseFile();  // nothing to patch
  }
  QV_CATCH_TRACE("TSimuluxFile::vStopWrite")
}

void TSimuluxFile::_vReadFileStart() {
  _vReadHeader();
  vSetRayStart();
  ucSpectrumMode = SPECMODE_NO;
}
