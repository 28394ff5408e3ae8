#include "TRayTracerForms.h"

#include "TRayTracer.h"

#ifdef QVPLUGIN_WITH_FORMS
#include <QApplication>

#include "TRayTracerDialog.h"
#endif

namespace qvplugin {
int iShowRayTracerForm(TRayTracer& tracer, int32_t readOnly, int32_t* changed) {
  if (changed) *changed = 0;
#ifdef QVPLUGIN_WITH_FORMS
  // A host without widgets (a command-line program) gets "no form", never a window.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return TRayTracer::kNoForm;
  return iRunRayTracerDialog(tracer, reinterpret_cast<QWidget*>(tracer.hGetApplication()), readOnly, changed);
#else
  (void)tracer;
  (void)readOnly;
  return TRayTracer::kNoForm;
#endif
}
}  // namespace qvplugin
