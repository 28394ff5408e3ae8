// The process-wide image ticker: one thread that every 10 ms serves the connectors in
// its table (at most ten). It runs while any connector is entered and is joined when
// the last one leaves; a leaving connector closes the gap in the table.
#pragma once

#include <cstdint>

namespace framecam {

class CBasisConnector;

// 0x9000000 "not enough connector instances" when ten are entered already.
uint32_t ulRegisterConnector(CBasisConnector* connector);
// Waits for a tick that is serving the connectors to end.
void vUnregisterConnector(CBasisConnector* connector);
bool bTickerRunning();
// True in the ticker's thread, that is inside a tick (a receiver called from it).
bool bOnTickerThread();

}  // namespace framecam
