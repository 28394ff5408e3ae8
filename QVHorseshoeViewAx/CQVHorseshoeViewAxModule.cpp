// The library as a self-registering component: registration in the registry store, the class
// factories of the control and of its property page, and the unload question.
#include "CQVHorseshoeViewAxModule.h"

#include <dlfcn.h>

#include <QCheckBox>

#include "CQVHorseshoeViewAxCtrl.h"
#include "QvRegistry.h"

namespace {

using qvreg::THive;
constexpr THive kHive = THive::LocalMachine;
const std::string kClasses = "Software\\Classes\\";

// Asks the dynamic loader which file contains this very code, so the registered path is that of
// the library actually loaded. If that fails, the bare name is registered.
std::string libraryPath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) && info.dli_fname) return info.dli_fname;
  return "libQVHorseshoeViewAx.so";
}

std::string clsidKey(const char* clsid) { return kClasses + "CLSID\\" + clsid; }
std::string typeLibKey() { return kClasses + "TypeLib\\" + horseshoe::kLibId; }
std::string interfaceKey(const char* iid) { return kClasses + "Interface\\" + iid; }

// The new control belongs to the parent in the usual Qt way; without a parent, the caller has to
// delete it.
class CControlFactory : public IQVHorseshoeClassFactory {
public:
  QWidget* CreateInstance(QWidget* parent) override { return new CQVHorseshoeViewAxCtrl(parent); }
};

class CPropPageFactory : public IQVHorseshoeClassFactory {
public:
  QWidget* CreateInstance(QWidget* parent) override { return new CQVHorseshoeViewAxPropPage(parent); }
};

}  // namespace

CQVHorseshoeViewAxPropPage::CQVHorseshoeViewAxPropPage(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("200"));
  setWindowTitle(QStringLiteral("Allgemein"));
  // Layout units are scaled by 3/2 across and 13/8 down in integer arithmetic, so 282 by 109
  // becomes 423 by 177 pixels. Multiplying first matters, because 13 / 8 alone would be cut to 1.
  setFixedSize(282 * 3 / 2, 109 * 13 / 8);
  auto* box = new QCheckBox(QString::fromUtf8("Hufeisen gefüllt"), this);
  box->setObjectName(QStringLiteral("224"));
  // The same scaling gives position 31, 29 and size 166 by 20; the extra 4 pixels make the row
  // higher than the scaled 16.
  box->setGeometry(21 * 3 / 2, 18 * 13 / 8, 111 * 3 / 2, 10 * 13 / 8 + 4);
}

