// Result files and windows for the result-window tests: a small ".qvl" written by the LID
// model, a synthetic container with embedded calibration pictures and a header holding
// lens, "Lvk", "Lampe", geometry, transformation and user-template sections, and a window
// built on the program's own template.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TGyraResultForm.h"

namespace gyratest {

std::string templatePath();
std::string readBytes(const std::string& path);
// Open descriptors of this process on the file (by /proc/self/fd).
int iOpenDescriptors(const std::string& path);
// The same without path descriptors (O_PATH), which read and write nothing: what a window
// keeps to know its file again.
int iReadingDescriptors(const std::string& path);

class ResultTest : public ::testing::Test {
 protected:
  void SetUp() override;
  std::string path(const std::string& name) const;
  // LID of 12 C planes x 7 gamma angles, flux 720 lm; one lamp of 800 lm; a customer key,
  // an unlisted key of a shown section, and a user template "Extra" with keys A and B.
  std::string writeQvl(const std::string& name, const std::string& extra = "") const;
  // Adds a photometer LID ("PhotoLvk", 4 x 5 cells of 50 cd/klm) to a result file.
  void addPhotoLid(const std::string& file) const;
  // Three images of a few rays each; the header as above plus lens, travel, data area,
  // target geometry (the test tracer) and "TransformRaysParam".
  std::string writeContainer(const std::string& name, const std::string& extra = "") const;
  // The same header with images of one's own: capture angles, phi step and the rays as ascending serpentine positions (the data area is 38 lines from 1 by 49 columns from 0). Sections of
  // `extra` come first and win over the fixed ones.
  struct TImage {
    float fTheta = 0, fPhi = 0, fDeltaPhi = 90;
    std::vector<int32_t> viPositions;
  };
  std::string writeContainer(const std::string& name, const std::string& extra,
                             const std::vector<TImage>& images) const;
  // Changes a container's header through the container-file library and saves it in place, as
  // the measuring program leaves its files; `edit` gets the library's header ini handle.
  static void editContainerHeader(const std::string& file, const std::function<void(void* headerIni)>& edit);
  std::unique_ptr<TGyraResultForm> makeForm(int buttons = 50, unsigned kinds = 3, bool readOnly = false,
                                            int8_t level = 0, const char* file = nullptr) const;
};

}  // namespace gyratest
