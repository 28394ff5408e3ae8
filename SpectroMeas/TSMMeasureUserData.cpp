// The user data of the shown measurement in the grid, copying the grid, and the detail
// dialogs of the common data and of the current measurement's settings.
#include <QApplication>
#include <QClipboard>
#include <strings.h>

#include "TLanguage.h"
#include "TSMMeasureResultForm.h"
#include "TSpecFileBinding.h"
#include "TStringGrid.h"
#include "TFormatNumber.h"
#include "TXMLDialogs.h"
#include "VclErrorBox.h"
#include "qvexception.h"
#include "qvutils_helpers.h"
#include "qvutils_ini.h"
#include "qvutils_text.h"

namespace {

const char* const kSMMeasureUserDataSource = "TSMMeasureUserData.cpp";

// An XML call's failure as an error of the utility library's text.
void xmlCheck(uint32_t result, const char* call) {
  if (result == 0) return;
  char text[512] = {};
  uint32_t needed = 0;
  // The text comes from the utility library. qv::error records it under the result's code, and the
  // throw below adds the failing call as a trace line.
  ulError_GetMessageA(text, sizeof text, &needed);
  (void)qv::error(result, kSMMeasureUserDataSource, __LINE__, "%s", text);
  throw qv::trace(kSMMeasureUserDataSource, __LINE__, call);
}

// Collects one node of the user data for ulXML_PassGroup. The mask 0x5FE covers value types and
// lacks the group's bit, so groups are let in by the separate test; they enter the list without a
// value.
uint32_t UserDataCallback(uint32_t event, void* /*view*/, void* list, QVXMLHANDLE node, uint32_t type,
                          int32_t extra1, int32_t extra2) {
  if (event != 2 || !(type == kXmlGroup || (type & 0x5FE))) return 0;
  char16_t visible[64] = {};
  uint32_t found = 0;
  // A node without the attribute is shown, as is one with visible="1"; the exact text "0" hides
  // it.
  if (ulXML_GetNodeAttribByName(node, "visible", visible, 64, nullptr, &found) == 0 && found &&
      qvutils::fromUtf16(visible) == "0")
    return 0;
  // One value field is filled according to the type. cellText picks the same field by uDataType,
  // so a type added here needs a case there too, or it throws.
  TypeXMLMeasurementUserDataEntry e;
  switch (type) {
    case kXmlText:
    case kXmlMultiLineText: {
      char16_t text[256] = {};
      uint32_t needed = 0;
      const uint32_t r = ulXML_GetNodeDataString(node, text, 256, &needed);
      // needed then holds the length for a second read, with one place added for the terminator.
      // The cut gives a long text the same limit as the 256-place buffer: of 300 characters the
      // first 255 stay.
      if (r == kXmlErrBuffer) {
        // A longer text is shown with its first characters.
        std::u16string big(needed + 1, u'\0');
        xmlCheck(ulXML_GetNodeDataString(node, big.data(), needed + 1, &needed), "ulXML_GetNodeDataString()");
        e.wsValue = std::u16string(big.c_str()).substr(0, 255);
      } else {
        xmlCheck(r, "ulXML_GetNodeDataString()");
        e.wsValue = text;
      }
      break;
    }
    case kXmlFlag:
    case kXmlLong: {
      int32_t v = 0;
      xmlCheck(ulXML_GetNodeDataLong(node, &v), "ulXML_GetNodeDataLong()");
      e.lValue = v;
      break;
    }
    case kXmlULong: {
      uint32_t v = 0;
      xmlCheck(ulXML_GetNodeDataULong(node, &v), "ulXML_GetNodeDataULong()");
      e.ulValue = v;
      break;
    }
    case kXmlFloat:
      xmlCheck(ulXML_GetNodeDataFloat(node, &e.fValue), "ulXML_GetNodeDataFloat()");
      break;
    case kXmlDouble:
    // A date arrives as a count of days with the time as its fraction: 45000.5 is 2023-03-15
    // 12:00:00.
    case kXmlDateTime:
      xmlCheck(ulXML_GetNodeDataDouble(node, &e.dValue), "ulXML_GetNodeDataDouble()");
      break;
    case kXmlGroup:
      break;
    // A type without a case above is left out here, so it cannot make cellText throw later.
    default:
      return 0;
  }
  e.iExtra1 = extra1;
  e.iExtra2 = extra2;
  e.uDataType = type;
  // Both names are kept: cellText recognises colour-rendering indices by the tag, and the display
  // name fills the grid's first column.
  char tag[256] = {};
  xmlCheck(ulXML_GetNodeName(node, tag, sizeof tag, nullptr), "ulXML_GetNodeName()");
  e.sTagName = tag;
  char16_t name[256] = {};
  xmlCheck(ulXML_GetName(node, name, 256, nullptr), "ulXML_GetName()");
  e.wsDisplayName = name;
  // list is the address that vFillUserData hands to ulXML_PassGroup. It must point to a vector of
  // this entry type, as the cast cannot check it.
  static_cast<std::vector<TypeXMLMeasurementUserDataEntry>*>(list)->push_back(std::move(e));
  return 0;
}

// Locks value nodes. A group has no bit in 0x5FE and is passed over.
uint32_t LockNodeCallback(uint32_t event, void*, void*, QVXMLHANDLE node, uint32_t type, int32_t, int32_t) {
  if (event == 2 && (type & 0x5FE)) xmlCheck(ulXML_SetNodeAccess(node, 1), "ulXML_SetNodeAccess()");
  return 0;
}

// The text of an entry's value: as the screen shows it, or (copied for other programs) with
// the point whatever the screen's sign.
std::string cellText(const TypeXMLMeasurementUserDataEntry& e, bool forScreen = true) {
  const TFormatNumber number(5, false);
  switch (e.uDataType) {
    case kXmlText:
    case kXmlMultiLineText:
      return qvutils::fromUtf16(e.wsValue.c_str());
    case kXmlFlag:
    case kXmlLong:
      return qv::format("%ld", e.lValue);
    case kXmlULong:
      return qv::format("%lu", e.ulValue);
    // The same 0.85 is "0,85" on a German screen and "0.85" in a copy.
    case kXmlFloat:
      return forScreen ? number.screen(e.fValue) : number.format(e.fValue);
    // The first 11 characters of the tag decide, in upper or lower case, so CRI_SPECIAL_9 matches
    // and cri_gen does not. Adding 0.5 before the cast turns 95.5 into 96 and 80.5 into 81, in
    // copies as well as on the screen.
    case kXmlDouble:
      // Colour-rendering indices are shown as whole numbers.
      if (strncasecmp(e.sTagName.c_str(), "cri_general", 11) == 0 ||
          strncasecmp(e.sTagName.c_str(), "cri_special", 11) == 0)
        return qv::format("%ld", static_cast<long>(e.dValue + 0.5));
      return forScreen ? number.screen(e.dValue) : number.format(e.dValue);
    case kXmlDateTime: {
      char16_t buf[256] = {};
      ulDateTime_FormatStringW(e.dValue, u"%y-%m-%d %h:%n:%s", buf, 256);
      return qvutils::fromUtf16(buf);
    }
    // A group ends up here too, so callers must leave groups out before asking for a text.
    default:
      throw qv::error(0x5100000, kSMMeasureUserDataSource, __LINE__,
                      QV_LANG("Fehler beim Lesen der XML-Benutzerdaten: unzulässiger Datentyp (%d)",
                              "Error scanning xml-userdata: inadmissible datatype (%d)"),
                      static_cast<int>(e.uDataType));
  }
}

// Makes every node below path read-only.
void lockGroup(QVXMLHANDLE xml, const char* path) {
  // A group that the document does not have is no error; there is nothing to lock.
  uint32_t found = 0;
  if (ulXML_SetPath(xml, path, &found) != 0 || !found) return;
  xmlCheck(ulXML_PassGroup(xml, path, LockNodeCallback, nullptr, nullptr, 0x5FE), "ulXML_PassGroup()");
}

// Owns an XML handle for one scope. The dialog methods declare it before the dialog, so it is
// destroyed after it and outlives its use there.
struct XmlHandleSMMeasureUserData {
  XmlHandleSMMeasureUserData() { xmlCheck(ulXML_CreateHandle(&h), "ulXML_CreateHandle()"); }
  ~XmlHandleSMMeasureUserData() { ulXML_DeleteHandle(&h); }
  QVXMLHANDLE h = nullptr;
};

}  // namespace

