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

const TPropertyTable& cameraPropertyTable() {
  static const TPropertyTable table{
      {"CLASS_CAMERA_NAME", kPropertyText, 0, 0, "Kamera-Klassenname", "Camera class name"},
      {"CLASS_CAMERA_STATUS", kPropertyU32, 1, 0, "Kamerainstanzstatus", "Camera instance status"},
      {"COMMON_NAME_CAMERA", kPropertyText, 0, 1, "Kameraname", "Name of camera"},
      {"COMMON_NUMBER_CAMERA", kPropertyText, 0, 1, "Kameraseriennummer", "Serial number of camera"},
      {"COMMON_NAME_SENSOR", kPropertyText, 0, 1, "Sensorname", "Name of sensor"},
      {"COMMON_TYP_SENSOR", kPropertyText, 0, 1, "Sensortyp", "Type of sensor"},
      {"COMMON_NUMBER_SENSOR", kPropertyText, 0, 1, "Sensornummer", "Serial number of sensor"},
      {"COMMON_CAMERADATAWIDTH", kPropertyU32, 1, 1, "Datenbreite der Kamera", "data width of the camera"},
      {"LENS_NAME", kPropertyText, 0, 1, "Objektivname", "Name of lens"},
      {"LENS_NUMBER", kPropertyText, 0, 1, "Objektivnummer", "Number of lens"},
      {"LENS_APERTURE", kPropertyF64, 1, 1, "Apertur", "Apertur"},
      {"LENS_ZOOM", kPropertyF64, 1, 1, "Zoom", "Zoom"},
      {"FILTER_WHEEL_AVAIL", kPropertyU32, 1, 1, "Filterrad verfügbar", "Filter wheel available"},
      {"FILTER_WHEEL_GREY", kPropertyU32, 1, 1, "Graufilter-Filterrad", "Grey filter wheel"},
      {"FILTER_WHEEL_MIN", kPropertyU32, 1, 1, "Filterrad minimale Position", "Filter wheel min position"},
      {"FILTER_WHEEL_MAX", kPropertyU32, 1, 1, "Filterrad maximale Position", "Filter wheel max position"},
      {"FILTER_WHEEL_STEPS", kPropertyU32, 1, 1, "Filterrad Schritte", "Filter wheel steps"},
      {"FILTER_WHEEL_POS", kPropertyU32, 1, 1, "Filterrad akt. Position", "Filter wheel current position"},
      {"CAN_WAIT_FOR_WHEEL", kPropertyU32, 1, 1, "Funktioniert 'Wait for wheel?'", "Work 'Wait for wheel?'"},
      {"START_FILTER_WHEEL", kPropertyU32, 1, 1, "Start Filterrad", "Start filter wheel"},
      {"WAIT_FOR_FILTER_WHEEL", kPropertyU32, 1, 1, "Warten auf Filterrad", "Wait for filter wheel"},
      {"FILTER_WHEEL_NAMES", kPropertyText, 0, 1, "Namen der Filter", "Names of filter"},
      {"FILTER_WHEEL_FILE", kPropertyText, 0, 1, "Filterrad INI-File", "Fitler wheel ini file"},
      {"INTEGRATION_MODE", kPropertyU32, 1, 1, "Integrationsmode", "Integration mode"},
      {"CFA_AVAILABLE", kPropertyU32, 1, 1, "CFA-Kamera?", "CFA camera?"},
      {"MOSAIK_DX", kPropertyU32, 1, 1, "Mosaik DX", "Mosaic DX"},
      {"MOSAIK_DY", kPropertyU32, 1, 1, "Mosaik DY", "Mosaic DY"},
      {"MOSAIK_XSTART", kPropertyU32, 1, 1, "Mosaik X-Start", "Mosaic X-start"},
      {"MOSAIK_YSTART", kPropertyU32, 1, 1, "Mosaik Y-Start", "Mosaic Y-start"},
      {"FILTER_GREY_HANDLE", kPropertyPointer, 1, 1, "Graufilterhandle", "Grey filter handle"},
      {"FOCUS_HANDLE", kPropertyPointer, 1, 1, "Fokuseinstellungshandle", "Focus adjustment handle"},
      {"CCF_HANDLE", kPropertyPointer, 1, 1, "CCF-Korrektur-Handle", "CCF correction handle"},
      {"IMAGE_BINNING", kPropertyU32, 2, 0, "Binning", "Binning"},
      {"IMAGE_RESOLUTION", kPropertyU32, 1, 0, "Bytes je Pixel", "Bytes per pixel"},
      {"IMAGE_TYP", kPropertyU32, 1, 0, "Bildtyp", "Type of image"},
      {"IMAGE_SIZE", kPropertyI32, 4, 0, "Bildgröße", "Size of image"},
      {"AOI_VISIBLE", kPropertyI32, 4, 0, "Sichtbarer Bildbereich", "Visible area"},
      {"AOI_DARK", kPropertyI32, 4, 0, "Dunkelstrombereich", "Dark current area"},
      {"AOI_OVER", kPropertyI32, 4, 0, "Übersteuerungskontrollbereich", "Overflow check area"},
      {"DARKAREA_VALUE", kPropertyF64, 1, 0, "Mittelwert Dunkelstrombereich", "Mean value dark area"},
      {"INTTIME_CURRENT", kPropertyF64, 1, 1, "Aktuelle Integrationszeit", "Current integration time", "s"},
      {"INTTIME_NORMAL", kPropertyF64, 1, 0, "Standardintegrationszeit", "Standard integration time", "s"},
      {"INTTIME_NEXT", kPropertyF64, 1, 1, "Größere Integrationszeit", "Greater integration time", "s"},
      {"INTTIME_PREVIOUS", kPropertyF64, 1, 1, "Kleinere Integrationszeit", "Smaller integration time", "s"},
      {"INTTIME_AUTO", kPropertyU32, 1, 1, "Automatische Integrationszeit", "Automatic integration time", "s"},
      {"INTTIME_STEPCONTROL_FILE", kPropertyText, 0, 1, "Dateiname des Stepcontrol", "File name of step control"},
      {"INTTIME_STEPCONTROL_HANDLE", kPropertyPointer, 1, 0, "Handle des Stepcontrol", "Handle of step control"},
      {"INTTIME_CHANGED", kPropertyU32, 1, 1, "Integrationszeit geändert?", "Integration time changed?", "s"},
      {"INTTIME_MODULATION_AVAIL", kPropertyU32, 1, 0, "Modulation verwenden möglich?", "Use of modulation possible?"},
      {"INTTIME_MODULATION_USE", kPropertyU32, 1, 1, "Modulation beachten?", "Use of modulation?", "Hz"},
      {"INTTIME_MODULATION_FREQU", kPropertyF64, 1, 1, "Frequenz der Modulation", "Frequency of modulation", "s"},
      {"INTTIME_SMEAR_AVAIL", kPropertyU32, 1, 1, "Smearkorrektur möglich?", "Smear correction possible?"},
      {"INTTIME_SMEAR_NUMBER", kPropertyU32, 1, 1, "Anzahl der Smearbilder", "Number of smear images"},
      {"LOG_REG_CAPTURECOUNT", kPropertyU32, 1, 0, "Aufgenommene Bilder", "Captured images"},
      {"LOG_REG_GAIN", kPropertyU32, 1, 1, "Verstärkung", "Gain"},
      {"LOG_REG_OFFSET", kPropertyU32, 1, 1, "Offset", "Offset"},
      {"LOG_REG_TEMPERATURE", kPropertyF64, 1, 1, "Temperatur", "Temperature"},
      {"SAVEIMAGE_CAPTURETIME", kPropertyF64, 1, 0, "Aufnahmezeitpunkt", "Capture time"},
      {"SCATTEREDLIGHT_FILE", kPropertyWideText, 0, 0, "Streulichtdatei", "Scattered light file"},
      {"SCATTEREDLIGHT_HANDLE", kPropertyPointer, 1, 0, "Streulichthandle", "Scattered light handle"},
      {"CAMTIMING_PIXELCLK", kPropertyU32, 1, 1, "PixelClock", "pixel clock"},
      {"CAMTIMING_FRAMERATE", kPropertyU32, 1, 1, "Bildrate", "frame rate"},
      {"CAMTIMING_HSYNCPOL", kPropertyU32, 1, 1, "Polarität HSync", "hsync edge"},
      {"CAMTIMING_VSYNCPOL", kPropertyU32, 1, 1, "Polarität VSync", "vsync edge"},
      {"EXTERN_TRIGGER_AVAILABLE", kPropertyU32, 1, 0, "Trigger-Mode möglich?", "Trigger mode possible?"},
      {"TIME_TRIGGER_TIMEOUT", kPropertyF64, 1, 0, "Timeout im Trigger-Mode", "Timeout in trigger mode"},
      {"LOG_REG_EXPOSURESEQU", kPropertyU32, 1, 0, "Integrationszeitsequense", "exposure sequence"},
      {"LOG_REG_FRAMEDISTANCE", kPropertyF64, 1, 0, "Bildabstand", "frame distance"},
  };
  return table;
}

