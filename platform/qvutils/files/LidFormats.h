// EULUMDAT (".ldt") and IES LM-63 (".ies", TILT=NONE) LID files on the LID model.
// Readers expand every symmetry into C planes from 0° up to below 360°; values become
// cd per 1000 lm with the lamp flux as the model's luminous flux. Damaged files raise
// 0x3300000 with a text that names the line.
#pragma once

#include <string>
#include <string_view>

#include "TLvkData.h"

namespace qvutils::lidformat {

void vReadLdt(std::string_view text, Gyra::TLvkData& lid, const std::string& name);
std::string sWriteLdt(const Gyra::TLvkData& lid);
void vReadIes(std::string_view text, Gyra::TLvkData& lid, const std::string& name);
std::string sWriteIes(const Gyra::TLvkData& lid);

// Sets grid and values (C-major) and marks the LID valid; angles strictly increasing.
void vSetGrid(Gyra::TLvkData& lid, const std::vector<double>& c, const std::vector<double>& g,
              const std::vector<double>& values);

}  // namespace qvutils::lidformat