// Replaces the collected entries first and the grid's rows after that. A path that is not in the
// document leaves the list empty, which gives a grid of 0 rows.
void TSMMeasureResultForm::vFillUserData(QVXMLHANDLE xml, const char* path) {
  _vUserData.clear();
  try {
    uint32_t found = 0;
    if (ulXML_SetPath(xml, path, &found) == 0 && found)
      xmlCheck(ulXML_PassGroup(xml, path, UserDataCallback, this, &_vUserData, 0x5FF), "ulXML_PassGroup()");
    // One row per entry that is not a group, so the grid fits the shown measurement.
    int rows = 0;
    // A true comparison counts as 1: eight entries with one group among them give 7 rows.
    for (const auto& e : _vUserData) rows += e.uDataType != kXmlGroup;
    sgUserData->vSetRowCount(rows);
    // r counts grid rows, not list positions, as groups take no row. _vCopyCellsToClipboard
    // rebuilds this mapping with the same test, so the two must change together.
    int r = 0;
    for (const auto& e : _vUserData) {
      if (e.uDataType == kXmlGroup) continue;
      sgUserData->vSetCell(1, r, cellText(e));
      sgUserData->vSetCell(0, r, qvutils::fromUtf16(e.wsDisplayName.c_str()));
      ++r;
    }
    sgUserData->resizeColumnsToContents();
  } catch (...) {
    throw qv::trace(kSMMeasureUserDataSource, __LINE__, "TSMMeasureResultForm::_vFillUserData()");
  }
}

