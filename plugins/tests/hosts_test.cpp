// Several hosts of one ray-tracer library in one process, as the programs hold them (main
// window, viewer pages, ray generator, jobs): the plug-in object is shared, each host owns
// its own host block, and hosts come and go in any order. Run under AddressSanitizer by
// the test command (label "asan"), where a read of a destroyed host's block fails.
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QWidget>
#include <memory>
#include <vector>

#include "RayTracerDialogSupport.h"
#include "TLanguage.h"
#include "TestEnvironment.h"
#include "qvexception.h"

namespace {

using qvplugintest::TApplicationHandleGuard;

// Hosts 0 and 1 load the library; the hosts listed in `gone` are destroyed in that order
// (then a host 2 loads it when asked); the form is opened from host `open`.
struct TOrder {
  const char* what;
  std::vector<int> gone;
  bool third;
  int open;
};

TEST(RayTracerHosts, FormsOpenAfterAnyHostIsDestroyed) {
  vcl::vEnsureTestApplication();
  TLanguage::setDeutsch();
  QWidget window;
  const TApplicationHandleGuard guard(&window);
  const TOrder orders[] = {
      {"the host initialised last is gone", {1}, false, 0},
      {"the host initialised first is gone", {0}, false, 1},
      {"both gone, a new host", {1, 0}, true, 2},
      {"the first gone, a new host, the form from the second", {0}, true, 1},
  };
  for (const TOrder& o : orders) {
    SCOPED_TRACE(o.what);
    std::vector<std::unique_ptr<TRayTracerContainer>> hosts;
    for (int i = 0; i < 2; ++i) {
      hosts.push_back(std::make_unique<TRayTracerContainer>());
      hosts.back()->vLoadLibrary(TRACER_SPHERE);
    }
    for (int i : o.gone) hosts[size_t(i)].reset();
    if (o.third) {
      hosts.push_back(std::make_unique<TRayTracerContainer>());
      hosts.back()->vLoadLibrary(TRACER_SPHERE);
    }
    vcl::TScriptedAnswers answers;
    answers.expectModal<QDialog>([&](QDialog& d) {
      EXPECT_EQ(d.parentWidget(), &window);
      QPushButton* cancel = d.findChild<QPushButton*>("btCancel");
      ASSERT_NE(cancel, nullptr);
      cancel->click();
    });
    int32_t changed = -1;
    EXPECT_EQ(hosts[size_t(o.open)]->bShowParameterForm(0, &changed), 0);
    qv::deleteError();
  }
}

}  // namespace
