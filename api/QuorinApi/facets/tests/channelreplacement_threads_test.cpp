// Client threads that retrieve cycles while another client thread disables and initialises the
// facet again and again (each activation replaces the channels): every call succeeds and the
// facet works afterwards, on the tactile, raw scanning, hand-held scanning and scanner
// calibration facets.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "api/QuorinApi/facets/tests/support/facettest.h"

namespace {

constexpr int kReaders = 4;
constexpr int kInitialisations = 30;
// The readers stop at the latest then, so that a hang fails the test instead.
constexpr auto kReplacementDeadline = std::chrono::seconds(60);

// Runs the readers' calls in loops while this thread disables and initialises the facet with
// channels kInitialisations times; each call must return S_OK. The facet stays initialised.
template <class Facet>
void ReadWhileReplacing(Facet* facet, std::vector<Channel> channels,
                        const std::vector<std::function<HRESULT()>>& reads) {
  // This may be an ASSERT because no thread exists yet. Once the readers run, the checks must be
  // EXPECTs: an early return would destroy joinable threads, which ends the process.
  ASSERT_EQ(facet->Initialise(static_cast<ULONG>(channels.size()), channels.data(), nullptr),
            S_OK);
  // The readers use these variables by reference, so the function must not return before all of
  // them are joined.
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  std::atomic<int> started{0};
  const auto deadline = std::chrono::steady_clock::now() + kReplacementDeadline;
  std::vector<std::thread> readers;
  for (int i = 0; i < kReaders; ++i) {
    readers.emplace_back([&] {
      // COM is initialised per thread, so each reader enters the multithreaded apartment itself
      // and leaves it when its loop ends.
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      ++started;
      while (!done && std::chrono::steady_clock::now() < deadline) {
        for (const auto& read : reads) {
          // S_OK is required at any moment, also between Disable and Initialise, when the facet
          // has no active run. A read that finds nothing must succeed with an empty result.
          if (read() != S_OK) ++failures;
        }
      }
      CoUninitialize();
    });
  }
  // Replacing starts only when all readers are running; otherwise the first rounds could pass
  // without any concurrent read. The deadline bounds this wait too.
  while (started < kReaders && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  // Each round ends with Initialise, so after the last one the facet is left active for the checks
  // that the tests make afterwards.
  for (int i = 0; i < kInitialisations; ++i) {
    EXPECT_EQ(facet->Disable(nullptr), S_OK);
    EXPECT_EQ(facet->Initialise(static_cast<ULONG>(channels.size()), channels.data(), nullptr),
              S_OK);
  }
  done = true;
  for (std::thread& reader : readers) reader.join();
  // Read after the joins, so the count is final.
  EXPECT_EQ(failures, 0);
}

// A scanning facet's reads: a trigger cycle, the tracking cycle, the count of waiting cycles.
template <class Cycle, class Facet>
std::vector<std::function<HRESULT()>> ScanningReads(Facet* facet) {
  // The facet pointer is captured by value, so the functions stay valid after this call returns,
  // but they hold no reference: the fixture must keep the facet alive. Each call uses a fresh
  // smart pointer, which releases its cycle at once.
  return {[facet] {
            CComPtr<Cycle> cycle;
            return facet->RetrieveTriggerCycle(1, 0, &cycle, nullptr);
          },
          [facet] {
            CComPtr<Cycle> cycle;
            return facet->RetrieveTrackingCycle(&cycle, nullptr);
          },
          [facet] {
            ULONG remaining = 0;
            return facet->GetNumberOfRemainingTriggerCycles(&remaining);
          }};
}

using TactileReplacement = facettest::TactileFacetTest;
using RawScanningReplacement = facettest::RawScanningFacetTest;

class HandheldScanningReplacement : public facettest::ScannerTest {
 protected:
  HandheldScanningReplacement() {
    facet = CreateFacet<IMeasurementFacetHandheldScanning>(IID_IMeasurementFacetHandheldScanning);
    // The configuration is applied before the first Initialise, so all activations of the test run
    // with it.
    EXPECT_EQ(facettest::Configure(facet,
                                   "<Settings><HandheldScanning><AllowUnqualifiedMeasurement "
                                   "type=\"bool\">1</AllowUnqualifiedMeasurement>"
                                   "</HandheldScanning></Settings>"),
              S_OK);
  }
  // Releases the facet before the base fixture, on whose device it works, is torn down.
  ~HandheldScanningReplacement() override { facet.Release(); }

  CComPtr<IMeasurementFacetHandheldScanning> facet;
};

class ScannerCalibrationReplacement : public facettest::ScannerTest {
 protected:
  ScannerCalibrationReplacement() {
    facet = CreateFacet<IMeasurementFacetScannerCalibration>(
        IID_IMeasurementFacetScannerCalibration);
  }
  ~ScannerCalibrationReplacement() override { facet.Release(); }

  CComPtr<IMeasurementFacetScannerCalibration> facet;
};

}  // namespace

TEST_F(TactileReplacement, ReadersSurviveTheChannelsBeingReplaced) {
  // The tactile trigger retrieval has no patch argument, so this test lists its own reads instead
  // of using ScanningReads.
  ReadWhileReplacing(facet.p, {TactileTracking, TactileTrigger},
                     {[&] {
                        CComPtr<ICycleTactile> cycle;
                        return facet->RetrieveTriggerCycle(1, &cycle, nullptr);
                      },
                      [&] {
                        CComPtr<ICycleTactile> cycle;
                        return facet->RetrieveTrackingCycle(&cycle, nullptr);
                      },
                      [&] {
                        ULONG remaining = 0;
                        return facet->GetNumberOfRemainingTriggerCycles(&remaining);
                      }});
  // Goes beyond the return codes: the channels of the last activation must still deliver
  // measurements.
  facettest::ExpectMeasures(facet.p);
}

TEST_F(RawScanningReplacement, ReadersSurviveTheChannelsBeingReplaced) {
  ReadWhileReplacing(facet.p, {ScanningTracking, ScanningTrigger},
                     ScanningReads<ICycleScanningRaw>(facet.p));
  facettest::ExpectMeasures(facet.p);
}

TEST_F(HandheldScanningReplacement, ReadersSurviveTheChannelsBeingReplaced) {
  ReadWhileReplacing(facet.p, {ScanningTracking, ScanningTrigger},
                     ScanningReads<ICycleScanning>(facet.p));
  EXPECT_EQ(State(facet), DeviceStateReady);
  // Arm is tried after the final Initialise, to show that the many replacements did not cost the
  // facet its run.
  EXPECT_EQ(facet->Arm(nullptr), S_OK) << "the facet owns the run";
}

TEST_F(ScannerCalibrationReplacement, ReadersSurviveTheChannelsBeingReplaced) {
  // Only the tracking channel is used, since this facet refuses a scanning trigger channel at
  // activation.
  ReadWhileReplacing(facet.p, {ScanningTracking}, {[&] {
                       CComPtr<ICycleScanning> cycle;
                       return facet->RetrieveTrackingCycle(&cycle, nullptr);
                     }});
  EXPECT_EQ(State(facet), DeviceStateInterrupted) << "its run holds the scanner";
  CComPtr<IUnknown> control;
  // Every Disable gave the control back, so getting it now shows that the last Initialise took it
  // again.
  EXPECT_EQ(facet->GetControl(&control, nullptr), S_OK);
}
