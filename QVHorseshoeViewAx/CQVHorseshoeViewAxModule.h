// The diagram library's entry points: self-registration in the registry store, class factories
// by CLSID and the unload question; and the control's (nearly empty) property page.
#pragma once

#include <cstdint>

#include <QDialog>

class QWidget;

namespace horseshoe {
inline constexpr const char* kControlClsid = "{91E30A3E-7DDD-4620-8577-42D4CA534989}";
inline constexpr const char* kControlProgId = "QVHORSESHOEVIEWA.QVHorseshoeViewACtrl.1";
inline constexpr const char* kPropPageClsid = "{14DF425C-2745-43E6-9D49-9EB18E7C111F}";
inline constexpr const char* kPropPageProgId = "QVHORSESHOEVIE.QVHorseshoeViePropPage.1";
inline constexpr const char* kLibId = "{15909D34-826E-4301-A3D8-EB50E4196074}";
inline constexpr const char* kDispIid = "{3EFCD72C-5952-4299-A327-A24023F78CFC}";
inline constexpr const char* kEventIid = "{A5ACEFDD-6F76-418B-937B-808310301604}";
}  // namespace horseshoe

class IQVHorseshoeClassFactory {
public:
  virtual ~IQVHorseshoeClassFactory() = default;
  virtual QWidget* CreateInstance(QWidget* parent) = 0;
};

// "Allgemein" with one check box "Hufeisen gefüllt" (id 224) that is bound to nothing.
class CQVHorseshoeViewAxPropPage : public QDialog {
public:
  explicit CQVHorseshoeViewAxPropPage(QWidget* parent = nullptr);
};

extern "C" {
// 0, or 0x80040200 (type library) / 0x80040201 (classes) when the store cannot be written.
uint32_t DllRegisterServer();
uint32_t DllUnregisterServer();
// The factory of the control or of its property page; 0x80040111 for another CLSID.
uint32_t DllGetClassObject(const char* clsid, IQVHorseshoeClassFactory** factory);
// 0 while no control lives, else 1.
uint32_t DllCanUnloadNow();
}
