// The main window on the sample container as a user meets it: every page at both levels
// (the expert level shows more pages) in both languages shows its whole texts; the pictures
// go to the screenshots folder for a look.
#include <gtest/gtest.h>

#include <string>

#include "FormCheck.h"
#include "TQVRViewerForm.h"
#include "TScriptedAnswers.h"
#include "ViewerFixture.h"

namespace viewertest {
namespace {

using ViewerGallery = ViewerTest;

TEST_F(ViewerGallery, EveryPageShowsItsWholeTextsAtBothLevelsInBothLanguages) {
  for (const bool expert : {false, true}) {
    qvtest::vInEachLanguageAndFont([&](const std::string& language) {
      SCOPED_TRACE(language + (expert ? " expert" : " user"));
      auto form = makeForm(expert);
      vcl::TScriptedAnswers answers;  // an open that works asks nothing
      form->vOpenFile(container);
      ASSERT_NE(form->hGetContainer(), 0u);
      qvtest::vCheckForm(*form, std::string("viewer_") + (expert ? "expert_" : "user_") + language);
    });
  }
}

}  // namespace
}  // namespace viewertest
