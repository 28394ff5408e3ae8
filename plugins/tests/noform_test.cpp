// A host without widgets (no application object, as in a command-line program) asks the
// plug-ins for their settings form: each answers "no form" and opens no window.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "TRayTracerContainer.h"
#ifdef FILTER_PLANEPROJ
#include "TLvkFilterContainer.h"
#endif
#include "qvexception.h"

TEST(RayTracerFormsWithoutApplication, EveryTracerAnswersNoForm) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  for (const char* path : {TRACER_CUBE, TRACER_CLOSESTAXIS, TRACER_SPHERE}) {
    SCOPED_TRACE(path);
    TRayTracerContainer c;
    c.vLoadLibrary(path);
    int32_t changed = -1;
    EXPECT_EQ(c.bShowParameterForm(0, &changed), -101);
    EXPECT_EQ(changed, 0);
  }
#ifdef FILTER_PLANEPROJ
  TLvkFilterContainer filter;
  filter.vLoadLibrary(FILTER_PLANEPROJ);
  EXPECT_EQ(filter.bShowParameterForm(), 5);
#endif
  // A core application object has no widgets either.
  int argc = 1;
  char name[] = "noform";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  TRayTracerContainer c;
  c.vLoadLibrary(TRACER_SPHERE);
  EXPECT_EQ(c.bShowParameterForm(0, nullptr), -101);
  qv::deleteError();
}
