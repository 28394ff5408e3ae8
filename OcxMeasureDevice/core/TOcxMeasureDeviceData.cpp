/*
 * Reads the logged data of auxiliary devices from an ini file and turns it into export text. The
 * set reads the number of devices and lets each one read its own section, where names and rows are
 * checked against the stated counts before they are kept. For a device, Phi values, time stamps
 * and result rows share the row index. Export runs the other way: sDeviceExportText makes one
 * block per device, and the save functions pass the text to vWriteTextFile. Objects may hold a log
 * report, which is not part of the data and is not copied.
 */
#include "TOcxMeasureDeviceData.h"

#include <charconv>
#include <cstdio>

#include "AtomicFile.h"
#include "IniCount.h"
#include "QVIniFile.h"
#include "ResultText.h"
#include "TExactDateTime.h"
#include "TFormatNumber.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TReportFile.h"
#include "qvexception.h"

namespace {

// Upper limits for the counts in a file. lReadCount also compares with the number of keys or
// sections present, so a damaged count is stopped before memory is reserved for it.
constexpr int32_t kMaxDevices = 10000;
constexpr int32_t kMaxResults = 10000;
constexpr int32_t kMaxRows = 10000000;

std::unique_ptr<TReportFile> pOpenReport() {
  auto report = std::make_unique<TReportFile>("OcxMeasureDevice");
  auto& config = getGyraGlobalConfig();
  const int32_t level = config.lCommonReadLong("ReportFile", "OcxMeasureDeviceDebugLevel", 0);
  // The low byte alone counts: a setting of 256 gives 0 and leaves the log off. The flush setting
  // is looked up just for an active log.
  report->vSetLogLevel(static_cast<uint8_t>(level & 0xFF));
  if ((level & 0xFF) != 0) {
    report->vLogActivate(true);
    report->vFlushActivate(config.bCommonReadBool("ReportFile", "OcxMeasureDeviceFlush", false));
  }
  return report;
}

void vLog(const std::unique_ptr<TReportFile>& report, const char* what) {
  // The pointer may be empty, as a copied TOcxMeasureDeviceData does not open a report.
  if (report && report->bGetLogActive()) report->vWrite(1, "%s", what);
}

// Standard decimal conversion of one piece: text that is not a number gives 0.
double dPiece(std::string_view piece) {
  size_t b = 0;
  while (b < piece.size() && (piece[b] == ' ' || piece[b] == '\t')) ++b;
  if (b < piece.size() && piece[b] == '+') ++b;
  double v = 0.0;
  auto r = std::from_chars(piece.data() + b, piece.data() + piece.size(), v);
  // Text after the number is ignored, so "3.5abc" gives 3.5; a number too large for double gives
  // 0.
  return r.ec == std::errc() ? v : 0.0;
}

}  // namespace

TOcxMeasureDeviceData::TOcxMeasureDeviceData() : mpReport(pOpenReport()) {}

// Takes over the logged data but not mpReport, which belongs to the other object.
TOcxMeasureDeviceData::TOcxMeasureDeviceData(const TOcxMeasureDeviceData& other)
    : msName(other.msName),
      mvsResultNames(other.mvsResultNames),
      mvdPhi(other.mvdPhi),
      mvdTimeStamps(other.mvdTimeStamps),
      mvvdData(other.mvvdData) {}

// mpReport stays as it is: the target goes on with its own report, if it has one.
TOcxMeasureDeviceData& TOcxMeasureDeviceData::operator=(const TOcxMeasureDeviceData& other) {
  vLog(mpReport, "TOcxMeasureDeviceData::operator=");
  if (this != &other) {
    msName = other.msName;
    mvsResultNames = other.mvsResultNames;
    mvdPhi = other.mvdPhi;
    mvdTimeStamps = other.mvdTimeStamps;
    mvvdData = other.mvvdData;
  }
  return *this;
}

TOcxMeasureDeviceData::~TOcxMeasureDeviceData() = default;

