// Every command of the converter that writes a file, aimed at the open container: under its own
// name, through a symbolic link, a hard link and another spelling. Each is refused before
// anything is written, with a message naming the name given and the container; the container
// keeps its bytes and no file is left over. What the program lets change the container as a
// container (a save onto its own name, a tool's copy at the source, the LID replaced from the
// container itself) goes through, and the new container is held again.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "AccessLevel.h"
#include "AsapFile.h"
#include "MainFixture.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "TFromQVRtoForms.h"
#include "TFromQVRtoQVLForm.h"
#include "TGyraResultForm.h"
#include "TImageRayFileRead.h"
#include "TLichtstaerkeGrafikForm.h"
#include "TLichtstaerkeTabelleForm2.h"
#include "TLvkConverterForm.h"
#include "TMergeQVRFilesForm.h"
#include "TQVLSmoothForm.h"
#include "TQVRContainer.h"
#include "TQVtrManipForm.h"
#include "TQVtrRotateForm.h"
#include "TRandomForm.h"
#include "TRudariridMainform.h"
#include "TScriptedAnswers.h"
#include "TSplitMergeQVLQVR.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

// The names a command is given for the open container.
enum EName : unsigned { kOwn = 1, kLink = 2, kHard = 4, kSpelled = 8, kAllNames = 15 };

class WriteGuard : public raysmithtest::TMainFormTest {
 protected:
  void SetUp() override {
    TMainFormTest::SetUp();
    demo = raysmithtest::makeDemo();
    {
      // The demo's plug-ins are named relative to the program: the test names their paths.
      QVMemIniFile config(demo.config);
#ifdef DUMMY_TRACER
      config.vWriteString("RayTracer/RayTracer0", "Library", DUMMY_TRACER);
#endif
#ifdef PLANEPROJ_FILTER
      config.vWriteInteger("LvkFilter", "Number", 1);
      config.vWriteInteger("LvkFilter", "Current", 0);
      config.vWriteString("LvkFilter/Filter0", "Library", PLANEPROJ_FILTER);
#endif
      config.vOverwriteFile(demo.config);
    }
    fs::create_directories(demo.folder + "sub");
    // What the commands read besides the open container: another container, a LID file, an
    // ASAP ray file, and a main and a supplemental measurement to merge.
    other = raysmithtest::writeContainer(demo.folder + "other.qvr");
    lid = demo.folder + "lamp.qvl";
    TSplitMergeQVLQVR().ulSplit(other.c_str(), lid.c_str());
    asap = demo.folder + "rays.dis";
    {
      TAsapFile f(asap.c_str());
      f.vStartWrite(false, TRayFile::SPECMODE_NO);
      f.vStartRays();
      for (int i = 0; i < 20; ++i) f.vWriteRay(TRay{float(i), 2, 3, 0, 0, 1, 5});
      f.vStopWrite(-1, 0);
    }
    mainFile = demo.folder + "main.qvr";
    suppFile = demo.folder + "supp.qvr";
    QVMemIniFile header;
    {
      Gyra::TImageRayFileRead r;
      r.vOpen(other.c_str(), false, false);
      header = static_cast<const QVMemIniFile&>(r.rGetHeader());
    }
    header.vWriteString("Dateien", "Strahlen", "M-0001.qvr");
    qvrayfile::vCopyWithHeader(other, mainFile, header);
    header.vWriteString("Dateien", "ErgaenzungZurDatei", "M-0001.qvr");
    qvrayfile::vCopyWithHeader(other, suppFile, header);

    form = std::make_unique<TRudariridMainform>(nullptr);
    form->vParseCommandLine({"-x", "-g"});
    form->vTranslate();
    vcl::TScriptedAnswers answers;
    answers.expectModal<TGyraResultForm>([](TGyraResultForm& r) { r.btOk->click(); });
    ASSERT_TRUE(form->bOpenFile(demo.container.c_str()));
    form->vUpdateMenuState();
    form->Konvertieren1Click();
    form->miToolsClick();
  }
  void TearDown() override {
    form.reset();
    TMainFormTest::TearDown();
  }

  // The open container under a name of this kind; links are named "link" or "hard" with ext.
  // A command whose own extension the container lacks gets the link under another spelling.
  std::string name(EName kind, const std::string& ext) {
    const std::string link = demo.folder + "link" + ext, hard = demo.folder + "hard" + ext;
    if (!fs::exists(fs::symlink_status(link))) fs::create_symlink(demo.container, link);
    if (!fs::exists(fs::symlink_status(hard))) fs::create_hard_link(demo.container, hard);
    switch (kind) {
      case kOwn: return demo.container;
      case kLink: return link;
      case kHard: return hard;
      default:
        return demo.folder + "sub/../" + (ext == ".qvr" ? fs::path(demo.container).filename().string() : "link" + ext);
    }
  }
  // The refusal of target while the window holds its container (under the name it opened it by).
  std::string refusal(const std::string& target) const {
    return "Die Datei '" + target + "' wird nicht geschrieben: sie ist der geöffnete Container '" +
           std::string(form->pGetResultForm()->pcGetFilename()) + "'.";
  }

