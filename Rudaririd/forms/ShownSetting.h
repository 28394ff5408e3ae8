// A dialog setting shown in a control that cannot always show it as stored: a number the
// field holds at its bounds (a ray count above this container's), a box this source leaves
// off and disabled. The control's value is written back only when it shows what was stored
// or the user changed it since, so what the dialog had to alter for one source does not
// replace the user's setting for the next.
#pragma once

namespace rudaririd {

class TShownSetting {
 public:
  // After the control took the stored value: the value stored and the one the control shows.
  void vRead(double stored, double shown) {
    _dStored = stored;
    _dShown = shown;
  }
  // The stored value shown in a number field (which holds it within its bounds) or a check
  // box, and remembered.
  template <class TNumberField>
  void vShowNumber(TNumberField& field, double stored) {
    field.SetValue(stored);
    vRead(stored, field.Value());
  }
  template <class TCheckBox>
  void vShowBox(TCheckBox& box, bool stored) {
    box.setChecked(stored);
    vRead(stored, box.isChecked());
  }
  // Whether the control's value `now` may be written.
  bool bWrite(double now) const { return now != _dShown || _dShown == _dStored; }

 private:
  double _dStored = 0.0;
  double _dShown = 0.0;
};

}  // namespace rudaririd