// Row D0 = "12.5|45000.25|1|2" with two results stores Phi 12.5, the time 45000.25 and the results
// 1 and 2.
void TOcxMeasureDeviceData::ReadDataFromQVL(const QVIniFile& ini, const std::string& section) {
  vLog(mpReport, "TOcxMeasureDeviceData::ReadDataFromQVL()");
  try {
    // Read first, because the error for a bad row names the device.
    msName = ini.sReadString(section, "Name", "");
    mvsResultNames.clear();
    // Result names and data rows are keys of the device's section.
    const int64_t keys = qv::llKeyCount(ini, section);
    const int32_t m = ocx::lReadCount(ini, section, "NumberResults", kMaxResults, keys);
    for (int32_t k = 0; k < m; ++k) {
      mvsResultNames.push_back(ini.sReadString(section, "ResultName" + std::to_string(k), ""));
    }
    const int32_t r = ocx::lReadCount(ini, section, "NumberData", kMaxRows, keys);
    mvdPhi.assign(static_cast<size_t>(r), 0.0);
    mvdTimeStamps.assign(static_cast<size_t>(r), 0.0);
    mvvdData.clear();
    std::vector<double> pieces;
    for (int32_t j = 0; j < r; ++j) {
      const std::string key = "D" + std::to_string(j);
      const std::string row = ini.sReadString(section, key, "");
      pieces.clear();
      size_t pos = 0;
      // The end of the text acts as a last bar, and empty pieces are dropped: "12.5|3|" gives two
      // pieces. An empty row runs the loop once and gives none.
      while (pos <= row.size()) {
        size_t bar = row.find('|', pos);
        if (bar == std::string::npos) bar = row.size();
        if (bar > pos) pieces.push_back(dPiece(std::string_view(row).substr(pos, bar - pos)));
        pos = bar + 1;
      }
      // Phi and the time come before the m results. This test has to precede the use of pieces[0]
      // and pieces[1], as an empty row has neither. The message takes the 2 off again, so it
      // reports -2 for an empty row.
      if (pieces.size() != static_cast<size_t>(m) + 2) {
        throw qv::error(
            0x5100000, __FILE__, __LINE__,
            QV_LANG("Ungültige Anzahl der Messgeräte-Ergebnisse (Gerät: %s, Eintrag '%s', erwartet: %d, gelesen: %d)",
                    "Invalid OCX device data result number (device: %s, entry '%s', expected: %d, read: %d)"),
            msName.c_str(), key.c_str(), m, static_cast<int>(pieces.size()) - 2);
      }
      // Text that is no number has already become 0 in dPiece; this stops values that are numbers
      // but no usable time, before the row is stored.
      ocx::vCheckTime(section, key, pieces[1], TExactDateTime::bIsValid(pieces[1]));
      mvdPhi[static_cast<size_t>(j)] = pieces[0];
      mvdTimeStamps[static_cast<size_t>(j)] = pieces[1];
      mvvdData.emplace_back(pieces.begin() + 2, pieces.end());
    }
  }
  QV_CATCH_TRACE("TOcxMeasureDeviceData::ReadDataFromQVL")
}

TOcxMeasureDevicesData::TOcxMeasureDevicesData() : mpReport(pOpenReport()) {}

// Unlike a copied single device, a copied set opens a report of its own.
TOcxMeasureDevicesData::TOcxMeasureDevicesData(const TOcxMeasureDevicesData& other)
    : mvDevices(other.mvDevices), mpReport(pOpenReport()) {}

TOcxMeasureDevicesData& TOcxMeasureDevicesData::operator=(const TOcxMeasureDevicesData& other) {
  vLog(mpReport, "TOcxMeasureDevicesData::operator=");
  if (this != &other) mvDevices = other.mvDevices;
  return *this;
}

TOcxMeasureDevicesData::~TOcxMeasureDevicesData() = default;

