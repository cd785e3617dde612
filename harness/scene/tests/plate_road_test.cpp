// The plate qualification end to end, through the API's COM interfaces only: the QuorinApi
// library, the Arvo server, the scanner service, the line-scanner driver and the scan runtime
// registered as a client's machine has them, the arm simulator playing the nine steps over the
// scene's plate and the scanner controller simulator rendering it, both on loopback. The
// accepted qualification must be the scene's true scanner transform, and a hand-held scan on
// it alone must lie on the plate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "api/QuorinApi/mvelocityinfo.h"
#include "framework/filers/mbinaryfiler.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedasciifilerseq.h"
#include "framework/qualification/mqualificationinfo.h"
#include "harness/scene/scene_plate_road.h"
#include "platform/chars/utf.h"
#include "simulators/scene/scene_files.h"

namespace {

// A rate the extraction keeps up with beside other tests, under the sanitizers too; at half of
// it a step's sweep leaves the field of view's end cells without a stripe.
constexpr double kImagesPerSecond = 10;
// The bound of each step's wait for Continue: the motion, and the velocity step's repeated
// passes at the slowest rate.
constexpr double kStepSeconds = 60;
constexpr int kPlane1 = 2;

MString Native(const std::filesystem::path& path) {
  return MString(platform::Utf8ToUtf16(path.string()).c_str());
}

class PlateRoadQualification : public testing::Test {
 protected:
  PlateRoadQualification() : m_road(kImagesPerSecond) {}

  void SetUp() override {
    std::string reason;
    ASSERT_TRUE(m_road.Start({QUORIN_API_LIBRARY, QUORIN_ARVO_SERVER, QUORIN_SCANNER_SERVICE,
                              QUORIN_SCANNER_DRIVER, QUORIN_CTRLS_LIBRARY},
                             QUORIN_OSTRA_LIBRARY, &reason))
        << reason;
    ASSERT_TRUE(m_road.Connect(&reason)) << reason;
    m_facet = m_road.OpenFacet(&reason);
    ASSERT_TRUE(m_facet) << reason;
  }
  void TearDown() override {
    m_facet.Release();
    m_road.Stop();
  }

  // The result files of the persistence folder.
  std::vector<std::filesystem::path> ResultFiles(const char* extension) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(m_road.scan().road().persistenceFolder())) {
      if (entry.path().extension() == extension) files.push_back(entry.path());
    }
    return files;
  }

  scene::Apartment m_apartment;
  scene::PlateRoad m_road;
  scene::PlateRoad::Facet m_facet;
};

