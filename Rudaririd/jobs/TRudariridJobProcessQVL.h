// Job thread that bins a job's source container into a luminous intensity distribution
// and writes it as a ".qvl" file: the container's header with the LID's settings and
// values, without the ray, lens-change and calibration sections. The file is built in
// memory and written once, through a temporary file, when the job has finished; a
// terminated or failed job leaves the destination as it was.
#pragma once

#include <memory>
#include <string>

#include "QVMemIniFile.h"
#include "TLvkData.h"
#include "TRayLvkGenerator.h"
#include "TRudariridJobThread.h"

class TRudariridJobProcessQVL : public TRudariridJobThread {
 public:
  TRudariridJobProcessQVL(const TRudariridJobParam& job, TProjectType projectType, const TMergeParam& merge);
  ~TRudariridJobProcessQVL() override;

  const char* cpGetClassName() const override { return "TRudariridJobProcessQVL"; }
  // A LID is never appended to: bAppend is ignored.
  void vInit(bool bAppend = false) override;
  void vWriteResultProtocol(std::string* text) override;

 protected:
  bool ThreadLoop(unsigned long ulLoop) override;

 private:
  void _vInitLvkData();
  void _vConvert();
  void _vFinishFile();

  std::unique_ptr<Gyra::TRayLvkGenerator> pGenerator;
  Gyra::TLvkData Lvk;
  QVMemIniFile Qvl;
};
