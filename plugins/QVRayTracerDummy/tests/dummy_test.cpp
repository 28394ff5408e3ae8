#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "TRayTracerContainer.h"

namespace {

using Ray = std::array<float, 7>;

TEST(QVRayTracerDummy, PassesEveryRayUnchangedAndOffersNoForm) {
  TRayTracerContainer tracer;
  tracer.vLoadLibrary(DUMMY_TRACER);
  EXPECT_EQ(tracer.rsGetIdName(), "QVDummy");
  EXPECT_FALSE(tracer.bParameterFormAvailable());
  EXPECT_TRUE(tracer.rGetAttributeNames().empty());  // nothing for the user to set
  char version[64];
  EXPECT_EQ(tracer.sGetAttributeString("sVersion", version, sizeof version), 0);
  EXPECT_STRNE(version, "");

  int32_t block = 0;
  ASSERT_EQ(tracer.lGetMaxBlockSize(block), 0);
  ASSERT_GE(block, 1);
  tracer.vSetCameraRadius(0.5f);
  std::vector<Ray> in = {{1, 2, 3, 0, 0, -1, 7}, {-4, 5, 0.5f, 0.6f, 0, 0.8f, 0.25f}};
  std::vector<Ray> out(in.size()), rejected(in.size());
  int32_t accepted = -1;
  ASSERT_EQ(tracer.iStart(), 0);
  ASSERT_EQ(tracer.iCalculate(reinterpret_cast<TRay*>(in.data()), 2, reinterpret_cast<TRay*>(out.data()), accepted,
                              reinterpret_cast<TRay*>(rejected.data())),
            0);
  EXPECT_EQ(accepted, 2);
  EXPECT_EQ(out, in);
  // A block above the announced size is refused, not overrun.
  std::vector<Ray> big(static_cast<size_t>(block) + 1), bigOut(big.size());
  EXPECT_NE(tracer.iCalculate(reinterpret_cast<TRay*>(big.data()), block + 1, reinterpret_cast<TRay*>(bigOut.data()),
                              accepted, nullptr),
            0);
}

}  // namespace
