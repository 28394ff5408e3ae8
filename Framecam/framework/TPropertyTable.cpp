#include "TPropertyTable.h"

#include <stdexcept>
#include <string>

#include "TextCodec.h"
#include "qvutils_data.h"

namespace framecam {

namespace {

void putText(unsigned char* entry, size_t offset, size_t room, const std::string& text) {
  if (text.size() > room) throw std::length_error("Property table text too long: " + text);
  for (size_t i = 0; i < text.size(); ++i) entry[offset + i] = static_cast<unsigned char>(text[i]);
}

void putInt(unsigned char* entry, size_t offset, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  for (size_t i = 0; i < 4; ++i) entry[offset + i] = static_cast<unsigned char>(u >> (8 * i));
}

}  // namespace

TPropertyTable::TPropertyTable(std::initializer_list<TPropertyDecl> declarations)
    : mBytes((declarations.size() + 1) * kPropertyEntrySize, 0) {
  unsigned char* entry = mBytes.data();
  for (const auto& d : declarations) {
    putText(entry, 0, kPropertyNameSize - 1, d.name);
    putInt(entry, 32, d.type);
    putInt(entry, 36, d.count);
    putInt(entry, 40, d.flag);
    putText(entry, 44, kPropertyTextSize, qv::toCp1252(d.german));
    putText(entry, 76, kPropertyTextSize, qv::toCp1252(d.english));
    putText(entry, 108, kPropertyTextSize, qv::toCp1252(d.unit));
    entry += kPropertyEntrySize;  // reserved and initial value stay zero
  }
}

const TPropertyTable& commonPropertyTable() {
  static const TPropertyTable table{
      {"CLASS_CAMERA_POINTER", kPropertyPointer, 1, 0, "Kamera-Instanzzeiger", "Camera instance pointer"},
      {"CLASS_CAMERA_NAME", kPropertyText, 0, 0, "Kamera-Klassenname", "Camera class name"},
      {"CLASS_GRABBER_POINTER", kPropertyPointer, 1, 0, "Framegrabber-Instanzzeiger", "Pointer to grabber instance"},
      {"CLASS_GRABBER_NAME", kPropertyText, 0, 0, "Framegrabber-Klassenname", "Framegrabber class name"},
      {"CLASS_CONNECTOR_POINTER", kPropertyPointer, 1, 0, "Connector-Instanzzeiger", "Connector instance pointer"},
      {"CLASS_CONNECTOR_NAME", kPropertyText, 0, 0, "Connector-Klassenname", "Connector class name"},
      {"CLASS_DEBUG", kPropertyU32, 1, 0, "Debugflag", "Debugflag"},
  };
  return table;
}

}  // namespace framecam
