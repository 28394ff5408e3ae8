// The LID job form: one table entry per change of Dc and Dg, smoothing, the near-field
// radius with its two messages, and the photometer-radius button of the expert level.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "FormCheck.h"
#include "ParamFormsTestSupport.h"
#include "TDoubleEdit.h"
#include "TFormatNumber.h"
#include "TQVLParamForm.h"
#include "TScriptedAnswers.h"

using paramforms::TAccessLevelGuard;

namespace {

constexpr const char* kSyntax = "Nahfeldradius: Syntaxfehler!";
constexpr const char* kNotPositive = "Wert des Nahfeldradius muss größer Null sein!";

class QVLForm : public ::testing::Test {
 protected:
  void SetUp() override { vcl::vEnsureTestApplication(); }
  // The steps default to 2.5 for both angles, an entry of both tables. vcl::TScriptedAnswers is
  // not part of this fixture; tests create it themselves, some anew for each case.
  static TQVLParam param(double dc = 2.5, double dg = 2.5) {
    TQVLParam p;
    p.vSetDc(dc);
    p.vSetDg(dg);
    return p;
  }
};

// A typed step that is an entry of its table is taken as typed, any other goes to the nearest
// entry with a note (a change used to move one entry whatever was typed).
TEST_F(QVLForm, ATypedStepIsTakenOrGoesToTheNearestEntry) {
  const struct {
    const char* name;
    bool gamma;
    double start;
    const char* typed;
    // The nearest entry counts, not the next one in a direction: 2.6 is 0.1 from 2.5 but 0.4 from
    // 3, and 2.3 is 0.05 from 2.25 but 0.1 from 2.4. Values outside the table end at its limit.
    double expected;
    // Mc covers the full circle, 360 / Dc: 2.5 gives 144 and 90 gives 4. Ng covers 180 degrees
    // with both ends, 180 / Dg + 1: 2.25 gives 81 and 7.2 gives 26.
    int count;  // Mc or Ng shown
    const char* note;
  } cases[] = {
      {"Dc an entry", false, 2.5, "3,6", 3.6, 100, ""},
      {"Dc far up", false, 2.5, "90", 90, 4, ""},
      {"Dc between: the nearest", false, 5, "2,6", 2.5, 144,
       "2,6 ist keiner der zul\u00e4ssigen Werte (\u2026 2; 2,5; 3; 3,6 \u2026).\nDer Wert ist jetzt 2,5."},
      {"Dc below the table", false, 5, "0,05", 0.1, 3600,
       "0,05 liegt nicht im Bereich 0,1 bis 90.\nDer Wert ist jetzt 0,1."},
      {"Dg an entry", true, 2.5, "0,225", 0.225, 801, ""},
      {"Dg between: the nearest", true, 2.5, "2,3", 2.25, 81,
       "2,3 ist keiner der zul\u00e4ssigen Werte (\u2026 2; 2,25; 2,4; 2,5 \u2026).\nDer Wert ist jetzt 2,25."},
      {"Dg far up", true, 0.1, "7,2", 7.2, 26, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vcl::TScriptedAnswers answers;
    // Just the step under test gets the start value, the other stays at 2.5. A handler that
    // changed the wrong angle would leave the expected one at its start.
    TQVLParamForm form(nullptr, c.gamma ? param(2.5, c.start) : param(c.start, 2.5));
    form.show();
    TDoubleEdit* field = c.gamma ? form.deDg : form.deDc;
    qvtest::vTypeKeys(*field, QString::fromUtf8(c.typed));
    const TQVLParam& p = form.rGetParam();
    EXPECT_DOUBLE_EQ(c.gamma ? p.dGetDg() : p.dGetDc(), c.expected);
    // The object, the field and the count must agree after a correction. If the field kept the
    // typed 2.6 while 2.5 was stored, the user would see a step that is not used.
    EXPECT_DOUBLE_EQ(field->Value(), c.expected);
    EXPECT_EQ(field->sNote().toStdString(), c.note);
    EXPECT_EQ((c.gamma ? form.NgEdit : form.McEdit)->text().toInt(), c.count);
    EXPECT_TRUE(form.bIsChanged());
  }
}

TEST_F(QVLForm, ArrowStepsWalkTheTable) {
  vcl::TScriptedAnswers answers;
  TQVLParamForm form(nullptr, param(2.5));
  // stepBy moves by table entries, not by a fixed amount: 2.5, 3, 3.6 upwards, then 3, 2.5, 2
  // downwards. At 2 the circle has 360 / 2 = 180 planes.
  form.deDc->stepBy(1);
  EXPECT_DOUBLE_EQ(form.rGetParam().dGetDc(), 3);
  form.deDc->stepBy(1);
  EXPECT_DOUBLE_EQ(form.rGetParam().dGetDc(), 3.6);
  form.deDc->stepBy(-1);
  form.deDc->stepBy(-1);
  form.deDc->stepBy(-1);
  EXPECT_DOUBLE_EQ(form.rGetParam().dGetDc(), 2);
  EXPECT_EQ(form.McEdit->text(), "180");
}

TEST_F(QVLForm, NearFieldRadiusIsEvaluatedWithItsMessages) {
  // Comma and point both work as decimal sign. A number followed by other text gives the syntax
  // message but is stored, as "2.5 m" shows. Without a usable number the second message follows,
  // and "-1" and "0" are readable but not positive.
  const struct {
    const char* typed;
    std::vector<const char*> messages;
    double stored;  // 0: nothing stored
  } cases[] = {
      {"1,5", {}, 1.5},
      {"2.25  ", {}, 2.25},
      {"2.5 m", {kSyntax}, 2.5},
      {"abc", {kSyntax, kNotPositive}, 0},
      {"", {kSyntax, kNotPositive}, 0},
      {"-1", {kNotPositive}, 0},
      {"0", {kNotPositive}, 0},
      {"inf", {kSyntax, kNotPositive}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.typed + "'");
    TQVLParam p = param();
    // Starts with 7, a radius no case enters, so a rejected input can be recognised by the 7 still
    // being stored.
    p.vSetNearFieldParam(true, 7);
    TQVLParamForm form(nullptr, p);
    EXPECT_TRUE(form.edNFRadius->isEnabled());
    EXPECT_EQ(form.edNFRadius->text(), "7");
    vcl::TScriptedAnswers answers;
    for (const char* m : c.messages) answers.expectMessage(m);
    form.edNFRadius->setText(c.typed);
    emit form.edNFRadius->editingFinished();
    double radius = 0;
    EXPECT_TRUE(form.rGetParam().bGetNearFieldParam(&radius));
    EXPECT_DOUBLE_EQ(radius, c.stored > 0 ? c.stored : 7);
    // Rejected input must not mark the form as changed, while "2.5 m" does so in spite of its
    // message because its number is stored.
    EXPECT_EQ(form.bIsChanged(), c.stored > 0);
    for (const std::string& r : answers.vsRequests()) EXPECT_NE(r.find("Fehler"), std::string::npos) << r;
  }
  // A text longer than any buffer is read like any other.
  vcl::TScriptedAnswers answers;
  answers.expectMessage(kSyntax);
  TQVLParamForm form(nullptr, param());
  form.cbNearFieldLid->click();
  // 1001 characters. The leading 4 is taken as the radius and the rest causes the one syntax
  // message queued above, the same course as for "2.5 m".
  form.edNFRadius->setText(QString("4") + QString(1000, 'x'));
  emit form.edNFRadius->editingFinished();
  double radius = 0;
  EXPECT_TRUE(form.rGetParam().bGetNearFieldParam(&radius));
  EXPECT_EQ(radius, 4);
}

TEST_F(QVLForm, TickingNearFieldStoresFlagAndRadius) {
  vcl::TScriptedAnswers answers;
  TQVLParamForm form(nullptr, param());
  EXPECT_FALSE(form.edNFRadius->isEnabled());
  EXPECT_EQ(form.edNFRadius->text(), "1");
  // Ticking stores the flag together with the radius on display, here the 1 shown by default,
  // without the user having to enter the field.
  form.cbNearFieldLid->click();
  EXPECT_TRUE(form.edNFRadius->isEnabled());
  double radius = 0;
  EXPECT_TRUE(form.rGetParam().bGetNearFieldParam(&radius));
  EXPECT_EQ(radius, 1);
  form.cbNearFieldLid->click();
  // The return value is the near-field flag itself, so false here means switched off, not failed.
  EXPECT_FALSE(form.rGetParam().bGetNearFieldParam(&radius));
  EXPECT_FALSE(form.edNFRadius->isEnabled());
}

TEST_F(QVLForm, SmoothingSwitchStoresTheWidthsShown) {
  vcl::TScriptedAnswers answers;
  TQVLParam p = param();
  p.vSetSmoothParam(true, 5, 7);
  TQVLParamForm form(nullptr, p);
  EXPECT_TRUE(form.cbSmoothLvk->isChecked());
  EXPECT_FALSE(form.deLvkSmoothPhiCWidth->NoEdit());
  EXPECT_EQ(form.deLvkSmoothThetaCWidth->Value(), 7);
  form.deLvkSmoothPhiCWidth->SetValue(9);
  bool on = false;
  int phi = 0, theta = 0;
  form.rGetParam().vGetSmoothParam(on, phi, theta);
  EXPECT_TRUE(on);
  EXPECT_EQ(phi, 9);
  // Switching off locks both width fields but keeps their values: the edited 9 and the original 7
  // remain stored and are there again when smoothing is switched back on.
  form.cbSmoothLvk->click();
  EXPECT_TRUE(form.deLvkSmoothPhiCWidth->NoEdit());
  EXPECT_TRUE(form.deLvkSmoothThetaCWidth->NoEdit());
  form.rGetParam().vGetSmoothParam(on, phi, theta);
  EXPECT_FALSE(on);
  EXPECT_EQ(phi, 9);
  EXPECT_EQ(theta, 7);
  EXPECT_TRUE(form.bIsChanged());
}

TEST_F(QVLForm, PhotometerRadiusButtonOnlyAtTheExpertLevel) {
  for (int8_t level : {0, 1}) {
    // Lives for one pass of the loop, so it is gone before the guard for level 2 is created below.
    TAccessLevelGuard guard(level);
    TQVLParamForm form(nullptr, param());
    EXPECT_TRUE(form.btNFPhotoRadius->isHidden());
    EXPECT_TRUE(form.lbNFPhotoRadius->isHidden());
  }
  TAccessLevelGuard guard(2);
  vcl::TScriptedAnswers answers;
  TQVLParam p = param();
  p.vSetPhotometerRadiusGeometrical(3.14159);
  TQVLParamForm form(nullptr, p);
  EXPECT_FALSE(form.btNFPhotoRadius->isHidden());
  // The button needs three things: the expert level to be visible, near field switched on, and a
  // geometrical radius in the parameter set. The checks go through them one after the other.
  EXPECT_FALSE(form.btNFPhotoRadius->isEnabled()) << "near field is off";
  form.cbNearFieldLid->click();
  EXPECT_TRUE(form.btNFPhotoRadius->isEnabled());
  form.btNFPhotoRadius->click();
  EXPECT_EQ(form.edNFRadius->text().toStdString(), "3,142");  // a German screen
  double radius = 0;
  form.rGetParam().bGetNearFieldParam(&radius);
  // The stored radius is the rounded number of the text, 3.142, and not the exact 3.14159. What is
  // saved is what the field shows.
  EXPECT_NEAR(radius, 3.142, 1e-9);

  TQVLParam none = param();  // no geometrical radius
  none.vSetNearFieldParam(true, 2);
  // Near field is on in this set, so the missing geometrical radius alone has to disable the
  // button. It also shows that vSetParam evaluates the button anew.
  form.vSetParam(none);
  EXPECT_FALSE(form.btNFPhotoRadius->isEnabled());
}

TEST_F(QVLForm, ShowingAParameterSetChangesNothing) {
  vcl::TScriptedAnswers answers;
  TQVLParamForm form(nullptr, param());
  form.cbNearFieldLid->click();
  // No editingFinished follows, so 9.5 is pending text. Showing the next set must discard it
  // instead of storing it there, and must not mark the form as changed.
  form.edNFRadius->setText("9,5");  // typed, not yet left
  TQVLParam next = param(5, 5);
  next.vSetNearFieldParam(true, 2.5);
  form.vSetParam(next);
  EXPECT_FALSE(form.bIsChanged());
  double radius = 0;
  EXPECT_TRUE(form.rGetParam().bGetNearFieldParam(&radius));
  EXPECT_EQ(radius, 2.5);
  EXPECT_EQ(form.edNFRadius->text(), "2,5");  // the German screen's sign
  EXPECT_EQ(form.deDc->Value(), 5);
  // Both counts are derived anew for the step 5: 360 / 5 = 72 and 180 / 5 + 1 = 37.
  EXPECT_EQ(form.McEdit->text(), "72");
  EXPECT_EQ(form.NgEdit->text(), "37");
}

}  // namespace
