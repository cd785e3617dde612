// The scanning facet base over the measurement device and the test localiser driver: channels
// built per activation and disabled at the end of the run, a patch opened before the device
// measures and closed after it stops (and again when the device refuses to start), and the
// scanner operations without a device.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/QuorinApi/facets/mscanningfacetbase.h"
#include "api/QuorinApi/facets/tests/support/facettest.h"
#include "platform/oleaut/ccombstr.h"

namespace {

using pipelinetest::Raised;

// What the channels did, with the device's state at that moment.
struct Journal {
  std::vector<std::string> steps;
  // Note dereferences this without a check, so the fixture sets it before a channel can be built.
  IHandheldMeasurementDevice* device = nullptr;
  void Note(const char* step) {
    // The state is written as its number, so one string shows both the step and its timing:
    // "open@3" is a patch opened in Ready, "open@4" one opened in Interrupted.
    steps.push_back(std::string(step) + "@" + std::to_string(device->GetState()));
  }
};

// A trigger channel without a scanner behind it: it numbers patches through the base class and
// writes each opening and closing to the journal.
class PatchChannel final : public MScanningTriggerChannelBase {
 public:
  PatchChannel(IHandheldTriggerChannelEventHandler* facet, Journal& journal)
      : MScanningTriggerChannelBase(facet), m_journal(journal) {}
  ULONG GetNumberOfRemainingCycles() override { return 0; }
  ULONG StartPatch() override {
    // The check comes before the note, so a refused patch leaves no trace in the journal and does
    // not use up a number.
    if (!IsEnabled()) ThrowError(_T("PatchChannel"), _T("StartPatch"), _T("Disabled"));
    m_journal.Note("open");
    return NextPatchNumber();
  }
  void StopPatch() override { m_journal.Note("close"); }

 private:
  Journal& m_journal;
};

// The using declaration at the end makes IsEnabled callable from the tests, which look at the flag
// after activation and again after Disable.
class FacetTrackingChannel final : public MScanningTrackingChannelBase {
 public:
  explicit FacetTrackingChannel(IHandheldTrackingChannelEventHandler* facet)
      : MScanningTrackingChannelBase(facet) {}
  void Enable() override {
    MScanningTrackingChannelBase::Enable();
    SetEnabled(true);
  }
  using MScanningTrackingChannelBase::IsEnabled;
};

// The smallest facet that can be instantiated: Activate and Revoke go straight to the base class's
// common code, the two factory methods supply the test channels, and the events are dropped.
class ScanningTestFacet final : public MScanningFacetBase {
 public:
  explicit ScanningTestFacet(Journal& journal) : m_journal(journal) {}
  // Released here and not left to the base class: once this destructor has finished, virtual calls
  // no longer reach the overrides of this class.
  ~ScanningTestFacet() override { ReleaseFacet(); }

  bool OnLocaliserButtonEvent(BYTE, ButtonEvent) override { return false; }
  void OnStatusMessage(const MString&) override {}
  void Activate(LONG measurementId) override { CommonActivate(measurementId); }
  void Revoke() override { CommonRevoke(); }
  void OnStateChange(DeviceState) override {}
  void RaiseEventStateChange(DeviceState) override {}
  void RaiseEventStatusMessage(const MString&) override {}
  void RaiseEventTrackingCycleAvailable() override {}
  void RaiseEventTriggerCycleAvailable() override {}
  void FireEvent(DISPID, std::initializer_list<VARIANT>) override {}
  // The tracking channel is enabled on the spot. The trigger channel below is only put in place;
  // the first test checks that it is enabled once Initialise has returned.
  void CreateTrackingChannel() override {
    SetChannel(m_trackingChannel, std::make_unique<FacetTrackingChannel>(this))->Enable();
  }
  void CreateTriggerChannel() override {
    SetChannel(m_triggerChannel, std::make_unique<PatchChannel>(this, m_journal));
  }

  void Initialise(IHandheldMeasurementDevice* device, bool tracking, bool trigger) {
    // The wishes have to be set before the device is initialised, because the activation happens
    // inside that call and builds the channels by them.
    m_trackingWanted = tracking;
    m_triggerWanted = trigger;
    device->Initialise(_T("<Ready/>"), _T("<Measurement/>"), MString(), nullptr, this);
  }
  LONG MeasurementId() const { return m_measurementId; }
  // The cast holds because CreateTriggerChannel installs no other type. The result is null before
  // a trigger channel exists, and a pointer kept across a new activation would refer to the
  // replaced channel.
  PatchChannel* Trigger() { return static_cast<PatchChannel*>(m_triggerChannel.Get().get()); }
  FacetTrackingChannel* Tracking() {
    return static_cast<FacetTrackingChannel*>(m_trackingChannel.Get().get());
  }

 private:
  Journal& m_journal;
};

class ScanningFacetBase : public facettest::DeviceTest {
 protected:
  ScanningFacetBase() {
    // The journal gets its device first, then the facet is hooked to the root object's id, and
    // only then does the device connect, so the facet is listening from the first state change on.
    journal.device = device.get();
    facet.HookDeviceStateChange(context->id);
    Connect();
  }
  // The device goes first: a test may leave it Interrupted with the facet owning the run.
  ~ScanningFacetBase() override { ReleaseDevice(); }