void TOcxMeasureDevicesData::ReadDataFromQVL(const QVIniFile& ini, const std::string& section) {
  vLog(mpReport, "TOcxMeasureDevicesData::ReadDataFromQVL()");
  try {
    mvDevices.clear();
    const std::string s = section.empty() ? std::string("OCXMeasureDevicesData") : section;
    // Each device has a section of its own, so the number of sections in the file bounds the
    // count.
    const int32_t n = ocx::lReadCount(ini, s, "Number", kMaxDevices, qv::llSectionCount(ini));
    // After clear, resize builds fresh devices, so nothing of an earlier file remains. Each of
    // them opens its report on construction.
    mvDevices.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      mvDevices[static_cast<size_t>(i)].ReadDataFromQVL(ini, s + "/Device" + std::to_string(i));
    }
  }
  QV_CATCH_TRACE("TOcxMeasureDevicesData::ReadDataFromQVL")
}

// The reference points into mvDevices, so it must not be used after the set is read or assigned
// again.
const TOcxMeasureDeviceData& TOcxMeasureDevicesData::rGetDevice(int i) const {
  if (i < 0 || i >= iGetNumberOfDevices()) {
    throw qv::error(0x7400000, __FILE__, __LINE__, "Index=%d, Length=%d", i, iGetNumberOfDevices());
  }
  return mvDevices[static_cast<size_t>(i)];
}

namespace ocx {

// Gives a heading line and one line per row, ended by bare line feeds that vWriteTextFile turns
// into CR LF. Date and time are separate columns, whereas the grid and the clipboard join them.
// Phi is formatted with 5 and the results with 8; the clipboard uses 8 for both.
std::string sDeviceExportText(const TOcxMeasureDeviceData& device) {
  TFormatNumber phiFormat(5, false), valueFormat(8, false);
  for (TFormatNumber* f : {&phiFormat, &valueFormat}) {
    f->setEndingZeros(true);
    f->setSpaces(false);
  }
  std::string out = TLanguage::TLanguageString("Nr.", "No.");
  out += '\t';
  out += TLanguage::TLanguageString("Datum [yyyy-mm-dd]", "Date [yyyy-mm-dd]");
  out += '\t';
  out += TLanguage::TLanguageString("Zeit [hh:mm:ss]", "Time [hh:mm:ss]");
  // The names follow "Phi" after a TAB and are joined by TABs: none leaves a trailing TAB.
  out += "\tPhi [°]\t";
  for (int k = 0; k < device.iGetNumberOfResults(); ++k) out += (k ? "\t" : "") + device.rGetResultName(k);
  out += '\n';
  for (int j = 0; j < device.iGetNumberOfData(); ++j) {
    const double stamp = device.rGetTimeStamps()[static_cast<size_t>(j)];
    // Rows count from 0, padded to 5 characters: row 7 becomes four spaces and a 7.
    out += sInt(j, 5) + '\t' + TExactDateTime::sGetString(stamp, "%y-%m-%d") + '\t' + TExactDateTime::sGetString(stamp, "%h:%n:%s") + '\t' +
           phiFormat.format(device.rGetPhiValues()[static_cast<size_t>(j)]) + '\t';
    const auto& row = device.rGetData(j);
    // The first value gets no TAB of its own, since the one after Phi is already there.
    for (size_t k = 0; k < row.size(); ++k) out += (k ? "\t" : "") + valueFormat.format(row[k]);
    out += '\n';
  }
  return out;
}

void vSaveDevice(const TOcxMeasureDeviceData& device, const std::string& path, bool append) {
  if (path.empty()) return;
  vWriteTextFile(path, sDeviceExportText(device), append);
}

// Joins the blocks, each with its own heading line, and writes them in one go, so a failed write
// does not leave a file with just some of the devices. A set without devices gives an empty file.
void vSaveDevices(const TOcxMeasureDevicesData& devices, const std::string& path) {
  if (path.empty()) return;
  std::string text;
  for (int i = 0; i < devices.iGetNumberOfDevices(); ++i) text += sDeviceExportText(devices.rGetDevice(i));
  vWriteTextFile(path, text);
}

}  // namespace ocx
