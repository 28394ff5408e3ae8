/*
 * Clears the rings on request and refills the receive ring through the port's own Read, at most a
 * quarter buffer at a time.
 */
#include "CPortTransfer.h"

CPortTransfer::CPortTransfer(int32_t bufferSize)
    : bufferSize_(bufferSize), transmit_(bufferSize), receive_(bufferSize), scratch_(size_t(bufferSize), 0) {}

void CPortTransfer::ClearRings(int32_t kind) {
  if (kind == 0 || kind == 2) transmit_.Clear();
  if (kind == 1 || kind == 2) receive_.Clear();
}

int32_t CPortTransfer::Pump() {
  const int32_t quarter = bufferSize_ / 4;
  while (quarter + 1 < receive_.Free()) {
    const int32_t n = Read(scratch_.data(), quarter, 0);
    // An empty or failed read ends the loop; Pump still returns 0.
    if (n <= 0) break;
    receive_.Append(scratch_.data(), n);
  }
  return 0;
}
