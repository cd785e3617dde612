// The scanner module's acquisition: starting the capture thread over a prepared image pool, the
// roll-back of a failed start, restarts and the stop with its capture-stopped event.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scanserver/KeskDscanner/module/tests/support/modulefixture.h"

namespace moduletest {
namespace {

using testing::ElementsAre;

class Acquisition : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    ASSERT_EQ(module->Initialize(0), S_OK);
    Record();
  }
};

TEST_F(Acquisition, AnEmptyImageSizeLeavesTheSensorAlone) {
  State().width = 0;
  EXPECT_EQ(module->StartAcquisition(), E_FAIL);
  EXPECT_EQ(ErrorInfoNames().front(), "CCoMScannerModuleKeskD.StartAcquisition:InvalidImageSize");
  EXPECT_FALSE(State().Called("StartCapture"));
}

TEST_F(Acquisition, AFailedStartIsRolledBack) {
  State().frameRateResult = E_UNEXPECTED;
  EXPECT_EQ(module->StartAcquisition(), E_FAIL);
  const auto names = ErrorInfoNames();
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[names.size() - 2], "CCoMScannerModuleKeskD.StartAcquisition:GetFrameRate");
  EXPECT_EQ(names.back(), "CCoMScannerModuleKeskD.StartAcquisition");
  EXPECT_TRUE(State().Called("StartCapture"));
  EXPECT_TRUE(State().Called("StopCapture"));
  EXPECT_TRUE(Events().empty());
}

TEST_F(Acquisition, StartRestartAndStop) {
  ASSERT_EQ(module->StartAcquisition(), S_OK) << testing::PrintToString(ErrorInfoNames());
  EXPECT_TRUE(Events().empty());
  // A restart stops the running capture thread first.
  ASSERT_EQ(module->StartAcquisition(), S_OK);
  EXPECT_THAT(Events(), ElementsAre("OnCaptureStopped()"));
  EXPECT_EQ(State().Count("StartCapture"), 2);
  ASSERT_EQ(module->StopAcquisition(), S_OK);
  EXPECT_THAT(Events(), ElementsAre("OnCaptureStopped()", "OnCaptureStopped()"));
  EXPECT_EQ(State().Count("StopCapture"), 1);
}

}  // namespace
}  // namespace moduletest
