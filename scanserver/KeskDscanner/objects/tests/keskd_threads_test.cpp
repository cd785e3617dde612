// Sensor device object used from several threads at once: setters, settings documents and
// readers of the settings cache interleave without tearing the cache or losing a command.
#include <gtest/gtest.h>

#include <thread>

#include "scanserver/KeskDscanner/objects/tests/support/sensorfixture.h"

namespace {

class KeskDThreads : public objtest::SensorFixture {};

TEST_F(KeskDThreads, SettersDocumentsAndCacheReadersInterleave) {
  Connect();
  constexpr int kRounds = 20;
  CComPtr<DICoKeskDControl> control = Query<DICoKeskDControl>(IID_DICoKeskDControl);
  CComBSTR document = objtest::Document(MDeviceInfoKeskD(), _T("MDeviceInfoKeskD"));
  CComBSTR deviceClass(u"MDeviceInfoKeskD");
  std::atomic<int> failures{0};
  std::thread documents([&] {
    for (int i = 0; i < kRounds / 4; ++i) {
      if (control->ApplySettings(document, deviceClass) != S_OK) ++failures;
    }
  });
  std::thread setters([&] {
    CComPtr<DICoKeskDstsCapture> capture = Query<DICoKeskDstsCapture>(IID_DICoKeskDstsCapture);
    for (int i = 0; i < kRounds; ++i) {
      if (capture->SetRowDelay(static_cast<USHORT>(i)) != S_OK) ++failures;
    }
  });
  std::thread readers([&] {
    for (int i = 0; i < kRounds * 10; ++i) {
      const MDeviceInfoKeskD copy = object->GetDeviceInfo();
      if (copy.GetChannelSettings().IntensityLUT.GetSize() != 1024) ++failures;
    }
  });
  documents.join();
  setters.join();
  readers.join();
  EXPECT_EQ(failures.load(), 0);
  CComPtr<DICoKeskDstsCapture> capture = Query<DICoKeskDstsCapture>(IID_DICoKeskDstsCapture);
  ASSERT_EQ(capture->SetRowDelay(55), S_OK);
  EXPECT_EQ(object->GetDeviceInfo().GetChannelSettings().RowDelay, 55u);
  USHORT delay = 0;
  ASSERT_EQ(capture->GetRowDelay(&delay), S_OK);
  EXPECT_EQ(delay, 55);
}

}  // namespace
