// The sample container opened through the library, the window's camera model made from it
// (as the result page makes it), and the test application for the pages.
#pragma once

#include <QApplication>
#include <QImage>
#include <chrono>
#include <functional>

#include "ExpertFixture.h"
#include "TDistPictManager.h"
#include "TImageRayFileRead.h"
#include "TScriptedAnswers.h"

namespace experttest {

class PageFixture : public ContainerFixture {
 protected:
  void SetUp() override {
    ContainerFixture::SetUp();
    vcl::vEnsureTestApplication();
    Gyra::TImageRayFileRead reader;
    reader.vOpen(path.c_str(), false, false);
    TDistPictManager* model = TDistPictManager::GetInstanz();
    model->vInit(&reader.rGetHeader());
    model->vCalc();
  }
  // Lets events run until done() holds or 20 s have passed.
  static bool bWaitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
  }
  // Share of pixels that differ from the first one (a blank picture gives 0).
  static double dVariety(const QImage& img) {
    const QRgb first = img.pixel(0, 0);
    int64_t other = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) other += img.pixel(x, y) != first;
    return double(other) / double(img.width() * img.height());
  }
};

}  // namespace experttest
