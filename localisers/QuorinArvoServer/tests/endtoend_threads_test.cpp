// The tactile road end to end, through the API's COM interfaces only: the QuorinApi library and
// the Arvo server registered, a profile naming the Arvo driver, Connect to the simulated arm on
// loopback, a tactile facet, button presses on the arm, and the trigger cycles retrieved with
// the poses of the frames the arm streamed, within 1 um, none lost.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/interfaces/quorinapi.h"
#include "api/interfaces/quorinapicycles.h"
#include "api/interfaces/quorinapifacets.h"
#include "api/QuorinApi/root/tests/support/apiclient.h"
#include "api/QuorinApi/root/tests/support/controlsstandin.h"
#include "localisers/QuorinArvoServer/arm/tests/support/arm_fixture.h"
#include "localisers/ArvoSettings/arvoprobesettings.h"
#include "localisers/ArvoSettings/arvosettings.h"
#include "localisers/QuorinArvoServer/quorinarvoserver.h"
#include "localisers/QuorinArvoServer/tests/support/probedatabase.h"
#include "platform/com/objbase.h"
#include "platform/files/path.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/resources/module.h"
#include "simulators/arvo/sim_pose.h"

namespace {

using namespace std::chrono_literals;
using apiclient::Document;
using apiclient::Message;
using apiclient::Register;

// Both serials go into the simulated arm's description and into the probe database, so the two
// stay in step only while these constants are used in both places.
constexpr int kArmSerial = 1357;
constexpr int kProbeSerial = 91;

// Called afresh for the simulator, for the arm's files and for the expected poses, so it must give
// the same arm each time. The loop gives every joint its own values: joint 3 gets 63 and 90, joint
// 4 gets 64 and 0.
arvosim::ArmDescription EndToEndArm() {
  arvosim::ArmDescription arm;
  arm.serial = kArmSerial;
  for (int j = 0; j < 6; ++j) {
    arm.blocks[j][1] = 60.0 + j;
    arm.blocks[j][2] = j % 2 ? 90 : 0;
  }
  arm.blocks[2][0] = 350;
  arm.probeType = kProbeHard;
  arm.probeSerial = kProbeSerial;
  return arm;
}

class EndToEnd : public arvo::testing::ArmFixture {
 protected:
  void SetUp() override {
    // COM returns S_FALSE when the thread is already initialised in this mode, so asking for S_OK
    // also demands that each initialisation was balanced by the CoUninitialize in TearDown.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(Register(QUORIN_API_LIBRARY), S_OK);
    ASSERT_EQ(Register(QUORIN_ARVO_SERVER), S_OK);
    controls = std::make_unique<controlsstandin::ControlsStandIn>();
    ASSERT_TRUE(controls->Served());

    // The settings, arm files and link configuration all go into this default folder, and are in
    // place before a test body starts the API and connects.
    const MString folder = cArvoStaticSettings::GetDefaultSettingsFolder();
    const std::string mapped = platform::MapPath(std::u16string_view(folder, folder.GetLength()));
    std::filesystem::create_directories(mapped);
    cArvoStaticSettings settings;
    settings.ReadDataMaxTimeoutMS = 10000;  // slow machines: no spurious no-data errors
    settings.ArvoTriggering.StreamingRate = 50;
    settings.WriteToFile(cArvoStaticSettings::GetDefaultFilePath());
    StartArm(EndToEndArm(), "", true);
    ASSERT_TRUE(arvosim::WriteArmFiles(EndToEndArm(), mapped + "/"));
    ASSERT_TRUE(arvosim::WriteLinkConfiguration(mapped + "/", 3, 115200, 0, 500, 1));
    ASSERT_TRUE(arvotest::WriteProbeDatabase(kArmSerial, kProbeSerial));
    persistence = mapped + "/profiles/";
    std::filesystem::create_directories(persistence);
  }
  void TearDown() override {
    ArmFixture::TearDown();
    controls.reset();
    CoUninitialize();
  }
  // A stored profile of the Arvo driver without a scanner, as the profile store keeps it.
  void WriteProfile(const std::string& name) {
    // The name "arvo" gives arvo.profile in the persistence folder; the test then loads it by the
    // bare name.
    apiclient::WriteProfile(persistence + name + ".profile",
                            "{73218772-AF6A-4769-835E-B96F735D4327}", apiclient::kNoScanner);
  }
  // Waits (bounded) until the arm has streamed n more frames.
  void WaitForStreamFrames(std::uint64_t n) {
    // The target is relative to the count at the call: at 40 frames, n = 3 waits for 43. The loop
    // gives up after 1000 sleeps of 2 ms, about two seconds or more, and the assertion then tells
    // success from giving up.
    const std::uint64_t until = simulator->model().streamFrames() + n;
    for (int i = 0; i < 1000 && simulator->model().streamFrames() < until; ++i) {
      std::this_thread::sleep_for(2ms);
    }
    ASSERT_GE(simulator->model().streamFrames(), until);
  }