const TPropertyTable& grabberPropertyTable() {
  static const TPropertyTable table{
      {"CLASS_GRABBER_STATUS", kPropertyU32, 1, 0, "Grabberinstanzstatus", "Grabber instance status"},
      {"COMMON_NAME_GRABBER", kPropertyText, 0, 1, "Framegrabbername", "Name of framegrabber"},
      {"COMMON_NUMBER_GRABBER", kPropertyText, 0, 1, "Framegrabbernummer", "Serial number of framegrabber"},
      {"IMAGE_EXTERNMEMORY", kPropertyU32, 1, 0, "Externer Bildspeicher?", "Extern image memory?"},
      {"IMAGE_NUMBER", kPropertyU32, 1, 0, "Anzahl der Kamerabilder", "Number of camera images"},
      {"IMAGE_CURRENT", kPropertyI32, 1, 0, "Aktuelles Kamerabild", "Current camera image"},
      {"IMAGE_POINTER", kPropertyPointer, 1, 0, "Zeiger auf Bildliste", "Pointer to image list"},
      {"IMAGE_POINTER_VIS", kPropertyPointer, 1, 0, "Zeiger auf Bildliste", "Pointer to image list"},
      {"IMAGE_POINTER_DARK", kPropertyPointer, 1, 0, "Zeiger auf Bildliste", "Pointer to image list"},
      {"IMAGE_POINTER_OVER", kPropertyPointer, 1, 0, "Zeiger auf Bildliste", "Pointer to image list"},
      {"CAPTURE_RUNNING", kPropertyU32, 1, 0, "Gegenwärtig Aufnahme?", "Currently capturing?"},
      {"CAPTURE_NUMBER", kPropertyU32, 1, 0, "Gewünschte Zahl von Aufnahmen", "Number of captures"},
      {"CAPTURE_CURRENT", kPropertyI32, 1, 0, "Index der letzten Aufnahme", "Index of last capture"},
      {"CAPTURE_THREADHANDLE", kPropertyPointer, 1, 0, "Zeiger auf Bildliste", "Pointer to image list"},
      {"FAULTY_AVAIL", kPropertyU32, 1, 0, "Defektpixelkorrektur möglich?", "Faulty correction possible?"},
      {"FAULTY_FILE", kPropertyWideText, 0, 0, "Dateiname des Defektpixelfiles", "File name of faulty file"},
      {"FAULTY_HANDLE", kPropertyPointer, 1, 0, "Handle der Defektpixelkorrektur", "Handle of faulty correction"},
      {"FAULTY_USE", kPropertyU32, 1, 1, "Defektpixelkorrektur ausführen?", "Execute faulty correction?"},
      {"FAULTY_CAMERA", kPropertyU32, 1, 1, "Algorithmus im Kamerabild", "Algorithm in camera image"},
      {"FAULTY_LUMINANCE", kPropertyU32, 1, 1, "Algorithmus im Leuchtdichtebild", "Algorithm in luminance image"},
      {"IMAGE_OVERLOADLSB", kPropertyU32, 1, 1, "Übersteuerungswert", "Value of overflow"},
      {"IMAGE_PROOFOVERLOAD", kPropertyU32, 1, 1, "Übersteuerung testen?", "Proof overload?"},
      {"IMAGE_OVERLOAD", kPropertyU32, 3, 0, "Übersteuerung + Min + Max", "Overload + Min + Max"},
      {"TIME_IMAGECOUNTER", kPropertyU32, 1, 0, "Bildzähler", "Image counter"},
      {"TIME_SET_INTEGRATION", kPropertyF64, 1, 0, "Zeit Setzen Integrationszeit", "Time set integration"},
      {"TIME_BETWEEN_IMAGES", kPropertyF64, 1, 0, "Differenz zwischen zwei Bilder", "Time between two images"},
      {"LOG_REG_AUTORESTART", kPropertyU32, 1, 1, "automatische Neustart", "automatic restart"},
      {"LOG_REG_SHADINGTYPE", kPropertyU32, 1, 1, "Typ Shadingkorrektur", "type of shading correction"},
  };
  return table;
}

const TPropertyTable& connectorPropertyTable() {
  static const TPropertyTable table{
      {"CLASS_CONNECTOR_STATUS", kPropertyU32, 1, 0, "Connectorinstanzstatus", "Connector instance status"},
      {"CLASS_CONNECTOR_USETIMER", kPropertyU32, 1, 0, "Connector mit Timer", "Connector uses timer"},
      {"LOG_REG_FLASHPORTS", kPropertyU32, 2, 1, "Blitzausgänge", "flash outputs"},
      {"LOG_REG_FLASHTIME", kPropertyF64, 1, 1, "Blitzzeit", "flash time"},
      {"LOG_REG_FLASHDELAY", kPropertyF64, 1, 1, "Blitzverzögerung", "flash delay"},
      {"GRABBERCAMERA_TIMESYNC", kPropertyU32, 1, 0, "Zeitsynchronisierung", "time synchronisation"},
  };
  return table;
}

}  // namespace framecam
