// A job file as the jobs read their values from it. A value that is written but does not
// read as what the job asks for (a number, a whole number, a switch) stops the reading
// with an error naming the file, the job, the section, the key and the value; the ini
// text alone would answer the default instead and the job would run with it. Numbers must
// be finite and within single precision, in which job files store them. A missing key
// still gives the default, and everything else passes to the ini text unchanged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "QVIniFile.h"

class TJobValueIni : public QVIniFile {
 public:
  explicit TJobValueIni(QVIniFile& ini) : _ini(ini) {}

  // The job (from 1) whose sections are read now; 0 for the file's own sections.
  void vSetJob(int job) { _iJob = job; }

  void vReadSections(std::vector<std::string>& names) const override { _ini.vReadSections(names); }
  std::string sGetFileName() const override { return _ini.sGetFileName(); }
  unsigned uGetStringSize() const override { return _ini.uGetStringSize(); }
  void vWriteToString(char* buf, unsigned size) const override { _ini.vWriteToString(buf, size); }
  bool bSectionExists(std::string_view section) const override { return _ini.bSectionExists(section); }
  void vReadSection(std::string_view section, std::vector<std::string>& keys) const override {
    _ini.vReadSection(section, keys);
  }
  void vCopySection(const QVIniFile& source, std::string_view section) override { _ini.vCopySection(source, section); }
  void vDeleteSection(std::string_view section) override { _ini.vDeleteSection(section); }
  void vRenameSection(std::string_view from, std::string_view to) override { _ini.vRenameSection(from, to); }
  void vDeleteSubsections(std::string_view prefix) override { _ini.vDeleteSubsections(prefix); }
  bool bValueExists(std::string_view section, std::string_view key) const override {
    return _ini.bValueExists(section, key);
  }
  void vDeleteEntry(std::string_view section, std::string_view key) override { _ini.vDeleteEntry(section, key); }
  std::string sReadString(std::string_view section, std::string_view key, std::string_view def) const override {
    return _ini.sReadString(section, key, def);
  }
  bool bReadBool(std::string_view section, std::string_view key, bool def) const override;
  double dReadFloat(std::string_view section, std::string_view key, double def) const override;
  int32_t iReadInteger(std::string_view section, std::string_view key, int32_t def) const override;
  int64_t iReadLongLong(std::string_view section, std::string_view key, int64_t def) const override;
  void vWriteString(std::string_view section, std::string_view key, std::string_view value) override {
    _ini.vWriteString(section, key, value);
  }
  void vWriteBool(std::string_view section, std::string_view key, bool value) override {
    _ini.vWriteBool(section, key, value);
  }
  void vWriteFloat(std::string_view section, std::string_view key, double value) override {
    _ini.vWriteFloat(section, key, value);
  }
  void vWriteInteger(std::string_view section, std::string_view key, int32_t value) override {
    _ini.vWriteInteger(section, key, value);
  }
  void vWriteLongLong(std::string_view section, std::string_view key, int64_t value) override {
    _ini.vWriteLongLong(section, key, value);
  }
  std::string sGetFileText() const override { return _ini.sGetFileText(); }

 private:
  // The written value of a key, or null when the key is missing.
  const std::string* _pWritten(std::string_view section, std::string_view key, std::string& value) const;
  // 0x5100000: the value of the key is not what the job asks for (the reason in both languages).
  [[noreturn]] void _vRefuse(std::string_view section, std::string_view key, const std::string& value,
                             const char* de, const char* en) const;

  QVIniFile& _ini;
  int _iJob = 0;
};
