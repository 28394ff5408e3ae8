#include "FramecamWorld.h"

#include <chrono>
#include <cstring>
#include <fstream>

#include "DriverSetup.h"
#include "SapSim.h"
#include "qvutils_ini.h"

namespace fs = std::filesystem;

namespace framecamtest {

std::string errorText() {
  char t[1024] = {};
  ulError_GetMessageA(t, sizeof t, nullptr);
  return t;
}

void TReceiver::proc(void*, void* receiver, uint32_t message, intptr_t value1, intptr_t) {
  auto* self = static_cast<TReceiver*>(receiver);
  if (self->onMessage) self->onMessage(message, value1);
  {
    std::lock_guard lock(self->m);
    self->messages.emplace_back(message, value1);
  }
  self->cv.notify_all();
}

bool TReceiver::waitFor(uint32_t message, intptr_t value1) {
  std::unique_lock lock(m);
  return cv.wait_for(lock, std::chrono::seconds(10), [&] {
    for (const auto& [m1, v1] : messages)
      if (m1 == message && v1 == value1) return true;
    return false;
  });
}

std::vector<intptr_t> TReceiver::values(uint32_t message) {
  std::lock_guard lock(m);
  std::vector<intptr_t> found;
  for (const auto& [m1, v1] : messages)
    if (m1 == message) found.push_back(v1);
  return found;
}

TWorld::TWorld() : TWorld(TOptions{}) {}

TWorld::TWorld(TOptions o)
    : simConfig("QV_CLSER_SIM_CONFIG", (qvtest::testDir() / "clsersim.ini").string()),
      head([&] {
        camsim::CDX4HeadSim::TOptions head;
        head.protocolVersion = o.protocolVersion;
        return head;
      }()),
      options(std::move(o)) {
  sapsim::vReset();
  camsim::TDriverSetup setup;
  setup.width = options.width;
  setup.height = options.height;
  setup.framePeriodMs = options.framePeriodMs;
  setup.cameraKeys = options.cameraKeys;
  cameraIni = camsim::pathWriteDriverSetup(head, qvtest::testDir(), CLSER_SIM_FILE, setup).string();
  sapsim::vSetControlLineHook(&TWorld::lines, this);
  ulData_CreateHandle(&data);
}

TWorld::~TWorld() {
  // A test that stopped early still releases its instance (an instance closed already
  // answers 0x7800000).
  if (ulCamera_Close(h)) vError_Delete();
  sapsim::vSetControlLineHook(nullptr, nullptr);
  if (data) ulData_DeleteHandle(&data);
}

void TWorld::lines(void* self, uint32_t lines) { static_cast<TWorld*>(self)->head.vSetControlLines(uint8_t(lines)); }

uint32_t TWorld::open() {
  if (uint32_t e = ulCamera_Create(h)) return e;
  return ulCamera_Open(h, cameraIni.c_str(), "Camera");
}

uint32_t frameNumber(QVIMAGEHANDLE image) {
  int32_t lines = 0, columns = 0, firstLine = 0, firstColumn = 0;
  void* address = nullptr;
  if (ulImage_GetSize(image, &lines, &columns, &firstLine, &firstColumn) ||
      ulImage_GetAddress(image, firstLine, firstColumn, &address) || !address)
    return 0;
  uint32_t number = 0;
  std::memcpy(&number, address, 4);
  return number;
}

}  // namespace framecamtest