  facettest::CaptureRuns captureRuns;
  // Declared before the facet, which keeps a reference to it; members are destroyed in reverse
  // order, so the journal is still there when the facet's destructor releases the channels.
  Journal journal;
  ScanningTestFacet facet{journal};
};

}  // namespace

TEST_F(ScanningFacetBase, EachActivationBuildsTheWishedChannelsAnew) {
  facet.Initialise(device.get(), false, true);
  ASSERT_NE(facet.Trigger(), nullptr);
  EXPECT_EQ(facet.Tracking(), nullptr);
  EXPECT_NE(facet.MeasurementId(), 0);
  EXPECT_EQ(facet.Trigger()->StartPatch(), 1u) << "the trigger channel is enabled";
  EXPECT_EQ(facet.Trigger()->StartPatch(), 2u);

  // Two patches were opened by hand, but Disable stops the channel just once. That makes two
  // "open" steps and one "close", the three counted below.
  EXPECT_EQ(facet.Disable(nullptr), S_OK);
  EXPECT_EQ(device->GetState(), DeviceStateIdle);
  EXPECT_EQ(facet.MeasurementId(), 0);
  ASSERT_NE(facet.Trigger(), nullptr) << "the channels stay until the next activation";
  EXPECT_EQ(journal.steps.back(), "close@3") << "revoked on the way out of Ready, once";
  EXPECT_EQ(journal.steps.size(), 3u);
  EXPECT_EQ(Raised([&] { facet.Trigger()->StartPatch(); }), "PatchChannel.StartPatch:Disabled");

  // The second activation replaces the trigger channel, which is why numbering restarts at 1 and
  // does not go on with 3.
  facet.Initialise(device.get(), true, true);
  ASSERT_NE(facet.Tracking(), nullptr);
  EXPECT_TRUE(facet.Tracking()->IsEnabled());
  EXPECT_EQ(facet.Trigger()->StartPatch(), 1u) << "a new channel numbers its patches from 1";
  EXPECT_EQ(facet.Disable(nullptr), S_OK);
  EXPECT_FALSE(facet.Tracking()->IsEnabled());
}

TEST_F(ScanningFacetBase, APatchSpansTheDevicesMeasurement) {
  facet.Initialise(device.get(), false, true);
  facet.StartMeasuring();
  EXPECT_EQ(device->GetState(), DeviceStateMeasuring);
  EXPECT_EQ(facet.GetCurrentPatch(), 1u);
  facet.StopMeasuring();
  EXPECT_EQ(device->GetState(), DeviceStateReady);
  // 0 stands for no open patch, which works because the numbers start at 1.
  EXPECT_EQ(facet.GetCurrentPatch(), 0u);
  const std::vector<std::string> expected{"open@3", "close@3"};
  EXPECT_EQ(journal.steps, expected) << "opened before the device measures, closed after";
}

// StartMeasuring opens the patch before it asks the device, so a refusal has to undo that step.
// Both steps carry state 4 because the device never left Interrupted.
TEST_F(ScanningFacetBase, ARefusedStartClosesThePatchAgain) {
  facet.Initialise(device.get(), false, true);
  device->BlockLocaliser();
  ASSERT_EQ(device->GetState(), DeviceStateInterrupted);
  EXPECT_EQ(Raised([&] { facet.StartMeasuring(); }), "MHandheldMeasurementDevice.Start:Blocked");
  EXPECT_EQ(facet.GetCurrentPatch(), 0u);
  const std::vector<std::string> expected{"open@4", "close@4"};
  EXPECT_EQ(journal.steps, expected);
}

TEST_F(ScanningFacetBase, WithoutTheRootObjectTheScannerOperationsAreUnavailable) {
  facet.Initialise(device.get(), false, true);
  // Destroying the context takes its id out of the registry. The facet knows the root object by
  // that id alone, so from here on its lookups find nothing, although the device still exists.
  context.reset();
  CComBSTR text;
  EXPECT_EQ(facet.GetScannerProperties(&text, nullptr), E_FAIL);
  EXPECT_EQ(facet.GetLaserProfileList(&text, nullptr), E_FAIL);
  EXPECT_EQ(facet.ActivateLaserProfile(nullptr, nullptr), E_FAIL);
  // The output pointer is checked before the root object is looked up: with the root gone as well,
  // a null pointer still gives E_POINTER and not E_FAIL.
  EXPECT_EQ(facet.GetScannerProperties(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(facet.GetLaserProfileList(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(Raised([&] { facet.StartMeasuring(); }),
            "MScanningFacetBase.StartMeasuring:ApiUnavailable");
  EXPECT_EQ(journal.steps.size(), 2u) << "the patch of the failed start is closed";
  EXPECT_EQ(facet.Disable(nullptr), S_OK) << "only the facet's own channels are revoked";
}
