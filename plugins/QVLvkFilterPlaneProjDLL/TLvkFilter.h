// Base of the LID export filters: the attribute store and the filter's own prepared
// copy of the host's LID. The library holds exactly one filter object.
#pragma once

#include <cstdint>

#include "QVLvkAPI.h"
#include "TAttributeData.h"

class TLvkFilter {
 public:
  TLvkFilter();
  virtual ~TLvkFilter();
  TLvkFilter(const TLvkFilter&) = delete;
  TLvkFilter& operator=(const TLvkFilter&) = delete;

  virtual int iStart(const char* destination);  // the base writes nothing
  virtual int iShowParameterForm();             // 5: no form

  int iInitialize(void* hostContext, QVLVKHOST_FUNC* host);
  // Copies the host's LID, then smooths it or changes its steps as the attributes say.
  // 0 ok, 1 not initialised, 2 the host has no LID for us, 6 a LID operation failed.
  int iPrepareLid(intptr_t* lid);

  TAttributeData& rGetAttributeData() { return _attributes; }
  bool bIsInitialized() const { return _bInitialized; }
  intptr_t hGetApplication() const { return _host ? _host->hApplication : 0; }

 protected:
  TAttributeData _attributes;

 private:
  void* _hostContext = nullptr;
  bool _bInitialized = false;
  intptr_t _lid = 0;  // handle of the filter's own LID copy
  QVLVKHOST_FUNC* _host = nullptr;
};

TLvkFilter& rLvkFilterPlugin();
