#include "TLvkFilterForms.h"

#include "QVLvkAPI.h"
#include "TLvkFilterPlaneProj.h"

#ifdef QVPLUGIN_WITH_FORMS
#include <QApplication>

#include "TLvkFilterPlaneProjForm.h"
#include "VclAnswers.h"
#endif

namespace qvplugin {
int iShowPlaneProjForm(TLvkFilterPlaneProj& filter) {
#ifdef QVPLUGIN_WITH_FORMS
  // A host without widgets (a command-line program) gets "no form", never a window.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return QVLVKFILTER_NO_FORM;
  TAttributeData& store = filter.rGetAttributeData();
  TLvkFilterPlaneProjForm form(reinterpret_cast<QWidget*>(filter.hGetApplication()), store);
  // The form's texts join the filter's store read-only, so the host never saves them.
  store.vAddMissingAttributes(form.rGetDialogStore());
  if (vcl::iShowModal(form) == vcl::mrOk) store.vCopyValues(form.rGetAttributeData());
  return 0;
#else
  (void)filter;
  return QVLVKFILTER_NO_FORM;
#endif
}
}  // namespace qvplugin
