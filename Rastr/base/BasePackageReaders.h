// Least forms of base-package classes whose one-line readers the programs call.
// Each holds what its readers return, filled through the constructor or a setter.
#pragma once

#include <cstdint>

// The axis ticks are the base package's own; the forms (picture view, graph display, ini
// editor) live in the widget library.
#include "TSkalierungDiagramm.h"

namespace Rastr {

class TCorrectLinear {
 public:
  explicit TCorrectLinear(int size = 0) : _iSize(size) {}
  int iGetSize() const { return _iSize; }

 private:
  int _iSize;
};

}  // namespace Rastr
