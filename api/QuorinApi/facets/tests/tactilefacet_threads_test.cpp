// The hand-held tactile facet over the measurement device and the test localiser driver:
// trigger cycles with exactly the poses the driver pushed, none lost; the tracking cycle; the
// channel list; a facet that does not own the run; a second run and the cycles of the first;
// a release while the device is interrupted; status and state events; the final release; the
// root object going while an operation of the facet uses its device.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api/QuorinApi/facets/ccomhandheldtactilefacet.h"
#include "api/QuorinApi/facets/tests/support/facettest.h"
#include "platform/oleaut/ccombstr.h"
#include "simulators/testlocaliser/testlocaliser.h"

namespace {

using pipelinetest::Eventually;
using pipelinetest::Pose;

using facettest::kWaitMs;

using TactileSink = facettest::EventSink<&DIID__IMeasurementFacetHandheldTactileEvents>;

// Runs the tactile facet on a real measurement device whose localiser driver is scripted by the
// test. A run goes through Initialise, Start, Push, Stop and Disable; pushed cycles travel from
// the script through the device into the facet's channels, where the test retrieves them, while a
// sink records the events. PushedCycle writes the index into both poses and the radius, so a
// retrieved cycle tells which one it was: index 4 gives mount x 4, tip y 4 and radius 2.0. The
// device serves one run at a time, owned by the facet that initialised it.
LocaliserCycle PushedCycle(LONG index) {
  return LocaliserCycle{index, Pose(index, 0, 0), Pose(0, index, 0), Item1D{0.5 * index, 0}};
}

class TactileFacet : public facettest::DeviceTest {
 protected:
  TactileFacet() {
    // Connecting comes first, because the script interface is queried from the device's tracking
    // connection.
    Connect();
    EXPECT_EQ(device->GetLocaliserTrackingDataConnection().QueryInterface(&script), S_OK);
    facet = Create();
    sink = TactileSink::AdviseOn(facet);
  }
  ~TactileFacet() override {
    // The facet goes first, since its release may still have to end a run on the device. Both are
    // released before the base fixture takes the device down.
    facet.Release();
    script.Release();
  }

  CComPtr<IMeasurementFacetHandheldTactile> Create() {
    return CreateFacet<IMeasurementFacetHandheldTactile>(IID_IMeasurementFacetHandheldTactile);
  }
  HRESULT Initialise(IMeasurementFacetHandheldTactile* which, std::vector<Channel> channels) {
    // An empty list is passed as count 0, in which case data() may be null.
    return which->Initialise(static_cast<ULONG>(channels.size()), channels.data(), &error);
  }
  // Sends the cycles from first to last inclusive as one block and returns once the driver reports
  // them delivered, so a Stop right after it has them to convert. The facet must have been started
  // before.
  void Push(LONG first, LONG last) {
    ASSERT_EQ(script->SignalStartAdding(), S_OK);
    std::vector<LocaliserCycle> cycles;
    for (LONG i = first; i <= last; ++i) cycles.push_back(PushedCycle(i));
    ASSERT_EQ(script->AddCycles(static_cast<ULONG>(cycles.size()), cycles.data()), S_OK);
    ASSERT_EQ(script->WaitUntilDelivered(kWaitMs), S_OK);
  }

  IQuorinApiError* error = nullptr;  // the recorder makes none
  CComPtr<ITestLocaliserControl> script;
  CComPtr<IMeasurementFacetHandheldTactile> facet;
  CComPtr<TactileSink> sink;
};

}  // namespace

