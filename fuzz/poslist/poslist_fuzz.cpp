// Fuzz entry of the LID filter's position lists: the first input byte picks the format
// (counted text list ".txt", CSV ".csv", plain pairs) and the language, the rest is the file,
// read by path as the filter's settings read it. A list read is written back as results in
// each format. A list is either refused with a message or read whole within its limit, with
// at least one position and finite numbers only; anything else (a crash, a list beyond the
// limit, an empty one, "nan" or "inf" taken, a refusal without a message) is a finding.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "TPosList.h"
#include "qvexception.h"
#include "qvutils_ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kNames[] = {"list.dat", "list.txt", "list.csv"};
  const int format = data[0] % 3;
  const std::string file = fuzzsupport::write(kNames[format], data + 1, size - 1);
  try {
    TPosList reader(data[0] & 0x80 ? "ENU" : "DEU");
    std::string message;
    TPosList::TPositions list{{1.5, 2.5}};
    const bool read = reader.bLoad(format, file, message, list);
    if (read ? !message.empty() || list.empty() || list.size() > TPosList::kMaxPositions : message.empty())
      __builtin_trap();
    for (const auto& [x, y] : list)
      if (read && !(std::isfinite(x) && std::isfinite(y))) __builtin_trap();
    std::vector<double> values(list.size());
    for (size_t i = 0; i < values.size(); ++i) values[i] = list[i].first * list[i].second;
    for (int out : {0, 1}) {
      const std::string saved = (fuzzsupport::folder() / (out ? "results.txt" : "results.dat")).string();
      if (!reader.bSave(out, saved, list, values, message) && message.empty()) __builtin_trap();
    }
  } catch (const qv::Error&) {
  }
  qv::deleteError();
  vError_Delete();
  return 0;
}