void TSMMeasureResultForm::btDetailsCurrentClick() {
  vcl::vRunUserAction("TSMMeasureResultForm::btDetailsCurrentClick", [&] {
    XmlHandleSMMeasureUserData xml;
    // The third argument receives the current measurement's document, the second the common one
    // that btDetailsCommonClick asks for; the one not wanted is null.
    _vCheck(_f.GetMeasurementXML(_h, nullptr, xml.h, nullptr, nullptr), "GetMeasurementXML");
    ulXML_SetLanguage(xml.h, TLanguage::isEnglisch() ? "ENU" : "DEU");
    // Locking goes by this list, not by whole groups as in the common dialog, so a further setting
    // is not locked here unless its path is added.
    static const char* const kLocked[] = {
        "/measurement/items/settings/items/integration_time",
        "/measurement/items/settings/items/average_number",
        "/measurement/items/settings/items/use_average",
        "/measurement/items/settings/items/auto_integration_time/items/use",
        "/measurement/items/settings/items/auto_integration_time/items/min_integration_time",
        "/measurement/items/settings/items/auto_integration_time/items/max_integration_time",
        "/measurement/items/settings/items/RawMode",
    };
    // ulXML_SetPath moves the handle to the node that ulXML_SetNodeAccess then locks; a setting
    // the document lacks is passed over.
    for (const char* path : kLocked) {
      uint32_t found = 0;
      if (ulXML_SetPath(xml.h, path, &found) == 0 && found) ulXML_SetNodeAccess(xml.h, 1);
    }
    uint32_t found = 0;
    // The loop leaves the handle at the last node found, so it returns to the root before the
    // dialog gets it.
    ulXML_SetPath(xml.h, "/", &found);
    TXMLGroupDlg dlg(this, xml.h, true);
    vcl::iShowModal(dlg);
  });
}

void TSMMeasureResultForm::btDetailsCommonClick() {
  vcl::vRunUserAction("TSMMeasureResultForm::btDetailsCommonClick", [&] {
    XmlHandleSMMeasureUserData xml;
    _vCheck(_f.GetMeasurementXML(_h, xml.h, nullptr, nullptr, nullptr), "GetMeasurementXML");
    ulXML_SetLanguage(xml.h, TLanguage::isEnglisch() ? "ENU" : "DEU");
    uint32_t found = 0;
    // The common dialog leaves out the measurement group. ulXML_DeleteNode removes the node the
    // path was just set to, so the two calls belong together; the change touches this click's own
    // document.
    if (ulXML_SetPath(xml.h, "/header/items/data/items/measurement", &found) == 0 && found)
      xmlCheck(ulXML_DeleteNode(xml.h), "ulXML_DeleteNode()");
    for (const char* group : {"/header/items/driver", "/header/items/device", "/header/items/data"})
      lockGroup(xml.h, group);
    ulXML_SetPath(xml.h, "/", &found);
    TXMLGroupDlg dlg(this, xml.h, true);
    vcl::iShowModal(dlg);
  });
}

// The bounds are inclusive. For an empty grid miUserDataCopyAllClick passes bottom as -1, and this
// check returns before the clipboard is cleared, so its content stays.
void TSMMeasureResultForm::_vCopyCellsToClipboard(int left, int top, int right, int bottom) {
  if (bottom < top || right < left) return;
  QClipboard* clipboard = QApplication::clipboard();
  clipboard->clear();
  // The grid's rows are the entries that are no group, in order.
  std::vector<const TypeXMLMeasurementUserDataEntry*> rows;
  for (const auto& e : _vUserData)
    if (e.uDataType != kXmlGroup) rows.push_back(&e);
  std::string text;
  // Tabs part the cells and each row ends with CR LF, the last one too: the cell -7 alone is
  // copied as "-7\r\n".
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      if (c > left) text += '\t';
      // A value goes out as other programs read numbers, with the point; names as shown.
      const bool value = c == 1 && r >= 0 && size_t(r) < rows.size();
      // Values are formatted anew from the entries, since the grid holds the screen's text, with a
      // comma in German. A row without an entry falls back to the cell's text.
      text += value ? cellText(*rows[size_t(r)], false) : sgUserData->sGetCell(c, r);
    }
    text += "\r\n";
  }
  clipboard->setText(QString::fromStdString(text));
}

void TSMMeasureResultForm::miUserDataCopyClick() {
  vcl::vRunUserAction("TSMMeasureResultForm::miUserDataCopyClick", [&] {
    // Separate selections are not joined: the first range is copied, and with none the clipboard
    // is left alone.
    const auto ranges = sgUserData->selectedRanges();
    if (ranges.isEmpty()) return;
    const auto& r = ranges.first();
    _vCopyCellsToClipboard(r.leftColumn(), r.topRow(), r.rightColumn(), r.bottomRow());
  });
}

void TSMMeasureResultForm::miUserDataCopyAllClick() {
  vcl::vRunUserAction("TSMMeasureResultForm::miUserDataCopyAllClick", [&] {
    _vCopyCellsToClipboard(0, 0, sgUserData->iColCount() - 1, sgUserData->iRowCount() - 1);
  });
}