TEST_F(TactileFacet, TriggerCyclesCarryExactlyThePosesTheDriverPushed) {
  ASSERT_EQ(Initialise(facet, {TactileTracking, TactileTrigger}), S_OK);
  EXPECT_EQ(State(facet), DeviceStateReady);
  ASSERT_EQ(facet->Start(nullptr), S_OK);
  EXPECT_EQ(State(facet), DeviceStateMeasuring);
  Push(1, 10);
  // The tracking channel samples the current position: it becomes the last cycle pushed.
  ASSERT_TRUE(Eventually([&] {
    // A successful call may still give no cycle, so the pointer is tested as well. It is new for
    // each attempt, and earlier samples with another position simply lead to another try.
    CComPtr<ICycleTactile> tracking;
    CycleItem6D tip{};
    return facet->RetrieveTrackingCycle(&tracking, nullptr) == S_OK && tracking &&
           tracking->GetProbeTipPose(&tip) == S_OK && tip.position[1] == 10;
  })) << "the current position is the last cycle pushed";
  ASSERT_EQ(facet->Stop(nullptr), S_OK);
  ULONG remaining = 0;
  // The count is read straight after Stop, without waiting, because the stop itself has to finish
  // the conversion.
  ASSERT_EQ(facet->GetNumberOfRemainingTriggerCycles(&remaining), S_OK);
  EXPECT_EQ(remaining, 10u) << "the stop converts every cycle still waiting";
  ASSERT_TRUE(Eventually([&] { return sink->cycleEvents.Count() > 0; }));
  for (LONG i = 1; i <= 10; ++i) {
    CComPtr<ICycleTactile> cycle;
    ASSERT_EQ(facet->RetrieveTriggerCycle(0, &cycle, nullptr), S_OK);
    ASSERT_TRUE(cycle);
    CycleItem6D tip{};
    CycleItem6D mount{};
    CycleItem1D radius{};
    ASSERT_EQ(cycle->GetProbeTipPose(&tip), S_OK);
    ASSERT_EQ(cycle->GetMountPose(&mount), S_OK);
    ASSERT_EQ(cycle->GetProbeTipRadius(&radius), S_OK);
    EXPECT_EQ(tip.position[1], i);
    EXPECT_EQ(mount.position[0], i);
    EXPECT_EQ(radius.value, 0.5 * i);
  }
  CComPtr<ICycleTactile> none;
  // An empty queue is no error: the call succeeds and gives a null cycle.
  EXPECT_EQ(facet->RetrieveTriggerCycle(0, &none, nullptr), S_OK);
  EXPECT_FALSE(none);
}

