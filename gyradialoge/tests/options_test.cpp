// The LID display options.
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include "FormCheck.h"
#include "ResultFixture.h"
#include "TGyra530Config.h"
#include "TLvkShowOptionsForm.h"
#include "TScriptedAnswers.h"

using gyratest::ResultTest;

namespace {

// Cancel must leave no entry behind and OK must write it. The blocks build on each other: the
// dialogs opened after the second block start from the value it stored.
TEST_F(ResultTest, OptionsStoreTheNormalisationOnOkOnly) {
  TGyra530Config& c = getGyraGlobalConfig();
  {
    TLvkShowOptionsForm f(nullptr);
    EXPECT_TRUE(f.rbLvkSOptNormCd->isChecked());  // no entry: cd
    f.rbLvkSOptNormCdKLm->setChecked(true);
    vcl::TScriptedAnswers answers;
    // Queued before the modal call, which returns only once a button has ended the dialog.
    answers.expectModal<TLvkShowOptionsForm>([](TLvkShowOptionsForm& d) { d.btCancel->click(); });
    EXPECT_EQ(vcl::iShowModal(f), vcl::mrCancel);
    // Asks for the entry's absence, since a stored false would read just like the default.
    EXPECT_FALSE(c.bCommonEntryExists("LvkShowOptionsForm", "NormCdKLm"));
  }
  {
    TLvkShowOptionsForm f(nullptr);
    vcl::TScriptedAnswers answers;
    answers.expectModal<TLvkShowOptionsForm>([](TLvkShowOptionsForm& d) {
      d.rbLvkSOptNormCdKLm->setChecked(true);
      d.btOk->click();
    });
    EXPECT_EQ(vcl::iShowModal(f), vcl::mrOk);
    EXPECT_TRUE(c.bCommonReadBool("LvkShowOptionsForm", "NormCdKLm", false));
  }
  TLvkShowOptionsForm again(nullptr);
  EXPECT_TRUE(again.bGetNormCdKLm());
  EXPECT_EQ(again.windowTitle().toStdString(), "Lvk-Anzeigeoptionen");
  // The result window's options button checks its cd/klm box on OK.
  auto w = makeForm(50, 3, false);
  vcl::TScriptedAnswers answers;
  // The handler selects nothing: the dialog already stands on cd/klm from the entry stored above,
  // so a plain OK is enough to check the window's box.
  answers.expectModal<TLvkShowOptionsForm>([](TLvkShowOptionsForm& d) { d.btOk->click(); });
  w->btOptionsClick();
  EXPECT_TRUE(w->cbNormCdKLm->isChecked());
  // The window's boxes start as the configuration left them.
  c.CommonWriteBool("GyraResultForm", "NormCdKLm", true);
  EXPECT_TRUE(makeForm(50, 3, false)->cbNormCdKLm->isChecked());
  // The dialog's own entry is still true here, so an unchecked box shows that the window starts
  // from its own section, not from the dialog's.
  c.CommonWriteBool("GyraResultForm", "NormCdKLm", false);
  EXPECT_FALSE(makeForm(50, 3, false)->cbNormCdKLm->isChecked());
}

// The options in both languages: radio buttons and buttons show whole.
TEST_F(ResultTest, OptionsGalleryEveryTextFitsInBothLanguages) {
  // The form is built anew in each pass, so its texts come from that pass's language.
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    TLvkShowOptionsForm f(nullptr);
    qvtest::vCheckForm(f, "lid_show_options_" + language);
  });
}

}  // namespace
