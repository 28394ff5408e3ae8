#include "QVRToolRun.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <algorithm>

#include "TImageRayFileRead.h"
#include "TLanguage.h"
#include "VclErrorBox.h"
#include "VclForms.h"

void vCreateToolStatusBar(QWidget* parent, QStatusBar*& bar, QLabel*& status, QProgressBar*& gauge) {
  bar = new QStatusBar(parent);
  bar->setObjectName("pbStatus");
  bar->setSizeGripEnabled(false);
  status = new QLabel(bar);
  status->setObjectName("lbStatus");
  status->setFixedWidth(200);
  gauge = new QProgressBar(bar);
  gauge->setObjectName("Gauge");
  gauge->setRange(0, 100);
  gauge->setValue(0);
  gauge->setTextVisible(true);
  gauge->setFixedWidth(150);
  bar->addWidget(status);
  bar->addWidget(gauge);
}

void vCreateToolFoot(QWidget* parent, QBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel, QStatusBar*& bar,
                     QLabel*& status, QProgressBar*& gauge) {
  auto* buttons = new QHBoxLayout;
  ok = new QPushButton(parent);
  ok->setObjectName("btOk");
  cancel = new QPushButton(parent);
  cancel->setObjectName("btCancel");
  cancel->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  vCreateToolStatusBar(parent, bar, status, gauge);
  layout->addWidget(bar);
}

void vShowToolProgress(QLabel* status, QProgressBar* gauge, uint32_t position, uint32_t flags, const QString& running,
                       const QString& failed, const QString& aborted) {
  if (flags & 2) {
    status->setText(aborted);
    return;
  }
  if (int(position) > gauge->value()) {
    // The pumped messages may change the cursor; the run keeps its own.
    const bool hadCursor = QApplication::overrideCursor() != nullptr;
    const QCursor cursor = hadCursor ? *QApplication::overrideCursor() : QCursor();
    vcl::vProcessMessages();
    if (hadCursor && QApplication::overrideCursor()) QApplication::changeOverrideCursor(cursor);
  }
  if (flags & 1) {
    status->setText(failed);
  } else {
    gauge->setValue(int(std::min<uint32_t>(position, 100)));
    status->setText(running);
  }
}

void vShowToolPhaseProgress(QLabel* status, QProgressBar* gauge, uint32_t position, uint32_t flags,
                            const TToolPhaseTexts& texts) {
  auto text = [](const char* de, const char* en) { return QString::fromUtf8(TLanguage::TLanguageString(de, en)); };
  vShowToolProgress(status, gauge, position, flags, text(texts.runningDe, texts.runningEn),
                    text(texts.failedDe, texts.failedEn), text("Nutzerabbruch", "Abortion by user"));
}

TQVRToolRun::TQVRToolRun(const QVRAYFILE_FUNC& t, QVRHANDLE& h, uint32_t& lastResult, const char* source)
    : _t(t), _h(h), _lastResult(lastResult), _source(source) {
  _lastResult = 0;
}

TQVRToolRun::~TQVRToolRun() { vRelease(); }

void TQVRToolRun::vCreate() {
  vCheck(_t.ulCreateHandle(&_h), "");
}

void TQVRToolRun::vCheck(uint32_t result, const std::string& text) {
  _lastResult = result;
  if (result == 0) return;
  if (result != kQVRayFileCancelled) {
    uint32_t n = 0;
    _t.ulGetErrorText(nullptr, 0, &n);
    std::string s(n, '\0');
    if (n) _t.ulGetErrorText(s.data(), n, nullptr);
    if (!s.empty() && s.back() == '\0') s.pop_back();
    _libraryText = s;
  }
  if (text.empty()) throw qv::error(qv::kUnknownError, _source, __LINE__, "%s", _libraryText.c_str());
  throw qv::error(qv::kUnknownError, _source, __LINE__, "%s", text.c_str());
}

void TQVRToolRun::vFailed(std::exception_ptr e) {
  if (_error) return;
  try {
    std::rethrow_exception(e);
  } catch (const qv::Error& err) {
    _error = err;
  } catch (...) {
    _error = qv::foreignError(_source, __LINE__, std::current_exception());
  }
}

void TQVRToolRun::vReopen(Gyra::TImageRayFileRead& reader, const std::string& path) {
  try {
    reader.vOpen(path.c_str(), true, true);
  } catch (...) {
    vFailed(std::current_exception());
  }
}

void TQVRToolRun::vRelease() {
  if (_h) _t.ulDeleteHandle(&_h);
  _h = 0;
}

void TQVRToolRun::vReport(const char* action) {
  if (!_error) return;
  qv::Error e = *_error;
  _error.reset();
  if (_lastResult != 0 && _lastResult != kQVRayFileCancelled && !_libraryText.empty())
    e = qv::trace(e, "QVRayFileDLL", 0, _libraryText.c_str());
  if (_lastResult != 0) _t.ulFreeError(0);
  if (_lastResult != kQVRayFileCancelled) {
    e = qv::trace(e, _source, __LINE__, action);
    qv::ErrorMessageBox(e);
  }
  qv::deleteError();
}
