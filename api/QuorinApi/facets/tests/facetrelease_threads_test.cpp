// A client lets a scanning facet (raw and hand-held) go inside one of its own events: inside a
// tracking-cycle notification (alone, and while another thread disconnects the device) and
// inside a state change on the facet's event thread; the facet goes, its run is left and
// nothing hangs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <memory>
#include <thread>

#include "api/QuorinApi/facets/mdeferredrelease.h"
#include "api/QuorinApi/facets/tests/support/facettest.h"

namespace {

using pipelinetest::Eventually;

// A client's sink that holds the only reference to the facet and lets it go inside the first
// event of its dispid that comes once it holds one; beforeRelease runs just before.
class ReleasingSink
    : public facettest::DispatchSink<ReleasingSink,
                                     &DIID__IMeasurementFacetHandheldScanningEvents> {
 public:
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    if (dispid != releaseOn) return S_OK;
    IUnknown* facet = held.exchange(nullptr);
    if (facet == nullptr) return S_OK;
    if (beforeRelease) beforeRelease();
    facet->Release();
    released = true;
    return S_OK;
  }

  std::atomic<DISPID> releaseOn{DISPID_UNKNOWN};
  std::function<void()> beforeRelease;
  std::atomic<IUnknown*> held{nullptr};
  std::atomic<bool> released{false};
};

// Whether the caller holds the only reference to object.
bool OnlyReference(IUnknown* object) {
  object->AddRef();
  return object->Release() == 1;
}

// A deadlock leaves threads that no teardown can end: the test fails at once instead.
void FailHung(const char* what) {
  std::fprintf(stderr, "hung: %s\n", what);
  std::fflush(stderr);
  std::_Exit(1);
}

// A scanning facet by its id, with the settings it is configured with first (or none).
struct Kind {
  const char* name;
  const GUID* id;
  const char* settings;
};

const Kind kKinds[] = {
    {"Raw", &IID_IMeasurementFacetScanningRaw, nullptr},
    {"Handheld", &IID_IMeasurementFacetHandheldScanning,
     "<Settings><HandheldScanning>"
     "<AllowUnqualifiedMeasurement type=\"bool\">1</AllowUnqualifiedMeasurement>"
     "</HandheldScanning></Settings>"},
};

class FacetRelease : public facettest::ScannerTest, public testing::WithParamInterface<Kind> {
 protected:
  FacetRelease() {
    CComObject<ReleasingSink>* created = nullptr;
    EXPECT_EQ(CComObject<ReleasingSink>::CreateInstance(&created), S_OK);
    sink = created;
    MakeFacet();
  }
  ~FacetRelease() override {
    if (IUnknown* left = sink->held.exchange(nullptr)) left->Release();
    MDeferredRelease::WaitForAll();
  }

  // A new facet, the sink advised on it.
  void MakeFacet() {
    CComPtr<IMeasurementFacet> made = CreateFacet<IMeasurementFacet>(*GetParam().id);
    ASSERT_TRUE(made);
    if (GetParam().settings) {
      ASSERT_EQ(facettest::Configure(made, GetParam().settings), S_OK);
    }
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(made.QueryInterface(&container), S_OK);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID__IMeasurementFacetHandheldScanningEvents,
                                             &point),
              S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sink->GetUnknown(), &cookie), S_OK);
    sink->released = false;
    facet = made.Detach();
  }
  HRESULT Initialise(Channel channel) { return facet->Initialise(1, &channel, nullptr); }
  // Lines first..last on the newest capture run.
  void Lines(LONG first, LONG last) {
    CComPtr<pipelinetest::FakeCaptureRun> run = captureRuns.Last();
    for (LONG i = first; i <= last; ++i) {
      std::unique_ptr<MScanStripe2D> stripe(pipelinetest::Stripe(i));
      run->AddLine(i, *stripe);
    }
  }
  // From now on the sink holds the facet's only reference and lets it go inside dispid.
  void HandOverTo(DISPID dispid) {
    sink->releaseOn = dispid;
    sink->held = facet;
    facet = nullptr;
  }
  // The facet has gone (it held the sink) and every handed-off release has ended.
  bool FacetGone() {
    if (!Eventually([&] { return sink->released && OnlyReference(sink->GetUnknown()); })) {
      return false;
    }
    MDeferredRelease::WaitForAll();
    return true;
  }

  IMeasurementFacet* facet = nullptr;
  CComPtr<ReleasingSink> sink;
};

TEST_P(FacetRelease, InsideATrackingCycleNotification) {
  ASSERT_EQ(Initialise(ScanningTracking), S_OK);
  HandOverTo(DISPID_Scanning_OnTrackingCycleAvailable);
  Lines(1, 1);
  ASSERT_TRUE(FacetGone());
  EXPECT_EQ(device->GetState(), DeviceStateIdle) << "the facet's run was left";
}

TEST_P(FacetRelease, InsideATrackingCycleNotificationWhileTheDeviceDisconnects) {
  ASSERT_EQ(Initialise(ScanningTracking), S_OK);
  std::atomic<bool> inCallback{false};
  std::atomic<bool> disconnecting{false};
  sink->beforeRelease = [&] {
    inCallback = true;
    if (!Eventually([&] { return disconnecting.load(); })) FailHung("no Disconnect began");
    // Disconnect reaches the facet's channels, which wait for this thread, meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  };
  HandOverTo(DISPID_Scanning_OnTrackingCycleAvailable);
  Lines(1, 1);
  ASSERT_TRUE(Eventually([&] { return inCallback.load(); }));
  std::atomic<bool> disconnected{false};
  std::thread disconnect([&] {
    disconnecting = true;
    device->Disconnect();
    disconnected = true;
  });
  if (!Eventually([&] { return disconnected.load(); })) FailHung("Disconnect");
  disconnect.join();
  if (!FacetGone()) FailHung("the facet's release");
  EXPECT_EQ(device->GetState(), DeviceStateDisconnected);
}

TEST_P(FacetRelease, InsideAStateChangeOnItsEventThread) {
  const struct {
    const char* name;
    std::function<void(MHandheldMeasurementDeviceSynchronised&)> leave;
    DeviceState after;
  } rows[] = {
      {"Disable", [](auto& device) { device.Disable(); }, DeviceStateIdle},
      {"Disconnect", [](auto& device) { device.Disconnect(); }, DeviceStateDisconnected},  // last
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (facet == nullptr) MakeFacet();
    ASSERT_EQ(Initialise(ScanningTrigger), S_OK);
    HandOverTo(DISPID_Scanning_OnStateChange);
    row.leave(*device);
    ASSERT_TRUE(FacetGone());
    EXPECT_EQ(device->GetState(), row.after);
  }
}

INSTANTIATE_TEST_SUITE_P(Scanning, FacetRelease, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<Kind>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
