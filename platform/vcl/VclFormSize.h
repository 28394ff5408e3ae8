// Window sizes kept in the product configuration: section of the form, keys "Height",
// "Width", "Left", "Top". Inline so the configuration the caller's module holds is used
// (link gyraglobalconfig where this is included).
#pragma once

#include <string>

#include <QWidget>

#include "TGyra530Config.h"
#include "VclForms.h"

namespace vcl {

inline void vReadFormSize(QWidget& form, const std::string& section, QVIniFile* ini = nullptr) {
  TGyra530Config& c = getGyraGlobalConfig();
  vApplyFormGeometry(form, c.lCommonReadLong(section, "Height", -1, false, ini),
                     c.lCommonReadLong(section, "Width", -1, false, ini),
                     c.lCommonReadLong(section, "Left", -1, false, ini),
                     c.lCommonReadLong(section, "Top", -1, false, ini));
}

inline void vWriteFormSize(const QWidget& form, const std::string& section, QVIniFile* ini = nullptr) {
  TGyra530Config& c = getGyraGlobalConfig();
  // The frame's place and the client area's size, as the form gets them back.
  c.CommonWriteLong(section, "Height", form.height(), false, ini);
  c.CommonWriteLong(section, "Width", form.width(), false, ini);
  c.CommonWriteLong(section, "Left", form.x(), false, ini);
  c.CommonWriteLong(section, "Top", form.y(), false, ini);
}

}  // namespace vcl
