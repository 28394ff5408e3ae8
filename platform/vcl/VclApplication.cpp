#include "VclApplication.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QThread>
#include <QTranslator>
#include <QWidget>
#include <clocale>

#include "TLanguage.h"
#include "TProgramInfo.h"
#include "VclErrorBox.h"
#include "VclFields.h"

namespace vcl {

namespace {

// Qt's own texts of a German screen (file dialogs, standard buttons, context menus), owned by
// the application; Debian ships them in its Qt translations package. Without it the
// toolkit's texts stay English and everything else works as before.
QPointer<QTranslator> gToolkitTexts;

// Qt's locale: month names, dates and numbers of Qt's own widgets (the file dialogs' date
// column) in the program's language, in the user's own variant of it where the system speaks
// that language. Files keep the C locale: nothing here touches the C library's.
QLocale localeOfTheLanguage() {
  const QLocale::Language language = TLanguage::isEnglisch() ? QLocale::English : QLocale::German;
  const QLocale system = QLocale::system();
  return system.language() == language ? system : QLocale(language);
}

void vApplyToolkitLanguage() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() != app->thread()) {
    QMetaObject::invokeMethod(app, &vApplyToolkitLanguage, Qt::QueuedConnection);
    return;
  }
  QLocale::setDefault(localeOfTheLanguage());
  if (!app) return;
  if (TLanguage::isEnglisch()) {
    if (gToolkitTexts) QCoreApplication::removeTranslator(gToolkitTexts);
    return;
  }
  if (!gToolkitTexts) {
    auto* texts = new QTranslator(app);
    if (!texts->load(QLocale(QLocale::German, QLocale::Germany), "qtbase", "_",
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      delete texts;
      return;
    }
    gToolkitTexts = texts;
  }
  QCoreApplication::installTranslator(gToolkitTexts);
}

}  // namespace

void vInstallToolkitLanguage() {
  TLanguage::pSetChangeHook(&vApplyToolkitLanguage);
  vApplyToolkitLanguage();
}

bool bToolkitLanguageLoaded() {
  return gToolkitTexts && !gToolkitTexts->isEmpty() && TLanguage::isDeutsch();
}

void vInitProgram(int argc, char** argv, const std::string& title, const std::string& version) {
  // Qt sets the C library's locale from the environment; numbers in files and in
  // printf/strtod stay with the point.
  std::setlocale(LC_NUMERIC, "C");
  qv::vSetProgramTitle(title);
  qv::vSetVersion(version);
  qv::vSetCommandLine(argc, argv);
  TLanguage::vInitFromLocale();
  vInstallToolkitLanguage();  // numbers on screen take the language's decimal sign as well
  vInstallFieldRules();
  if (qApp) {
    QApplication::setApplicationName(QString::fromStdString(title));
    QApplication::setApplicationVersion(QString::fromStdString(version));
  }
}

std::string sProgramFolder() {
  std::string dir = qApp ? QCoreApplication::applicationDirPath().toStdString() : std::string();
  if (dir.empty()) return "./";
  if (dir.back() != '/') dir += '/';
  return dir;
}

int iRunProgram(int argc, char** argv, const std::string& title, const std::string& version,
                const std::function<std::unique_ptr<QWidget>()>& createMainWindow) {
  QApplication app(argc, argv);
  vInitProgram(argc, argv, title, version);
  int result = 0;
  vRunUserAction("iRunProgram", [&] {
    std::unique_ptr<QWidget> window = createMainWindow ? createMainWindow() : nullptr;
    if (!window) return;
    if (window->windowTitle().isEmpty()) window->setWindowTitle(QString::fromStdString(title));
    window->show();
    result = app.exec();
  });
  return result;
}

}  // namespace vcl
