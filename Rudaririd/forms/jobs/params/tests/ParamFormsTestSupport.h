// What the job parameter page tests share: the access level for a scope, a parameter
// object in block mode, and typing into a number field as a user would.
#pragma once

#include <QLineEdit>
#include <QTest>
#include <string>

#include "AccessLevel.h"
#include "TDoubleEdit.h"
#include "TGenerateRaysParam.h"

namespace paramforms {

class TAccessLevelGuard {
 public:
  explicit TAccessLevelGuard(int8_t level) : mPrevious(raysmith::cGetAccessLevel()) { raysmith::vSetAccessLevel(level); }
  ~TAccessLevelGuard() { raysmith::vSetAccessLevel(mPrevious); }
  TAccessLevelGuard(const TAccessLevelGuard&) = delete;
  TAccessLevelGuard& operator=(const TAccessLevelGuard&) = delete;

 private:
  int8_t mPrevious;
};

// Ray counts per block: no format is built in block mode yet.
class TBlockParam : public TGenerateRaysParam {
 public:
  explicit TBlockParam(std::initializer_list<int> counts) {
    _vSetRayBlocksMode(true);
    int block = 1;
    for (int c : counts) SetRayCount(c, block++);
    SetBlockCount(static_cast<int>(counts.size()));
  }
};

// Replaces the field's text key by key and ends the editing, as a user does.
inline void type(TDoubleEdit* edit, const char* text) {
  edit->lineEdit()->selectAll();
  QTest::keyClicks(edit->lineEdit(), text);
  emit edit->editingFinished();
}

}  // namespace paramforms