  raysmithtest::TDemo demo;
  std::string other, lid, asap, mainFile, suppFile;
  std::unique_ptr<TRudariridMainform> form;
};

// One command: the extension of the links made for it, the names it can be given for the open
// container, and how a user works it with target as the file to write (answers queued in the
// order the program asks; refusal: the message the refusal must contain).
struct TCommand {
  const char* name;
  const char* ext;
  unsigned names;
  std::function<void(vcl::TScriptedAnswers&, const std::string& target, const std::string& refusal)> run;
};

template <class TForm>
TCommand conversion(const char* name, const char* ext, QAction* item) {
  return {name, ext, kAllNames, [item](vcl::TScriptedAnswers& a, const std::string& target, const std::string& refusal) {
            a.expectModal<TForm>([](TForm& d) {
               d.btStart->click();
               d.btClose->click();
             })
                .expectSaveFile(target)
                .expectMessage(refusal);
            item->trigger();
          }};
}

TEST_F(WriteGuard, EveryCommandRefusesTheOpenContainerUnderEveryName) {
  TRudariridMainform& f = *form;
  using A = vcl::TScriptedAnswers;
  const std::string container = demo.container;
  const std::vector<TCommand> commands = {
      conversion<TFromQVRtoASAPForm>("ASAP", ".dis", f.ASAPDIS1),
      conversion<TFromQVRtoLucidShapeForm>("LucidShape", ".ray", f.miLucidShape),
      conversion<TFromQVRtoLightToolsForm>("LightTools", ".ray", f.miLightToolsBinary),
      conversion<TFromQVRtoTraceProForm>("TracePro", ".src", f.miTracePro),
      conversion<TFromQVRtoSpeosForm>("Speos", ".ray", f.miSpeos),
      conversion<TFromQVRtoSimuluxForm>("SimuLux", ".ray", f.miSimulux),
      conversion<TFromQVRtoTM25Form>("TM-25", ".tm25ray", f.miTM25),
      conversion<TFromQVRtoPhotopiaForm>("Photopia", ".rir", f.miPhotopia),
      conversion<TFromQVRtoZemaxForm>("Zemax", ".sdf", f.miZemax),
      conversion<TFromQVRtoQVLForm>("LID conversion", ".qvl", f.Lvk1),
      conversion<TQVLSmoothForm>("LID smoothing", ".qvl", f.miQVLLidSmooth),
      {"LID extracted from another container", ".qvl", kAllNames,
       [&](A& a, const std::string& target, const std::string& refusal) {
         a.expectOpenFile(other).expectSaveFile(target).expectMessage(refusal);
         f.QVLDateiausQVRDateiextrahieren1->trigger();
       }},
      {"LID replaced in a copy of another container", ".qvr", kAllNames,
       [&](A& a, const std::string& target, const std::string& refusal) {
         a.expectOpenFile(lid).expectOpenFile(other).expectSaveFile(target).expectMessage(refusal);
         f.QVLDateiinQVRDateieinfgen1->trigger();
       }},
      // A LID file is never the container's new version, whatever the name says.
      {"result window saved as LID", ".qvl", kLink | kHard | kSpelled,
       [&](A& a, const std::string& target, const std::string& refusal) {
         a.expectSaveFile(target).expectMessage(refusal);
         f.miFileSaveAs->trigger();
       }},
      {"result window's LID picture", ".bmp", kAllNames,
       [&](A& a, const std::string& target, const std::string& refusal) {
         a.expectModal<TGyraResultForm>([](TGyraResultForm& r) {
            r.pGetLvkGrafik()->miSaveGrafic->trigger();
            r.btOk->click();
          })
             .expectSaveFile(target)
             .expectMessage(refusal);
         f.miFileShow->trigger();
       }},
      {"result window's LID table", ".txt", kAllNames,
       [&](A& a, const std::string& target, const std::string& refusal) {
         a.expectModal<TGyraResultForm>([](TGyraResultForm& r) {
            r.pGetLvkTabelle()->MDataSaveAs->trigger();
            r.btOk->click();
          })
             .expectSaveFile(target)
             .expectMessage(refusal);
         f.miFileShow->trigger();
       }},
#ifdef PLANEPROJ_FILTER
      // The plane projection appends its own extension: the name given leads to the container
      // with it.
      {"LID export through the plane projection", ".pf", kLink | kHard | kSpelled,
       [&](A& a, const std::string& target, const std::string& refusal) {
         a.expectModal<TLvkConverterForm>([](TLvkConverterForm& d) {
            d.btSourceFile->click();
            d.btDestFile->click();
            d.btStart->click();
            d.btCancel->click();
          })
             .expectOpenFile(lid)
             .expectSaveFile(target)
             .expectMessage(refusal);
         ASSERT_TRUE(f.miLvkConverter->isEnabled());
         f.miLvkConverter->trigger();
       }},
#endif
      {"ASAP text export", ".txt", kAllNames,
       [&](A& a, const std::string& target, const std::string& refusal) {
         a.expectOpenFile(asap).expectSaveFile(target).expectMessage("Strahlen ebenfalls", vcl::IDNO).expectMessage(refusal);
         f.ASCIITXT1->trigger();
       }},
      {"rays exchanged randomly", ".dis", kLink | kHard | kSpelled,
       [&](A& a, const std::string& target, const std::string& refusal) {
         a.expectModal<TRandomForm>([](TRandomForm& d) {
            d.btSelectSrcFile->click();
            d.btSelectDestFile->click();
            d.btStart->click();
            d.btClose->click();
          })
             .expectOpenFile(asap, 1)
             .expectSaveFile(target)
             .expectMessage("bereits vorhanden", vcl::IDOK)
             .expectMessage(refusal);
         f.miRandomRays->trigger();
       }},
      {"containers merged", ".qvr", kAllNames,
       [&](A& a, const std::string& target, const std::string& refusal) {
         a.expectModal<TMergeQVRFilesForm>([](TMergeQVRFilesForm& d) {
            d.btSourceFile1->click();
            d.btSourceFile2->click();
            d.btDestinationFile->click();
            d.btClose->click();
          })
             .expectOpenFile(mainFile)
             .expectOpenFile(suppFile)
             .expectSaveFile(target)
             .expectMessage(refusal);
         f.miMergeQVRFiles->trigger();
       }},
      // The lens tool's container is a new version of the open one; its LID file is not.
      {"lens-adjustment tool's LID file", ".qvl", kAllNames,
       [&](A& a, const std::string& target, const std::string& refusal) {
         a.expectModal<TQVtrManipForm>([](TQVtrManipForm& d) {
            d.cbGenerateQVL->setChecked(true);
            d.cbGenerateQVLClick();
            d.btFNameQVL->click();
            d.btOk->click();
            d.btCancel->click();
          })
             .expectSaveFile(target)  // its own question about the existing file was answered there
             .expectMessage(refusal);
         f.miQVRManipLensAdjOffsets->trigger();
       }},
  };
  const std::string bytes = raysmithtest::readFile(container);
  for (const TCommand& c : commands)
    for (const EName kind : {kOwn, kLink, kHard, kSpelled}) {
      if (!(c.names & kind)) continue;
      const std::string target = name(kind, c.ext);
      SCOPED_TRACE(std::string(c.name) + ": " + target);
      const std::set<std::string> before = qvtest::treeListing(demo.folder);
      {
        vcl::TScriptedAnswers answers;
        c.run(answers, target, refusal(target));
        EXPECT_EQ(answers.uPending(), 0u);
      }
      EXPECT_TRUE(raysmithtest::readFile(container) == bytes);
      EXPECT_EQ(qvtest::treeListing(demo.folder), before);
      // The window still holds its container for the next command.
      EXPECT_EQ(std::string(f.pGetResultForm()->pcGetFilename()), container);
      EXPECT_TRUE(f.pGetResultForm()->pGetRayFile()->bIsOpen());
    }
}