// Writes the type library and interfaces first, then the classes, and the return code tells which
// of the two stages failed. Exceptions are turned into codes here because callers of a C entry
// point cannot handle them.
extern "C" uint32_t DllRegisterServer() {
  const std::string path = libraryPath();
  try {
    const std::string lib = typeLibKey() + "\\1.1";
    qvreg::vWriteString(kHive, lib, "", "QVHorseshoeViewAxLib");
    qvreg::vWriteString(kHive, lib + "\\409\\linux", "", path);
    qvreg::vWriteString(kHive, lib + "\\FLAGS", "", "0");
    for (auto [iid, name] : {std::pair{horseshoe::kDispIid, "_DQVHorseshoeViewAx"},
                             std::pair{horseshoe::kEventIid, "_DQVHorseshoeViewAxEvents"}}) {
      qvreg::vWriteString(kHive, interfaceKey(iid), "", name);
      qvreg::vWriteString(kHive, interfaceKey(iid) + "\\TypeLib", "", horseshoe::kLibId);
      qvreg::vWriteString(kHive, interfaceKey(iid) + "\\TypeLib", "Version", "1.1");
    }
  } catch (...) {
    return 0x80040200;  // SELFREG_E_TYPELIB
  }
  try {
    const std::string c = clsidKey(horseshoe::kControlClsid);
    qvreg::vWriteString(kHive, c, "", "QVHorseshoeViewAx Control");
    qvreg::vWriteString(kHive, c + "\\InprocServer32", "", path);
    qvreg::vWriteString(kHive, c + "\\InprocServer32", "ThreadingModel", "Apartment");
    qvreg::vWriteString(kHive, c + "\\ProgID", "", horseshoe::kControlProgId);
    // Insertable and Control are marker keys: their presence is what counts, so the value is
    // empty.
    qvreg::vWriteString(kHive, c + "\\Insertable", "", "");
    qvreg::vWriteString(kHive, c + "\\Control", "", "");
    qvreg::vWriteString(kHive, c + "\\ToolboxBitmap32", "", path + ", 1");
    qvreg::vWriteString(kHive, c + "\\MiscStatus", "", "0");
    // The flags are stored as decimal text, here 131473.
    qvreg::vWriteString(kHive, c + "\\MiscStatus\\1", "", std::to_string(0x20191));
    qvreg::vWriteString(kHive, c + "\\TypeLib", "", horseshoe::kLibId);
    qvreg::vWriteString(kHive, c + "\\Version", "", "1.1");
    // The program id leads to the class id, while the ProgID key above leads back, so both entries
    // must name the same pair.
    const std::string p = kClasses + horseshoe::kControlProgId;
    qvreg::vWriteString(kHive, p, "", "QVHorseshoeViewAx Control");
    qvreg::vWriteString(kHive, p + "\\CLSID", "", horseshoe::kControlClsid);
    qvreg::vWriteString(kHive, p + "\\Insertable", "", "");
    const std::string page = clsidKey(horseshoe::kPropPageClsid);
    qvreg::vWriteString(kHive, page, "", "QVHorseshoeViewAx Property Page");
    qvreg::vWriteString(kHive, page + "\\InprocServer32", "", path);
  } catch (...) {
    return 0x80040201;  // SELFREG_E_CLASS
  }
  return 0;
}

// Removes the same top keys that registration writes, in the same two stages with the same codes.
// A new top key in DllRegisterServer needs its counterpart here.
extern "C" uint32_t DllUnregisterServer() {
  try {
    qvreg::bDeleteKey(kHive, typeLibKey());
    qvreg::bDeleteKey(kHive, interfaceKey(horseshoe::kDispIid));
    qvreg::bDeleteKey(kHive, interfaceKey(horseshoe::kEventIid));
  } catch (...) {
    return 0x80040200;
  }
  try {
    qvreg::bDeleteKey(kHive, clsidKey(horseshoe::kControlClsid));
    qvreg::bDeleteKey(kHive, kClasses + horseshoe::kControlProgId);
    qvreg::bDeleteKey(kHive, clsidKey(horseshoe::kPropPageClsid));
  } catch (...) {
    return 0x80040201;
  }
  return 0;
}

extern "C" uint32_t DllGetClassObject(const char* clsid, IQVHorseshoeClassFactory** factory) {
  // Both factories live as long as the library and are handed out as borrowed pointers, so the
  // caller must not delete them.
  static CControlFactory control;
  static CPropPageFactory page;
  if (!factory) return 0x80004003;  // E_POINTER
  *factory = nullptr;
  if (!clsid) return 0x80040111;
  // The hexadecimal digits of a class id may be written in either case, so the comparison ignores
  // it.
  const QString id = QString::fromUtf8(clsid);
  if (id.compare(QString::fromUtf8(horseshoe::kControlClsid), Qt::CaseInsensitive) == 0) *factory = &control;
  else if (id.compare(QString::fromUtf8(horseshoe::kPropPageClsid), Qt::CaseInsensitive) == 0) *factory = &page;
  else return 0x80040111;  // CLASS_E_CLASSNOTAVAILABLE
  return 0;
}

// By COM convention 0 means the library may be unloaded and 1 that it must stay, which holds while
// any control is alive.
extern "C" uint32_t DllCanUnloadNow() { return CQVHorseshoeViewAxCtrl::LiveCount() == 0 ? 0 : 1; }