TEST_F(PlateRoadQualification, TheAcceptedQualificationIsTheScenesAndAScanOnItLiesOnThePlate) {
  std::string reason;
  scene::PlateEvents::Message result;
  ASSERT_TRUE(m_road.Qualify(m_facet, kStepSeconds, &result, &reason)) << reason;
  ASSERT_EQ(result.text.rfind("Qualification completed.\n\n", 0), 0u) << result.text;
  EXPECT_EQ(result.type, QualificationUserMessageTypeInstruction);
  ASSERT_TRUE(m_road.Accept(m_facet, &reason)) << reason;
  // Retry begins again: the Initial state's prompt, Start enabled once more.
  const int started = m_road.events().Updates(QualificationControlStartButton,
                                              QualificationControlStateEnabled);
  CComPtr<IQuorinApiError> error;
  ASSERT_EQ(m_facet->OnControlActivated(QualificationControlRetryButton, &error), S_OK)
      << scene::ErrorText(error);
  EXPECT_EQ(m_road.events().LastMessage().text,
            "Click Start or press primary button to begin the qualification procedure.");
  EXPECT_TRUE(m_road.events().WaitForUpdates(QualificationControlStartButton,
                                             QualificationControlStateEnabled, started + 1, 10));
  m_facet.Release();

  const auto qualifications = ResultFiles(".qlf");
  const auto velocities = ResultFiles(".svc");
  ASSERT_EQ(qualifications.size(), 1u);
  ASSERT_EQ(velocities.size(), 1u);
  MQualificationInfo info;
  {
    IInFilerBinary in(Native(qualifications[0]));
    MFiler filer(&in, nullptr);
    ASSERT_TRUE(info.ReadImp(filer));
  }
  const MTransform3D measured = info.GetChannelTransform(0);
  const MTransform3D truth = scene::ToTransform(m_road.plate().scene().qualification());
  const double translation = (measured.GetTranslation() - truth.GetTranslation()).Norm();
  double axes = 0;
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) axes = std::fmax(axes, std::fabs(measured(i, k) - truth(i, k)));
  }
  MVelocityInfo* read = nullptr;
  {
    IInFilerTaggedAsciiSeq in(Native(velocities[0]));
    MFilerTagged filer(&in, nullptr);
    ASSERT_TRUE(ReadVelocityInfo(filer, read));
  }
  std::unique_ptr<MVelocityInfo> velocity(read);
  auto* vinta = dynamic_cast<MVelocityInfoVinta*>(velocity.get());
  ASSERT_NE(vinta, nullptr);
  std::printf("the road's qualification against the scene's: translation %.4f mm, axes %.2e, "
              "delay %.2e s, slope %.2e s, sigma %.4f mm\n",
              translation, axes, vinta->GetCompensator().Delay, vinta->GetCompensator().Slope,
              info.GetStatistics().GetSigma());
  EXPECT_LT(translation, 0.05);
  EXPECT_LT(axes, 1e-4);
  // The controller shows the line at the time of the arm frame its sync pulse triggered.
  EXPECT_LT(std::fabs(vinta->GetCompensator().Delay), 1e-3);

  // A hand-held patch over the plate's top, on the files the qualification wrote alone.
  scene::ApiScan::Facet scanning = m_road.scan().ArmedFacet(&reason);
  ASSERT_TRUE(scanning) << reason;
  m_road.paths().Select(kPlane1);
  m_road.paths().Begin(m_road.scan().road().arm().Now());
  const ULONG released = m_road.scan().Patch(scanning, 3.0, &reason);
  ASSERT_GT(released, 0u) << reason;
  std::vector<scene::ScanCycle> cycles;
  ASSERT_TRUE(scene::ApiScan::RetrieveAll(scanning, 1, released, &cycles, &reason)) << reason;
  std::size_t points = 0;
  double sum = 0, largest = 0;
  for (const scene::ScanCycle& cycle : cycles) {
    for (const ScanPoint3D& p : cycle.points) {
      const double d =
          m_road.plate().plate().SurfaceDistance({p.position[0], p.position[1], p.position[2]});
      sum += d * d;
      largest = std::fmax(largest, std::fabs(d));
      ++points;
    }
  }
  ASSERT_GT(points, 1000u);
  const double rms = std::sqrt(sum / static_cast<double>(points));
  std::printf("the patch on the plate: %zu points, RMS distance %.4f mm, largest %.4f mm\n",
              points, rms, largest);
  EXPECT_LT(rms, 0.03);
  scanning.Release();
  EXPECT_TRUE(m_road.scan().Disconnect(&reason)) << reason;
}

TEST_F(PlateRoadQualification, CancelOrDisableInTheMiddleOfAStepLeavesTheDeviceIdle) {
  std::string reason;
  ASSERT_TRUE(m_road.Begin(&reason)) << reason;
  const std::uint32_t runs = m_road.scan().road().Runs();
  ASSERT_TRUE(m_road.PressPrimary());
  ASSERT_TRUE(m_road.scan().PatchStarted(m_facet, runs, &reason)) << reason;
  ASSERT_TRUE(m_road.scan().road().WaitForPulses(5, 20));
  CComPtr<IQuorinApiError> error;
  ASSERT_EQ(m_facet->OnControlActivated(QualificationControlCancelButton, &error), S_OK)
      << scene::ErrorText(error);
  ASSERT_TRUE(m_road.events().WaitForFinished(1, 10));
  EXPECT_EQ(scene::ApiScan::State(m_facet), DeviceStateIdle) << "the facet left the device";
  // Inactive: the only state that hides Cancel.
  EXPECT_TRUE(m_road.events().WaitForUpdates(QualificationControlCancelButton,
                                             QualificationControlStateHidden, 1, 10));
  EXPECT_TRUE(ResultFiles(".qlf").empty());
  // The device is free for another facet: a qualification begins again, and Disable in the
  // middle of its first step ends it too.
  m_facet.Release();
  m_facet = m_road.OpenFacet(&reason);
  ASSERT_TRUE(m_facet) << reason;
  ASSERT_TRUE(m_road.Begin(&reason)) << reason;
  const std::uint32_t again = m_road.scan().road().Runs();
  ASSERT_TRUE(m_road.PressPrimary());
  ASSERT_TRUE(m_road.scan().PatchStarted(m_facet, again, &reason)) << reason;
  error.Release();
  ASSERT_EQ(m_facet->Disable(&error), S_OK) << scene::ErrorText(error);
  EXPECT_EQ(scene::ApiScan::State(m_facet), DeviceStateIdle);
  EXPECT_TRUE(m_road.events().WaitForUpdates(QualificationControlCancelButton,
                                             QualificationControlStateHidden, 2, 10));
}

}  // namespace