// The refusal speaks the screen's language, without the "finished" of a conversion that ran.
TEST_F(WriteGuard, TheRefusalSpeaksTheScreensLanguage) {
  const std::string target = name(kLink, ".dis");
  for (const bool english : {false, true}) {
    form->vParseCommandLine({"-x", english ? "-e" : "-g"});
    form->vTranslate();
    vcl::TScriptedAnswers answers;
    answers
        .expectModal<TFromQVRtoASAPForm>([](TFromQVRtoASAPForm& d) {
          d.btStart->click();
          d.btClose->click();
        })
        .expectSaveFile(target)
        .expectMessage(english ? "File '" + target + "' is not written: it is the open container '" + demo.container + "'."
                               : refusal(target));
    form->ASAPDIS1->trigger();
    EXPECT_EQ(answers.uPending(), 0u);
    for (const std::string& request : answers.vsRequests()) {
      EXPECT_EQ(request.find("Konvertierung ist beendet"), std::string::npos);
      EXPECT_EQ(request.find("onversion is finished"), std::string::npos);
    }
    EXPECT_TRUE(vcl::bWriteMessagePicture(answers.vsRequests().back(), vcl::MB_OK | vcl::MB_ICONERROR,
                                          english ? "raysmith_refusal_en.png" : "raysmith_refusal_de.png"));
  }
}

