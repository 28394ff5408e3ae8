/*
 * Builds a tab page that only shows a notice, binds its own table of library entries and remembers
 * a container handle it never frees, so the lender has to withdraw it with vSetFile(0) before
 * deleting the container.
 */
#include "TGenerateRaysForm.h"

#include <QLabel>
#include <QVBoxLayout>

#include "TLanguage.h"
#include "qvexception.h"

TGenerateRaysForm::TGenerateRaysForm(QWidget* owner) : QWidget(owner) {
  setObjectName("GenerateRaysForm");
  // The caption names the page's tab, in the language of the window.
  setWindowTitle(QString::fromUtf8(langtext::L("Strahlen erzeugen", "Generate rays")));
  auto* l = new QVBoxLayout(this);
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Panel2 = new QWidget(this);
  Panel2->setObjectName("Panel2");
  l->addWidget(Panel1);
  l->addWidget(Panel2, 1);
  // The page generates nothing: it says so, and where rays are made.
  auto* p = new QVBoxLayout(Panel1);
  lbNoRays = new QLabel(QString::fromUtf8(langtext::L(
                            "Der Viewer erzeugt keine Strahlen. Strahlendateien schreibt das Programm Raysmith aus "
                            "dem Container (Menü \"Konvertieren\").",
                            "The viewer makes no rays. Ray files are written from the container by the program "
                            "Raysmith (menu \"Transform\").")),
                        Panel1);
  lbNoRays->setObjectName("lbNoRays");
  lbNoRays->setWordWrap(true);
  p->addWidget(lbNoRays);
}

void TGenerateRaysForm::vInit() {
  // A result other than 0 means the library refused this interface version. The throw hands the
  // decision to the caller, whose start-up then does not complete.
  if (ulQVRAYFILE_Init(&_table, kQVRayFileInterfaceVersion) != 0)
    throw qv::error(0x600000, "TGenerateRaysForm.cpp", __LINE__, QV_LANG("Falsche DLL - Version", "Wrong DLL version"));
}

void TGenerateRaysForm::vSetFile(QVRHANDLE handle) {
  _hRayFile = handle;
  // Handle 0 is stored as well but skips vUpdate, so withdrawing a container touches nothing else.
  if (handle) vUpdate();
}

#include "moc_TGenerateRaysForm.cpp"
