// Lists of plane positions read from a counted text list (1), a CSV file (2) or a plain
// list of pairs (any other number), and the illuminance results written back.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "TAttributeData.h"

class TPosList : public TAttributeData {
 public:
  static constexpr size_t kMaxPositions = 1024;
  using TPositions = std::vector<std::pair<double, double>>;

  explicit TPosList(const char* language);

  // On failure message holds the reason in the list's language and list is unchanged.
  bool bLoad(int format, const std::string& path, std::string& message, TPositions& list);
  // Replaces the file at path only once the new one is complete.
  bool bSave(int format, const std::string& path, const TPositions& list, const std::vector<double>& values,
             std::string& message);
  // The bytes of a results file: format 1 one CSV record "x;y;value" a point (the shortest
  // exact digits, CR LF), any other "%lf %lf %lf\n". Points without a value are left out.
  static std::string sResultText(int format, const TPositions& list, const std::vector<double>& values);

  // 1 for a name with ".txt", else 2 with ".csv", else 0.
  static int iFormatFromName(const std::string& name);

 private:
  std::string _sMessage(const char* key, const std::string& path);
  bool _bLoadCounted(const std::string& path, TPositions& list, std::string& message);
  bool _bLoadPairs(const std::string& path, TPositions& list, std::string& message);
  bool _bLoadCsv(const std::string& path, TPositions& list, std::string& message);
};
