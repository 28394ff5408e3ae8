// Collects error and warning lines and turns an error with its trace into a readable
// report: code, program part, error type, place, application, command line, date,
// system, up-times and the whole call stack.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "TErrorInfo.h"

class TErrorObject {
 public:
  TErrorObject() = default;
  explicit TErrorObject(const TErrorInfo& info) { vAddError(info); }
  virtual ~TErrorObject() = default;

  bool bIsError() const { return !svErrors.empty(); }
  bool bIsWarning() const { return !svWarnings.empty(); }
  void vAddError(const char* text);
  // The report of the calling thread's pending error.
  void vAddError();
  void vAddError(const TErrorInfo& info);
  void vAddWarning(const char* text);
  void vAddWarning(const TErrorInfo& info);
  // Appends the report lines of info (none for an information without entries).
  static void _vAddErrorInfo(const TErrorInfo& info, std::vector<std::string>& out);

  std::vector<std::string>& svrGetErrors() { return svErrors; }
  std::vector<std::string>& svrGetWarnings() { return svWarnings; }
  // Every line followed by "\n".
  void vGetErrors(std::string& text) const;
  void vGetWarnings(std::string& text) const;
  void vAddObject(const TErrorObject& other);
  void vClear();
  // The error lines one after another, nothing between them; warnings are not written.
  void vSave(FILE* f) const;

  // Names of the tables ("" when the masked code has no row), in the current language.
  static std::string sGetProgramPartName(uint32_t code);  // code & 0xFF000
  static std::string sGetErrorTypeName(uint32_t code);    // code & 0xFF00000

 private:
  std::vector<std::string> svErrors;
  std::vector<std::string> svWarnings;
};
