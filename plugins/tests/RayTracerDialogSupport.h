// What the dialog tests share: opening a tracer's dialog through the host container and
// working its controls as a user would.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <string>
#include <vector>

#include "FormCheck.h"
#include "PluginLibrary.h"
#include "QVMemIniFile.h"
#include "TDoubleEdit.h"
#include "TRayTracerContainer.h"
#include "TScriptedAnswers.h"

namespace qvplugintest {

template <class T>
T* child(QDialog& d, const char* name) {
  T* w = d.findChild<T*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}
inline TDoubleEdit* edit(QDialog& d, const char* name) { return child<TDoubleEdit>(d, name); }

// Types into an edit key by key and leaves it with Tab, as a user would.
inline void type(TDoubleEdit* e, const char* text) { qvtest::vTypeKeys(*e, QString::fromUtf8(text)); }

struct Tracer {
  Tracer(const char* path, const std::string& params) {
    c.vLoadLibrary(path);
    QVMemIniFile ini;
    ini.vReadFromString("[T/Param]\n" + params);
    c.vReadParam(&ini, "T", nullptr);
  }
  // Opens the dialog through the host; act works it, and the forms act opens are worked
  // by the further acts in turn.
  int32_t show(int32_t readOnly, const std::function<void(QDialog&)>& act,
               const std::vector<std::function<void(QDialog&)>>& further = {}) {
    vcl::TScriptedAnswers answers;
    answers.expectModal<QDialog>([&](QDialog& d) { act(d); });
    for (const auto& f : further) answers.expectModal<QDialog>(f);
    int32_t changed = -1;
    EXPECT_EQ(c.bShowParameterForm(readOnly, &changed), 0);
    return changed;
  }
  double f(const char* key) {
    QVMemIniFile ini;
    c.vWriteParam(&ini, "T", nullptr);
    return ini.dReadFloat("T/Param", key, -12345);
  }
  TRayTracerContainer c;
};

// Installs a host window as the application handle plug-ins see, for the scope.
struct TApplicationHandleGuard {
  explicit TApplicationHandleGuard(QWidget* w) : previous(qvplugin::iGetApplicationHandle()) {
    qvplugin::vSetApplicationHandle(reinterpret_cast<intptr_t>(w));
  }
  ~TApplicationHandleGuard() { qvplugin::vSetApplicationHandle(previous); }
  intptr_t previous;
};

inline void ok(QDialog& d) { child<QPushButton>(d, "Ok")->click(); }
inline void cancel(QDialog& d) { child<QPushButton>(d, "btCancel")->click(); }

}  // namespace qvplugintest
