// Lists of plane positions read from a counted text list (1), a CSV file (2) or a plain
// list of pairs (any other number), and the illuminance results written back.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TAttributeData.h"

class TPosList : public TAttributeData {
 public:
  static constexpr size_t kMaxPositions = 1024;
  using TPositions = std::vector<std::pair<double, double>>;

  explicit TPosList(const char* language);

  // On failure message holds the reason in the list's language and list is unchanged. A
  // list that is no text, holds a word where a number belongs (a number beyond the range of
  // doubles, "nan", "inf"), or yields no position is refused naming the file, the line and
  // what is wrong there. A decimal comma between digits reads as the point.
  bool bLoad(int format, const std::string& path, std::string& message, TPositions& list);
  // Replaces the file at path only once the new one is complete.
  bool bSave(int format, const std::string& path, const TPositions& list, const std::vector<double>& values,
             std::string& message);
  // The bytes of a results file: format 1 one CSV record "x;y;value" a point (the shortest
  // exact digits, CR LF), any other "%lf %lf %lf\n". Points without a value are left out.
  static std::string sResultText(int format, const TPositions& list, const std::vector<double>& values);

  // The format of the list a name stands for, the one rule of the run and the page: 1 for
  // the extension ".txt", 2 for ".csv" (either written in any case), else 0 (plain pairs).
  static int iFormatFromName(const std::string& name);

 private:
  std::string _sMessage(const char* key, const std::string& path);
  // cpFileLoadErr naming path, and on a line of its own what is wrong (on line, from 1).
  std::string _sLoadError(const std::string& path, int line, const std::string& reason);
  // Why path (a folder, a FIFO, a device, a socket) is not opened, in the list's language.
  std::string _sNotRegular(const std::string& path);
  // Why word is no number a list can hold (kind: what the reader found).
  std::string _sWordError(int kind, std::string_view word);
  // The words of a list's file, read a block at a time (TPosList.cpp).
  class TWordReader;
  // What kind of number word is (TNumber in TPosList.cpp); a word longer than kept is none.
  static int _iNumber(const TWordReader& in, std::string_view word, double& value);
  bool _bLoadCounted(const std::string& path, TWordReader& in, TPositions& read, std::string& message);
  bool _bLoadPairs(const std::string& path, TWordReader& in, TPositions& read, std::string& message);
  bool _bLoadCsv(const std::string& path, TPositions& read, std::string& message);
};