  std::unique_ptr<controlsstandin::ControlsStandIn> controls;
  // Ends in a slash, because file names are appended to it directly.
  std::string persistence;
};

TEST_F(EndToEnd, ButtonPressesOnTheArmBecomeTactileCyclesWithItsPoses) {
  CComPtr<IQuorinApi> api;
  // A fatal assertion inside a helper only leaves the helper; this macro ends the test as well.
  ASSERT_NO_FATAL_FAILURE(apiclient::StartApi(persistence, api));
  CComPtr<IQuorinApiError> error;

  // A client's profile: the Arvo driver, no scanner, button 0 as the tactile trigger.
  CComPtr<IProfileStore> store;
  ASSERT_EQ(api->GetProfileStore(&store, nullptr), S_OK);
  WriteProfile("arvo");
  CComPtr<IProfile> profile;
  ASSERT_EQ(store->LoadProfile(CComBSTR(u"arvo"), &profile, nullptr), S_OK);
  ASSERT_EQ(profile->SetXmlInfo(LocaliserConnectionSettings, Document(MArvoConnectionSettings()),
                                nullptr),
            S_OK);
  MArvoMeasurementSettings ready;  // tracking: no trigger
  ASSERT_EQ(profile->SetXmlInfo(LocaliserReadySettingsForTactile, Document(ready), nullptr), S_OK);
  MArvoMeasurementSettings measurement;
  measurement.TriggerSource = _T("button");
  ASSERT_EQ(profile->SetXmlInfo(LocaliserMeasurementSettingsForTactile, Document(measurement),
                                nullptr),
            S_OK);
  error.Release();
  ASSERT_EQ(api->Connect(profile, &error), S_OK) << Message(error);

  CComQIPtr<IMeasurementFacetHandheldTactile> facet;
  ASSERT_NO_FATAL_FAILURE(apiclient::StartTactileFacet(api, facet));

  constexpr int kPresses = 6;
  std::vector<CComPtr<ICycleTactile>> cycles;
  for (int i = 0; i < kPresses; ++i) {
    ASSERT_TRUE(simulator->model().SetButton(0, true));
    // The button is held, then released, for three frames each, so both states last long enough to
    // appear in the stream and the next press is a new one.
    WaitForStreamFrames(3);
    simulator->model().SetButton(0, false);
    WaitForStreamFrames(3);
    CComPtr<ICycleTactile> cycle;
    ASSERT_EQ(facet->RetrieveTriggerCycle(5000, &cycle, nullptr), S_OK);
    // S_OK alone does not prove that a cycle came: the last retrieval below expects S_OK with an
    // empty pointer.
    ASSERT_TRUE(cycle) << "press " << i;
    cycles.push_back(cycle);
  }
  // Emptied before its address is passed again, so that a reference left by an earlier call is not
  // overwritten and leaked.
  error.Release();
  ASSERT_EQ(facet->Stop(&error), S_OK) << Message(error);
  CComPtr<ICycleTactile> extra;
  ASSERT_EQ(facet->RetrieveTriggerCycle(0, &extra, nullptr), S_OK);
  EXPECT_FALSE(extra) << "one cycle a press";

  for (const CComPtr<ICycleTactile>& cycle : cycles) {
    ULONG number = 0;
    ASSERT_EQ(cycle->GetCycleNumber(&number), S_OK);
    // The cast follows a 16-bit frame counter: cycle 12 looks up frame 11, and 65537 would look up
    // frame 0.
    auto angles = simulator->model().AnglesOfFrame(static_cast<std::uint16_t>(number - 1));
    ASSERT_TRUE(angles) << "the cycle number is the arm's counter + 1: " << number;
    arvosim::JointAngles sent = *angles;
    // 12.3456 becomes 12.35. The expected pose must start from the rounded angles that were sent,
    // or the rounding error would count against the driver.
    for (double& a : sent) a = std::llround(a * 100) / 100.0;  // the arm's resolution
    const double* t = arvotest::kTipOffset;
    // The expected pose is computed from the arm description and the sent angles, without the
    // driver. The tip offset's first component changes sign here.
    const arvosim::SimPose pose = arvosim::PoseOf(EndToEndArm(), sent, 20, 20, {-t[0], t[1], t[2]});
    CycleItem6D tip{};
    CycleItem6D mount{};
    CycleItem1D radius{};
    ASSERT_EQ(cycle->GetProbeTipPose(&tip), S_OK);
    ASSERT_EQ(cycle->GetMountPose(&mount), S_OK);
    ASSERT_EQ(cycle->GetProbeTipRadius(&radius), S_OK);
    EXPECT_EQ(tip.status, 0u);
    EXPECT_EQ(mount.status, 0u);
    EXPECT_EQ(radius.value, 3.0);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(mount.position[k], pose.origin[k], 1e-3) << "within 1 um";
      EXPECT_NEAR(tip.position[k], pose.tip[k], 1e-3) << "within 1 um";
      EXPECT_NEAR(tip.axisX[k], pose.u1[k], 1e-9);
      // The reported Y axis is the opposite of the simulator's u2: a u2 of (0, 1, 0) expects (0,
      // -1, 0).
      EXPECT_NEAR(tip.axisY[k], -pose.u2[k], 1e-9);
      EXPECT_NEAR(tip.axisZ[k], pose.u3[k], 1e-9);
    }
  }
  // The facet is let go before the connection and the API beneath it. The EXPECT checks let
  // ReleaseApi run even if Disconnect fails.
  facet.Release();
  EXPECT_EQ(api->Disconnect(nullptr), S_OK);
  EXPECT_EQ(api->ReleaseApi(nullptr), S_OK);
}

}  // namespace
