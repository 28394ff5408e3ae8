// The nine single-conversion dialogs, one per ray-file format. Each is the shared dialog
// with its format's row (TFromQVRtoRayFileForm.h).
#pragma once

#include "TFromQVRtoRayFileForm.h"

#define QV_CONVERSION_FORM(Name)                                          \
  class Name : public TFromQVRtoRayFileForm {                             \
   public:                                                                \
    Name(QWidget* owner, Gyra::TImageRayFileRead* reader,                 \
         const qv::TFileInUse* held = nullptr);                           \
    static const TMember& rMember();                                      \
  };

QV_CONVERSION_FORM(TFromQVRtoASAPForm)
QV_CONVERSION_FORM(TFromQVRtoTraceProForm)
QV_CONVERSION_FORM(TFromQVRtoSpeosForm)
QV_CONVERSION_FORM(TFromQVRtoZemaxForm)
QV_CONVERSION_FORM(TFromQVRtoSimuluxForm)
QV_CONVERSION_FORM(TFromQVRtoLucidShapeForm)
QV_CONVERSION_FORM(TFromQVRtoTM25Form)
QV_CONVERSION_FORM(TFromQVRtoPhotopiaForm)

#undef QV_CONVERSION_FORM

// LightTools takes its format bit from the caller (the main window passes 8192).
class TFromQVRtoLightToolsForm : public TFromQVRtoRayFileForm {
 public:
  TFromQVRtoLightToolsForm(QWidget* owner, unsigned long formatBit, Gyra::TImageRayFileRead* reader,
                           const qv::TFileInUse* held = nullptr);
  static const TMember& rMember();
};
