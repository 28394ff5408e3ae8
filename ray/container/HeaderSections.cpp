#include "HeaderSections.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "IniCount.h"
#include "QVIniFile.h"
#include "TFormatNumber.h"
#include "TextCodec.h"

namespace Gyra {

namespace {

constexpr const char* kLamps = "Lampe";
constexpr const char* kTotal = "Gesamtlichtstrom";

// A lamp's flux as the lamp editor takes it: a lone decimal comma is a point.
double dLampNumber(std::string text) {
  if (text.find('.') == std::string::npos && text.find(',') == text.rfind(',') && text.find(',') != std::string::npos)
    text[text.find(',')] = '.';
  const auto v = qv::parseDouble(text);
  return v && std::isfinite(*v) ? *v : 0.0;
}

}  // namespace

double dLampFluxSum(const QVIniFile& header) {
  // Every lamp has its flux key: the keys of the section bound the count.
  const int n = qv::lCheckCount(header, kLamps, "Anzahl", header.iReadInteger(kLamps, "Anzahl", 0), INT32_MAX,
                                qv::llKeyCount(header, kLamps));
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += dLampNumber(header.sReadString(kLamps, "Lichtstrom" + std::to_string(i), ""));
  return sum;
}

std::string sLampTotalText(double sum) { return TFormatNumber(6).format(sum); }

void vWriteLampTotal(QVIniFile& header) {
  if (!header.bValueExists(kLamps, kTotal)) return;
  const double sum = dLampFluxSum(header);
  const std::string text = sLampTotalText(sum);
  const std::string stated = header.sReadString(kLamps, kTotal, "");
  // The text written keeps 6 digits: a total within them of the sum states it already.
  if (stated == text || std::fabs(dLampNumber(stated) - sum) <= 5e-6 * std::fabs(sum)) return;
  header.vWriteString(kLamps, kTotal, text);
}

void vMakeLidHeader(QVIniFile& lid) {
  lid.vDeleteSection("Strahlen");
  std::vector<std::string> sections;
  lid.vReadSections(sections);
  for (const std::string& s : sections)
    if (s.rfind("ObjektivWechsel/", 0) == 0) lid.vDeleteSection(s);
  lid.vDeleteSection("ObjektivWechsel");
  lid.vDeleteSection("CalibrationData");
  if (lid.bValueExists("Dateien", "Referenzphotometer") && lid.sReadString("Dateien", "Referenzphotometer", "").empty())
    lid.vDeleteEntry("Dateien", "Referenzphotometer");
  vWriteLampTotal(lid);
}

}  // namespace Gyra