TEST_F(TactileFacet, OnlyTactileChannelsAreAccepted) {
  // One unsupported channel refuses the entire list, although the first is valid. The device stays
  // idle, so the same facet can be initialised again below.
  EXPECT_EQ(Initialise(facet, {TactileTracking, static_cast<Channel>(7)}), E_FAIL);
  EXPECT_EQ(Errors(), std::vector<std::string>{"CCoMHandheldTactileFacet.Initialise:ChannelNotSupported"});
  EXPECT_EQ(device->GetState(), DeviceStateIdle);
  // A run without channels is valid. Retrieval then succeeds with null cycles and the count is 0.
  ASSERT_EQ(Initialise(facet, {}), S_OK);
  ASSERT_EQ(facet->Start(nullptr), S_OK);
  EXPECT_EQ(device->GetState(), DeviceStateMeasuring);
  CComPtr<ICycleTactile> cycle;
  EXPECT_EQ(facet->RetrieveTriggerCycle(100, &cycle, nullptr), S_OK);
  EXPECT_FALSE(cycle);
  EXPECT_EQ(facet->RetrieveTrackingCycle(&cycle, nullptr), S_OK);
  EXPECT_FALSE(cycle);
  // Starts at 1 so that the 0 expected below must really have been written.
  ULONG remaining = 1;
  EXPECT_EQ(facet->GetNumberOfRemainingTriggerCycles(&remaining), S_OK);
  EXPECT_EQ(remaining, 0u);
  EXPECT_EQ(facet->RetrieveTriggerCycle(0, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(facet->GetState(nullptr, nullptr), E_POINTER);
}

TEST_F(TactileFacet, AFacetWithoutTheRunSeesItBusyAndCannotStart) {
  CComPtr<IMeasurementFacetHandheldTactile> other = Create();
  EXPECT_EQ(other->Disable(nullptr), S_OK) << "a facet never initialised";
  ASSERT_EQ(Initialise(facet, {TactileTrigger}), S_OK);
  // The device belongs to the run of the first facet, so the second sees it as busy instead of
  // ready.
  EXPECT_EQ(State(other), DeviceStateBusy);
  EXPECT_EQ(Initialise(other, {TactileTrigger}), E_FAIL);
  EXPECT_EQ(other->Start(&error), E_FAIL);
  // Stopping without owning the run succeeds and does nothing: the last error is still the one
  // from Start, and the owner can start its run afterwards.
  EXPECT_EQ(other->Stop(nullptr), S_OK);
  EXPECT_EQ(Errors().back(), "CCoMHandheldTactileFacet.Start:FacetNotActive");
  ASSERT_EQ(facet->Start(nullptr), S_OK);
  EXPECT_EQ(facet->Start(&error), E_FAIL);
  // The trigger channel refuses before the device is asked. Without that channel the same second
  // Start is refused by the device, as a later test shows.
  EXPECT_EQ(Errors().back(), "MHandheldTactileTriggerChannel.StartMeasurement:AlreadyStarted");
  other.Release();
  EXPECT_EQ(device->GetState(), DeviceStateMeasuring) << "its release leaves the run alone";
  facet.Release();
  EXPECT_EQ(device->GetState(), DeviceStateIdle) << "the owner's release ends the run";
}

TEST_F(TactileFacet, TheCyclesOfARunStayUntilTheNextRunIsInitialised) {
  ASSERT_EQ(Initialise(facet, {TactileTrigger}), S_OK);
  EXPECT_EQ(facet->Stop(&error), S_OK) << "ready, never started";
  ASSERT_EQ(facet->Start(nullptr), S_OK);
  Push(1, 3);
  ASSERT_EQ(facet->Stop(nullptr), S_OK);
  // Stop ends the measuring but not the run. Only after Disable is the device free for another
  // Initialise.
  EXPECT_EQ(Initialise(facet, {TactileTrigger}), E_FAIL) << "the run is not over";
  EXPECT_EQ(Errors().back(), "MHandheldMeasurementDevice.Initialise:BadState");
  ASSERT_EQ(facet->Disable(nullptr), S_OK);
  ULONG remaining = 0;
  ASSERT_EQ(facet->GetNumberOfRemainingTriggerCycles(&remaining), S_OK);
  EXPECT_EQ(remaining, 3u) << "the ended run's cycles wait for the client";
  CComPtr<ICycleTactile> first;
  // Takes one of the three cycles, so two are left for the next Initialise to discard.
  ASSERT_EQ(facet->RetrieveTriggerCycle(0, &first, nullptr), S_OK);
  EXPECT_TRUE(first);

  ASSERT_EQ(Initialise(facet, {}), S_OK);
  EXPECT_EQ(facet->GetNumberOfRemainingTriggerCycles(&remaining), S_OK);
  EXPECT_EQ(remaining, 0u) << "the new run discarded them";
  ASSERT_EQ(facet->Start(nullptr), S_OK);
  EXPECT_EQ(facet->Start(&error), E_FAIL) << "without a trigger channel the device refuses";
  EXPECT_EQ(Errors().back(), "MHandheldMeasurementDevice.Start:BadState");
  // The refused second Start leaves the measurement running.
  EXPECT_EQ(device->GetState(), DeviceStateMeasuring);
}

TEST_F(TactileFacet, AFacetReleasedWhileTheDeviceIsInterruptedIsForgotten) {
  ASSERT_EQ(Initialise(facet, {TactileTracking, TactileTrigger}), S_OK);
  device->BlockLocaliser();
  ASSERT_EQ(device->GetState(), DeviceStateInterrupted);
  // The owner's release normally ends the run, but an interrupted device cannot do that now. It
  // must still drop its link to the facet, or the message posted below would reach a destroyed
  // object.
  facet.Release();
  EXPECT_EQ(device->GetState(), DeviceStateInterrupted) << "the release could not end the run";
  // The device's run goes on without the facet: nothing calls into the released object.
  ASSERT_EQ(script->PostStatusMessage(CComBSTR(u"after")), S_OK);
  ASSERT_EQ(script->WaitUntilDelivered(kWaitMs), S_OK);
  device->UnblockLocaliser();
  // The run outlived its facet and returns to ready. With no owner left, the test has to disable
  // the device itself before a new facet can take it.
  EXPECT_EQ(device->GetState(), DeviceStateReady);
  device->Disable();
  EXPECT_EQ(device->GetState(), DeviceStateIdle);
  facet = Create();
  sink = TactileSink::AdviseOn(facet);
  EXPECT_EQ(Initialise(facet, {TactileTrigger}), S_OK) << "a new facet takes the device";
}

TEST_F(TactileFacet, StatusAndStateEventsArriveInOrderWithoutRepeats) {
  // The messages are injected into the implementation class directly. The downcast holds only
  // because the facet is an in-process object of that class.
  auto* native = static_cast<CCoMHandheldTactileFacet*>(
      static_cast<IMeasurementFacetHandheldTactile*>(facet.p));
  ASSERT_EQ(Initialise(facet, {}), S_OK);
  // A message equal to the one just before it is dropped, so four calls give three events. The
  // last "ab" counts again because "cde" came between.
  native->OnStatusMessage(_T("ab"));
  native->OnStatusMessage(_T("ab"));
  native->OnStatusMessage(_T("cde"));
  native->OnStatusMessage(_T("ab"));
  ASSERT_TRUE(Eventually([&] {
    int messages = 0;
    for (const auto& event : sink->events.Values()) {
      // The comparison adds 1 for a status message and 0 for another event, such as a state
      // change.
      messages += event.first == DISPID_Tactile_OnStatusMessage;
    }
    return messages == 3;
  }));
  std::vector<LONG> messages;
  bool ready = false;
  for (const auto& event : sink->events.Values()) {
    if (event.first == DISPID_Tactile_OnStatusMessage) messages.push_back(event.second);
    if (event == std::pair<DISPID, LONG>{DISPID_Tactile_OnStateChange, DeviceStateReady}) {
      ready = true;
    }
  }
  // The recorded number is the length of the text: "ab", "cde", "ab" give 2, 3, 2, which shows the
  // order as well.
  EXPECT_EQ(messages, (std::vector<LONG>{2, 3, 2}));
  EXPECT_TRUE(ready) << "the Initialise's state change";
}

TEST_F(TactileFacet, WithoutTheRootObjectOnlyTheCyclesRemain) {
  ASSERT_EQ(Initialise(facet, {TactileTrigger}), S_OK);
  ASSERT_EQ(facet->Start(nullptr), S_OK);
  Push(1, 3);
  ASSERT_EQ(facet->Stop(nullptr), S_OK);
  // The root object goes with its device.
  scheduler.Disable();
  // The root object goes first, then the script, which was queried from the device's connection,
  // and the device last.
  context.reset();
  script.Release();
  device.reset();
  EXPECT_EQ(State(facet), DeviceStateDisconnected);
  EXPECT_EQ(facet->Start(&error), E_FAIL);
  EXPECT_EQ(Errors().back(), "CCoMHandheldTactileFacet.Start:ApiUnavailable");
  BSTR properties = nullptr;
  EXPECT_EQ(facet->GetLocaliserProperties(&properties, &error), E_FAIL);
  CComPtr<ICycleTactile> cycle;
  // The cycles were converted by Stop and are kept by the facet, so retrieving them needs no
  // device.
  EXPECT_EQ(facet->RetrieveTriggerCycle(0, &cycle, nullptr), S_OK);
  EXPECT_TRUE(cycle);
}

TEST_F(TactileFacet, TheRootObjectDoesNotGoWhileAnOperationUsesItsDevice) {
  // The driver blocks in its Initialise, which holds the facet's call inside the device until the
  // test releases it.
  ASSERT_EQ(script->SetBehaviour(TestLocaliserHook_Initialise, TestLocaliserBehaviour_Block, 0),
            S_OK);
  std::atomic<bool> initialised{false};
  std::thread client([&] {
    Initialise(facet, {TactileTrigger});
    initialised = true;
  });
  ASSERT_EQ(script->WaitUntilBlocked(kWaitMs), S_OK) << "the facet's Initialise is in the device";
  // The id is read before the other thread starts, since that thread resets the context.
  const DWORD id = context->id;
  std::atomic<bool> gone{false};
  std::thread root([&] {
    context.reset();
    gone = true;
  });
  // The root object leaves the registry first and then waits, so that no new operation can find it
  // while the running one finishes.
  EXPECT_TRUE(Eventually([&] { return !MApiContextRegistry::Find(id); }))
      << "the going root object is found no more";
  // This check cannot come too early or too late: the operation stays blocked until the release
  // below, so the root object may not be gone yet.
  EXPECT_FALSE(gone) << "it waits for the operation";
  // The release must come before the joins, because the client waits for the driver and the root
  // thread waits for the client.
  EXPECT_EQ(script->ReleaseBlocked(), S_OK);
  client.join();
  root.join();
  EXPECT_TRUE(initialised);
  EXPECT_TRUE(gone);
  // The device goes after its root object.
  scheduler.Disable();
  script.Release();
  device.reset();
  EXPECT_EQ(State(facet), DeviceStateDisconnected);
}
