// Functions of the digital IO boards' vendor libraries, as libqvinterface.so calls them:
// the relay board's "libArcPCI.so" (success is -1) and ADDI-DATA's "libAddiData.so"
// (i_ functions: 0 is success; b_ functions: non-zero is success).
#pragma once

#include <cstdint>

// Relay board; the board number is 1.
using FnPciRelay8Init = int32_t (*)(int32_t board);
using FnPciRelay8Close = int32_t (*)(int32_t board);
using FnPciRelay8OptoInputGroupRead = int32_t (*)(int32_t board, uint8_t* inputs);
using FnPciRelay8RelaysEnable = int32_t (*)(int32_t board, int32_t enable);
using FnPciRelay8RelayGroupWrite = int32_t (*)(int32_t board, uint8_t relays);
constexpr int32_t kArcPciOk = -1;

// ADDI-DATA driver; port 0 holds the 16 digital lines.
using FnAddiOpenWin32Driver = int32_t (*)(int32_t board, int32_t* driver);
using FnAddiGetCurrentDriverHandle = int32_t (*)(int32_t* driver);
using FnAddiCloseWin32Driver = int32_t (*)(int32_t driver);
using FnAddiGetLastError = int32_t (*)(int32_t driver, int32_t* function, int32_t* code, int32_t* level);
using FnAddiFormatErrorMessage = int32_t (*)(int32_t driver, int32_t code, char* text, int32_t textSize,
                                             int32_t function, char* name, int32_t nameSize);
using FnAddiSetDigitalOutputMemoryOn = int32_t (*)(int32_t driver);
using FnAddiSet16DigitalOutputsOn = int32_t (*)(int32_t driver, int32_t port, uint32_t bits);
using FnAddiSet16DigitalOutputsOff = int32_t (*)(int32_t driver, int32_t port, uint32_t bits);
using FnAddiGet16DigitalOutputStatus = int32_t (*)(int32_t driver, int32_t port, uint32_t* bits);
using FnAddiRead16DigitalInputs = int32_t (*)(int32_t driver, int32_t port, uint32_t* bits);
constexpr int32_t kAddiDriverAlreadyOpen = -111;
