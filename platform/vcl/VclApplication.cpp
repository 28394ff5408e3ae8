#include "VclApplication.h"

#include <QApplication>
#include <QLocale>
#include <QWidget>
#include <clocale>

#include "TLanguage.h"
#include "TProgramInfo.h"
#include "VclErrorBox.h"

namespace vcl {

void vInitProgram(int argc, char** argv, const std::string& title, const std::string& version) {
  // Qt sets the C library's locale from the environment; numbers in files and in
  // printf/strtod stay with the point.
  std::setlocale(LC_NUMERIC, "C");
  qv::vSetProgramTitle(title);
  qv::vSetVersion(version);
  qv::vSetCommandLine(argc, argv);
  TLanguage::vInitFromLocale();
  const QString point = QLocale::system().decimalPoint();
  qv::vSetScreenDecimalSeparator(point.size() == 1 && point[0].unicode() < 0x80 ? point[0].toLatin1() : '.');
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
