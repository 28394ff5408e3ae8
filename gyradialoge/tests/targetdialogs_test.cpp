// The result window's target-geometry and coordinate-system buttons of a container.
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QPushButton>

#include "FormCheck.h"
#include "QVMemIniFile.h"
#include "ResultFixture.h"
#include "TDoubleEdit.h"
#include "TGeometryParamForm.h"
#include "TIniFileEditForm.h"
#include "TPermuteAxisForm.h"
#include "TRayTracerListParamForm.h"
#include "TScriptedAnswers.h"
#include "TTransformRaysParamForm.h"

namespace gyratest {
namespace {

// Yields null when the control found under the key is no push button, so callers test the pointer
// before clicking.
QPushButton* button(TGyraResultForm& f, const char* key) {
  return qobject_cast<QPushButton*>(f.pGetIniFileEditForm()->pGetControl("GeometryParam", key));
}

void typeTx(TPermuteAxisForm& d, const char* text) { qvtest::vTypeKeys(*d.pGetPage()->deTx, text); }

// Runs one dialog three times against the same header: cancelled, accepted, then accepted in view
// mode. The header holds Tx in metres while the dialog edits it times 1000, so typing 12.5 must
// end up as 0.0125.
TEST_F(ResultTest, CoordinateSystemIsWrittenIntoTheHeaderOnOkInEditModeOnly) {
  const std::string qvr = writeContainer("m.qvr");
  auto f = makeForm(50, 3, false);
  ASSERT_TRUE(f->bLoadFile(qvr));
  QPushButton* coords = button(*f, "Zielkoordinatensystem");
  ASSERT_TRUE(coords);
  {
    // The script has to exist before the click, because the dialog is opened and answered while
    // click() runs. Its block ends before the header is read.
    vcl::TScriptedAnswers answers;
    answers.expectModal<TPermuteAxisForm>([](TPermuteAxisForm& d) {
      EXPECT_DOUBLE_EQ(d.pGetPage()->deTx->Value(), 1000);  // 1 m in the header
      typeTx(d, "12.5");
      d.btCancel->click();
    });
    coords->click();
  }
  // The cancelled 12.5 must leave both the stored 1 and the unchanged state alone.
  EXPECT_EQ(f->pGetIniFile()->dReadFloat("TransformRaysParam", "Tx", 0), 1);
  EXPECT_FALSE(f->bIsChanged());
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TPermuteAxisForm>([](TPermuteAxisForm& d) {
      typeTx(d, "12.5");
      d.btOk->click();
    });
    coords->click();
  }
  EXPECT_DOUBLE_EQ(f->pGetIniFile()->dReadFloat("TransformRaysParam", "Tx", 0), 0.0125);
  // The fallback is 0, so 90 can only come from the header: accepting a new Tx must not disturb
  // the rotation.
  EXPECT_EQ(f->pGetIniFile()->dReadFloat("TransformRaysParam", "RotZ", 0), 90);

  f->bSetReadOnly(true);  // view mode: the dialog opens read-only and writes nothing
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TPermuteAxisForm>([](TPermuteAxisForm& d) {
      EXPECT_TRUE(d.pGetPage()->deTx->NoEdit());
      // Set from code because the field takes no typing here. If OK wrote it, the header would
      // read 0.099.
      d.pGetPage()->deTx->SetValue(99);
      d.btOk->click();
    });
    f->vOnEditTargetCoordinates(nullptr);
  }
  EXPECT_DOUBLE_EQ(f->pGetIniFile()->dReadFloat("TransformRaysParam", "Tx", 0), 0.0125);
}

#ifdef GYRA_TRACER
TEST_F(ResultTest, TargetGeometryOfTheHeaderIsEditedAndWrittenOnOk) {
  const std::string qvr = writeContainer("m.qvr");
  auto f = makeForm(50, 3, false);
  ASSERT_TRUE(f->bLoadFile(qvr));
  QPushButton* geometry = button(*f, "Zielgeometrie");
  ASSERT_TRUE(geometry);
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TRayTracerListParamForm>([](TRayTracerListParamForm& d) {
      QCheckBox* box = d.pGetPage()->cbSaveIgnoredRays;
      EXPECT_TRUE(box->isChecked());  // from the header
      box->click();
      d.btCancel->click();
    });
    geometry->click();
  }
  // The fallback -1 keeps a missing key apart from a stored 0 or 1.
  EXPECT_EQ(f->pGetIniFile()->iReadInteger("GeometryParam", "SaveIgnoredRays", -1), 1);
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TRayTracerListParamForm>([](TRayTracerListParamForm& d) {
      // The cancelled run left the 1 in place, so the box opens checked again and one click clears
      // it.
      d.pGetPage()->cbSaveIgnoredRays->click();
      d.btOk->click();
    });
    geometry->click();
  }
  EXPECT_EQ(f->pGetIniFile()->iReadInteger("GeometryParam", "SaveIgnoredRays", -1), 0);
  EXPECT_EQ(f->pGetIniFile()->sReadString("GeometryParam/RayTracer", "Id", ""), "QVTestCuboid");
  EXPECT_TRUE(f->bIsChanged());
}
#endif

TEST_F(ResultTest, TargetButtonsOfALidFileHaveNoAnswer) {
  const std::string qvl = writeQvl("m.qvl");
  auto f = makeForm(50, 3, false);
  ASSERT_TRUE(f->bLoadFile(qvl));
  vcl::TScriptedAnswers answers;  // any dialog would fail the test
  // Either outcome passes: the button may be absent, or its click may open nothing.
  if (QPushButton* b = button(*f, "Zielkoordinatensystem")) b->click();
  if (QPushButton* b = button(*f, "Zielgeometrie")) b->click();
  EXPECT_TRUE(answers.vsRequests().empty());
}

}  // namespace
}  // namespace gyratest