// After the container was refused as a conversion's target, the next Start proposes a file of
// the conversion's kind beside it, not the container again under the format's filter.
TEST_F(WriteGuard, AfterARefusalTheNextProposalIsOfTheConversionsKind) {
  vcl::TScriptedAnswers answers;
  std::string proposed;
  answers
      .expectModal<TFromQVRtoASAPForm>([&](TFromQVRtoASAPForm& d) {
        d.btStart->click();
        d.btStart->click();
        proposed = answers.rLastFileRequest().sFileName;
        d.btClose->click();
      })
      .expectSaveFile(demo.container)
      .expectMessage(refusal(demo.container))
      .expectFileDialogCancel(vcl::EFileDialogKind::Save);
  form->ASAPDIS1->trigger();
  EXPECT_EQ(answers.uPending(), 0u);
  EXPECT_EQ(proposed, vcl::sNameBeside(demo.container, ".dis"));
}

// What changes the container as a container goes through under any name: a save onto it, a
// rotated copy at the source, the LID replaced from the container itself. The new container
// is the one held then: a conversion onto it is refused again.
TEST_F(WriteGuard, WhatChangesTheContainerItselfGoesThroughAndTheNewOneIsHeld) {
  TRudariridMainform& f = *form;
  const std::string container = demo.container;
  auto refusedAgain = [&] {
    SCOPED_TRACE("a conversion onto the new container");
    const std::string before = raysmithtest::readFile(container);
    vcl::TScriptedAnswers answers;
    answers
        .expectModal<TFromQVRtoASAPForm>([](TFromQVRtoASAPForm& d) {
          d.btStart->click();
          d.btClose->click();
        })
        .expectSaveFile(container)
        .expectMessage(refusal(container));  // named as the window names it
    f.ASAPDIS1->trigger();
    EXPECT_EQ(answers.uPending(), 0u);
    EXPECT_TRUE(raysmithtest::readFile(container) == before);
  };
  // "Speichern unter ..." onto its own name and another spelling of it.
  for (const EName kind : {kOwn, kSpelled}) {
    const std::string target = name(kind, ".qvr");
    SCOPED_TRACE(target);
    const auto before = qvtest::fileIdentity(container);
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(target);
    f.miFileSaveAs->trigger();
    EXPECT_EQ(answers.uPending(), 0u);
    EXPECT_NE(qvtest::fileIdentity(container), before);  // a new container took the place of the old one
    Gyra::TImageRayFileRead saved;
    saved.vOpen(container.c_str(), false, false);
    EXPECT_GT(saved.iGetNumberImages(), 0);
    refusedAgain();
  }
  // The rotation tool with its destination at the source, through a link.
  {
    const std::string target = name(kLink, ".qvr");
    const auto thetaOf = [](const std::string& p) {
      Gyra::TImageRayFileRead r;
      r.vOpen(p.c_str(), false, true);
      return r.rGetIndex().at(1).dTheta;
    };
    const double before = thetaOf(container);
    vcl::TScriptedAnswers answers;
    answers
        .expectModal<TQVtrRotateForm>([](TQVtrRotateForm& d) {
          d.btFNameQVR->click();
          d.rbModeRotY180->click();
          d.btOk->click();
          d.btCancel->click();
        })
        .expectSaveFile(target)
        .expectMessage("ist die geöffnete Messung selbst", vcl::IDYES);  // also through a link
    f.miQVRRotate->trigger();
    EXPECT_EQ(answers.uPending(), 0u);
    EXPECT_NE(thetaOf(container), before);  // turned over: theta + 180
    EXPECT_TRUE(fs::is_symlink(target));
    refusedAgain();
  }
  // The LID replaced from the container itself, written through a link to it: the window
  // shows the new LID.
  {
    const std::string target = demo.folder + "again.qvr";
    fs::create_symlink(container, target);
    std::ofstream(lid, std::ios::app) << "[LvkMark]\r\nFrom=lamp\r\n";
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(lid).expectOpenFile(container).expectSaveFile(target);
    f.QVLDateiinQVRDateieinfgen1->trigger();
    EXPECT_EQ(answers.uPending(), 0u);
    Gyra::TImageRayFileRead merged;
    merged.vOpen(container.c_str(), false, false);
    EXPECT_TRUE(merged.rGetHeader().bSectionExists("LvkMark"));
    EXPECT_TRUE(f.pGetResultForm()->pGetIniFile()->bSectionExists("LvkMark"));
    refusedAgain();
  }
}

}  // namespace
