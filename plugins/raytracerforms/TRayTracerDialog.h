// The dialog each tracer library carries, opened by the frame's form function.
#pragma once

#include <cstdint>

#include "TRayTracer.h"
#include "VclAnswers.h"

class QWidget;

namespace qvplugin {
// Defined once in each tracer library: shows its dialog modally over parent.
int iRunRayTracerDialog(TRayTracer& tracer, QWidget* parent, int32_t readOnly, int32_t* changed);

// Shows Form on the tracer's attributes; on OK (not read-only) with a change the edited
// values go back into the tracer. The changed output follows the dialog's flag, also
// after Cancel; read-only never reports a change.
template <class Form>
int iRunStandardDialog(TRayTracer& tracer, QWidget* parent, int32_t readOnly, int32_t* changed) {
  Form form(tracer.rGetAttributeData(), parent);
  if (readOnly) form.vSetNoEdit(true);
  const int result = vcl::iShowModal(form);
  const bool bChanged = !readOnly && form.bChanged();
  if (result == vcl::mrOk && bChanged) tracer.rGetAttributeData().vCopyValues(form.rGetAttributeData());
  if (changed) *changed = bChanged ? 1 : 0;
  return 0;
}
}  // namespace qvplugin
