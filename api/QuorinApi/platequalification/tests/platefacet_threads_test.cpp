// The plate qualification facet over the measurement device, the test localiser driver and the
// fake scanner service: its COM identity, Configure, the channels Initialise takes, the controls
// and the localiser buttons it turns into steps, the coverage protocol, the threads its events
// come on, and what it does when a sink, a capture run or a step's exit fails.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/QuorinApi/device/tests/support/classinfo.h"
#include "api/QuorinApi/facets/tests/support/facettest.h"
#include "api/QuorinApi/pipeline/mstripefilterthread.h"
#include "api/QuorinApi/pipeline/tests/support/fakecapturerun.h"
#include "api/QuorinApi/pipeline/tests/support/pipelinetesting.h"
#include "api/QuorinApi/platequalification/ccomhandheldplatequalificationfacet.h"
#include "api/QuorinApi/platequalification/tests/platesink.h"
#include "api/QuorinApi/platequalification/tests/stripemaker.h"
#include "framework/core/tests/support/testtext.h"
#include "platform/oleaut/ccombstr.h"
#include "simulators/testlocaliser/testlocaliser.h"

namespace {

using NameList = std::vector<std::string>;
using platetest::kWait;
using platetest::PlateEvent;
using platetest::PlateSink;

// The texts the steps show, as the client reads them.
const char16_t kInitialText[] =
    u"Click Start or press primary button to begin the qualification procedure.";
// Tests compare this text exactly, line break included. It appears both when the step is entered
// and when a measurement is abandoned or a rejected stripe is followed by an accepted one.
const char16_t kFirstSideText[] =
    u"Prepare to measure the first side of the plate. Position the scan line within the green "
    u"band on the screen.\nPress primary button to begin.";
const char16_t kFirstSideMeasuringText[] =
    u"Hold scanner still while measuring the first side of the plate.";

// Without a root object entered (context id 0) the facet cannot be hooked: the factory answers
// the failure, hands out nothing and keeps nothing (the sanitizer tree sees a leak).
TEST(PlateFacetFactory, ContextZeroIsAFailureNotAnExceptionNorALeak) {
  CComPtr<IUnknown> made;
  EXPECT_EQ(CreatePlateQualificationFacet(0, &made), E_FAIL);
  EXPECT_FALSE(made);
}

// A plate qualification facet of the device connected to the test localiser driver and the
// fake scanner service, whose capture runs are fake ones made (or refused) here.
class PlateFacet : public facettest::DeviceTest {
 protected:
  // The settings and the persistence path go into the context before the device is connected and
  // the facet made. The local pointer from the factory is released when the constructor ends,
  // which leaves the facet member as the fixture's own reference.
  PlateFacet() {
    context->scannerMeasurementSettings = devicetest::MeasurementSettingsDocument();
    std::string folder = std::string(testing::TempDir()) + "plateXXXXXX";
    // mkdtemp replaces the six X's inside the string's own buffer, so folder holds the real name
    // when the path is built from it.
    EXPECT_NE(mkdtemp(folder.data()), nullptr);
    context->persistencePath = testtext::T(folder + "/");
    Connect(kScannerDriverIdKeskD, _T("<KeskDConnectionSettings/>"));
    CComPtr<IUnknown> made;
    EXPECT_EQ(CreatePlateQualificationFacet(context->id, &made), S_OK);
    EXPECT_EQ(made.QueryInterface(&facet), S_OK);
    // The cast gives the tests access to the class behind the interface, for calls a client cannot
    // make, such as ChangeState or GetData. It takes no reference.
    object = static_cast<CCoMHandheldPlateQualificationFacet*>(facet.p);
    sink = PlateSink::AdviseOn(facet);
  }
  // The order matters: a thread still held in the sink is let go first, then the borrowed pointer
  // is dropped, then the facet, and the device last. A test that has already released the facet
  // may still end here, since releasing an empty smart pointer does nothing.
  ~PlateFacet() override {
    sink->Unhold();
    object = nullptr;
    facet.Release();
    ReleaseDevice();
  }

  // The vector is taken by value so that data() yields a writable pointer, as the call has no
  // const array to offer. With the default argument the count is 0 and no element is read.
  HRESULT Initialise(std::vector<Channel> channels = {}) {
    return facet->Initialise(static_cast<ULONG>(channels.size()), channels.data(), &error);
  }
  // Runs on the calling thread and returns the facet's HRESULT. Button instead goes through the
  // device, so its effects must be waited for. Calling OnLocaliserButtonEvent on object is the
  // third way: a button press on the test's own thread, whose exceptions reach the test.
  HRESULT Press(QualificationControl control) { return facet->OnControlActivated(control, &error); }
  // The button event as the driver reports it: on the device's event thread.
  void Button(BYTE button, ButtonEvent event) { device->OnLocaliserButtonEvent(button, event); }
  // Reads through the borrowed pointer, so it must not be called once a test has set object to
  // null.
  LONG CurrentState() const { return object->GetCurrentStateId(); }
  bool WaitForState(LONG state) {
    return WaitUntil([&] { return CurrentState() == state; });
  }
  bool WaitForDevice(DeviceState state) {
    return WaitUntil([&] { return State(facet) == state; });
  }
  // True when the condition holds within the wait.
  static bool WaitUntil(const std::function<bool()>& condition) {
    // The condition is tried before the deadline is looked at, so it is evaluated at least once
    // and an already true one returns without waiting. The steady clock keeps a change of the
    // system time from shortening or stretching the wait.
    const auto until = std::chrono::steady_clock::now() + kWait;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::yield();
    }
    return true;
  }
  CComPtr<pipelinetest::FakeCaptureRun> LastRun() {
    // The lock covers the copy of the pointer, because a step started by a button makes its run on
    // the device's thread. The caller gets its own reference and can go on using the run after a
    // newer one has replaced it here.
    std::lock_guard lock(m_runsMutex);
    return m_lastRun;
  }
  // Counts only runs really made; one refused through createRun leaves the number as it was. Tests
  // compare it with a value read earlier, not with a fixed number.
  int RunsMade() {
    std::lock_guard lock(m_runsMutex);
    return m_runsMade;
  }

  // What a capture run the next step makes answers.
  std::atomic<HRESULT> createRun{S_OK};
  // Atomic because the test sets it while another thread may be making a run. The value is copied
  // into each run when that run is made, so a later change affects only the runs that follow.
  std::atomic<HRESULT> startRun{S_OK};

 private:
  std::mutex m_runsMutex;
  CComPtr<pipelinetest::FakeCaptureRun> m_lastRun;
  int m_runsMade = 0;
  // Declared after the mutex, the last run and the counter because the factory function uses all
  // three: members are built in order of declaration and destroyed in reverse, so the class is no
  // longer registered when they go.
  devicetest::ClassRegistration m_runs{CLSID_CoMCaptureRun,
                                       [this](REFIID riid, void** made) {
                                         // A refusal returns before anything is recorded, so
                                         // LastRun still gives the previous run.
                                         if (FAILED(createRun)) return createRun.load();
                                         CComPtr<pipelinetest::FakeCaptureRun> run =
                                             pipelinetest::FakeCaptureRun::Create();
                                         run->startResult = startRun.load();
                                         std::lock_guard lock(m_runsMutex);
                                         m_lastRun = run;
                                         ++m_runsMade;
                                         // The caller receives a reference of its own, next to the
                                         // one kept in m_lastRun.
                                         return run->QueryInterface(riid, made);
                                       },
                                       kCaptureRunProgId};
  devicetest::FakeScanner m_scanner;  // after the capture runs of this fixture

 protected:
  IQuorinApiError* error = nullptr;  // the recorder makes none
  CComPtr<IMeasurementFacetHandheldPlateQualification> facet;
  // Borrowed from facet, without a reference count. It is valid only while facet holds the object
  // and is set to null before facet is released.
  CCoMHandheldPlateQualificationFacet* object = nullptr;
  CComPtr<PlateSink> sink;
};

TEST_F(PlateFacet, AnswersItsSixInterfacesAndNamesItsEvents) {
  const IID* answered[] = {&IID_IMeasurementFacetHandheldPlateQualification,
                           &IID_IMeasurementFacet,
                           &IID_IMeasurementFacetConfiguration,
                           &IID_IConnectionPointContainer,
                           &IID_IProvideClassInfo2,
                           &IID_IProvideClassInfo};
  for (const IID* iid : answered) {
    // A new pointer for each interface, so every successful query is balanced by a release at the
    // end of its pass. Holding them as IUnknown is enough, as each COM interface begins with its
    // methods.
    CComPtr<IUnknown> interface;
    EXPECT_EQ(facet->QueryInterface(*iid, reinterpret_cast<void**>(&interface)), S_OK);
  }
  for (const IID* iid : {&IID_IDispatch, &IID_ISupportErrorInfo}) {
    CComPtr<IUnknown> interface;
    EXPECT_EQ(facet->QueryInterface(*iid, reinterpret_cast<void**>(&interface)), E_NOINTERFACE);
  }
  devicetest::ExpectClassInfo(facet, CLSID_CCoMHandheldPlateQualificationFacet,
                              IID_IMeasurementFacetHandheldPlateQualification,
                              DIID__IMeasurementFacetHandheldPlateQualificationEvents);
  CComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(facet.QueryInterface(&container), S_OK);
  for (const IID* iid : {&DIID__IMeasurementFacetHandheldPlateQualificationEvents,
                         &IID_IPropertyNotifySink}) {
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(*iid, &point), S_OK);
  }
}

TEST_F(PlateFacet, ConfigureStoresThePlateWidthAndRefusesADocumentWithout) {
  // The rows share one facet and build on each other: the first sets 120.5, the four refused
  // documents must leave it there, and the last shows that a good document is still taken after
  // failures. The third row has the right element name but the wrong type attribute, which is
  // refused too.
  const struct {
    const char* document;
    HRESULT result;
    double width;  // the width then held
  } cases[] = {
      {"<Settings><PlateWidth type=\"float\">120.5</PlateWidth></Settings>", S_OK, 120.5},
      {"<Settings><Width type=\"float\">99</Width></Settings>", E_FAIL, 120.5},
      {"<Settings><PlateWidth type=\"string\">99</PlateWidth></Settings>", E_FAIL, 120.5},
      {"<Settings>", E_FAIL, 120.5},
      {"", E_FAIL, 120.5},
      {"<Settings><PlateWidth type=\"float\">80</PlateWidth></Settings>", S_OK, 80.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(facettest::Configure(facet, c.document, &error), c.result) << c.document;
    // Exact comparison is sound here, since 120.5 and 80 have exact binary forms.
    EXPECT_EQ(object->GetData().GetPlateWidth(), c.width) << c.document;
  }
  // One entry for each of the four refused rows. Malformed and empty documents are reported with
  // the same text as a missing width.
  EXPECT_EQ(Errors(), NameList(4, "CCoMHandheldPlateQualificationFacet.Configure:Missing plate "
                                  "width setting"));
  EXPECT_EQ(CurrentState(), kStateInactive) << "Configure leaves the state machine alone";
}

TEST_F(PlateFacet, InitialiseEntersInitialWithItsPromptAndControls) {
  ASSERT_EQ(Initialise(), S_OK);
  EXPECT_EQ(State(facet), DeviceStateReady);
  EXPECT_EQ(CurrentState(), kStateInitial);
  const auto messages = sink->Events(DISPID_Plate_OnUserMessage);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, kInitialText);
  EXPECT_EQ(messages[0].values, std::vector<LONG>{QualificationUserMessageTypeInstruction});
  EXPECT_EQ(messages[0].thread, std::this_thread::get_id()) << "a direct event";
  const auto progress = sink->Events(DISPID_Plate_OnGlobalProgress);
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0].values, (std::vector<LONG>{0, 10}));
  // Start and Cancel enabled, Continue and Retry disabled, the others left hidden; only the
  // changes come, queued on the facet's event thread.
  ASSERT_TRUE(sink->WaitFor(DISPID_Plate_OnControlUpdate, {5, 2}));
  // The wait above is for the last of the queued changes; once that one has arrived, the earlier
  // ones are in the list as well.
  std::vector<std::vector<LONG>> updates;
  for (const PlateEvent& event : sink->Events(DISPID_Plate_OnControlUpdate)) {
    updates.push_back(event.values);
    EXPECT_NE(event.thread, std::this_thread::get_id());
  }
  // Each pair is a control and its new state, where 1 is enabled, 2 disabled and 0 hidden.
  // Controls 0 and 4 are Start and Cancel. Controls 1 and 2 are absent because they were hidden
  // before and stay so.
  EXPECT_EQ(updates, (std::vector<std::vector<LONG>>{{0, 1}, {3, 2}, {4, 1}, {5, 2}}));
  CComPtr<ICycleScanning> cycle;
  EXPECT_EQ(facet->RetrieveTrackingCycle(&cycle, nullptr), S_OK);
  EXPECT_EQ(cycle, nullptr) << "no tracking channel was asked for";
  EXPECT_EQ(facet->RetrieveTrackingCycle(nullptr, nullptr), E_POINTER);
}

TEST_F(PlateFacet, OnlyTheTrackingChannelIsTakenAndOthersAreRefusedBeforeTheDevice) {
  // One unsupported channel refuses the whole list, even with the supported one in front of it.
  // The refusal leaves the device idle and the state machine inactive, which is why the same facet
  // can be initialised afterwards.
  EXPECT_EQ(Initialise({ScanningTracking, ScanningTrigger}), E_FAIL);
  EXPECT_EQ(Errors(), NameList{"CCoMHandheldPlateQualificationFacet.Initialise:ChannelNotSupported"});
  EXPECT_EQ(State(facet), DeviceStateIdle);
  EXPECT_EQ(CurrentState(), kStateInactive);

  ASSERT_EQ(Initialise({ScanningTracking}), S_OK);
  EXPECT_EQ(CurrentState(), kStateInitial);
  CComPtr<ICycleScanning> cycle;
  EXPECT_EQ(facet->RetrieveTrackingCycle(&cycle, nullptr), S_OK);
}

TEST_F(PlateFacet, ARepeatedStatusTextIsPassedOnOnceOnTheEventThread) {
  ASSERT_EQ(Initialise(), S_OK);
  CComPtr<ITestLocaliserControl> script;
  ASSERT_EQ(device->GetLocaliserTrackingDataConnection().QueryInterface(&script), S_OK);
  // Three posts give two events: the second "one" equals the text before it and is dropped, while
  // "three" differs and goes through.
  for (const char16_t* text : {u"one", u"one", u"three"}) {
    ASSERT_EQ(script->PostStatusMessage(CComBSTR(text)), S_OK);
  }
  ASSERT_EQ(script->WaitUntilDelivered(facettest::kWaitMs), S_OK);
  // Delivery by the driver does not yet mean that the sink was called, as the facet passes the
  // text on from its own event thread. Waiting for at least two lets a surplus event fail the
  // count below instead of running into the timeout.
  ASSERT_TRUE(WaitUntil([&] { return sink->Events(DISPID_Plate_OnStatusMessage).size() >= 2; }));
  const std::vector<PlateEvent> statuses = sink->Events(DISPID_Plate_OnStatusMessage);
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[0].text, u"one");
  EXPECT_EQ(statuses[1].text, u"three");
  EXPECT_NE(statuses[0].thread, std::this_thread::get_id());
  script.Release();
}

TEST_F(PlateFacet, ControlsOtherThanTheSixButtonsAreUnknown) {
  // The known controls are 0 to 5, so 6 and -1 are the nearest values outside on either side.
  for (LONG control : {6, 7, 8, 9, 10, -1}) {
    EXPECT_EQ(Press(static_cast<QualificationControl>(control)), E_FAIL) << control;
  }
  EXPECT_EQ(Errors(), NameList(6, "CCoMHandheldPlateQualificationFacet.OnControlActivated:"
                                  "ControlUnknown"));
  // Start is a known control, so it succeeds even before Initialise, but it has no effect in the
  // inactive state.
  EXPECT_EQ(Press(QualificationControlStartButton), S_OK) << "Start while inactive";
  EXPECT_EQ(CurrentState(), kStateInactive);
}

TEST_F(PlateFacet, CancelFinishesTheQualificationEvenWithoutARun) {
  EXPECT_EQ(Press(QualificationControlCancelButton), S_OK);
  // The finish event is raised from another thread than the call, so it may arrive after Press has
  // returned and has to be waited for.
  ASSERT_TRUE(sink->WaitFor(DISPID_Plate_OnQualificationFinished));
  EXPECT_NE(sink->Events(DISPID_Plate_OnQualificationFinished)[0].thread,
            std::this_thread::get_id());
}

TEST_F(PlateFacet, ThePrimaryButtonMeasuresAndTheSecondGoesBack) {
  ASSERT_EQ(Initialise(), S_OK);
  const int runs = RunsMade();
  // Drops the prompt and progress of Initialise, so the first hint found below belongs to the step
  // that the button starts.
  sink->Clear();
  // Events of other buttons or gestures do nothing and are consumed all the same; the device
  // hands them on in order, so they have been taken once the step below has begun.
  Button(0, ButtonEvent_ShortUp);
  Button(2, ButtonEvent_Down);
  Button(1, ButtonEvent_LongDown);
  // Primary button down does what Start does while in Initial. The same event further down begins
  // the measurement, because its meaning depends on the current state.
  Button(0, ButtonEvent_Down);
  ASSERT_TRUE(WaitForState(kStateMeasureSide1));
  ASSERT_TRUE(sink->WaitFor(DISPID_Plate_OnUserHint));
  EXPECT_EQ(root.buttons.Count(), 0u) << "the facet consumes every button event";
  EXPECT_EQ(sink->Events(DISPID_Plate_OnUserHint)[0].values,
            std::vector<LONG>{QualificationUserHintScanSide1});
  EXPECT_NE(sink->Events(DISPID_Plate_OnUserHint)[0].thread, std::this_thread::get_id());
  ASSERT_TRUE(sink->WaitFor(DISPID_Plate_OnGlobalProgress, {1, 10}));
  EXPECT_EQ(sink->LastMessage(), kFirstSideText);

  Button(0, ButtonEvent_Down);
  ASSERT_TRUE(WaitForDevice(DeviceStateMeasuring));
  ASSERT_TRUE(WaitUntil([&] {
    return sink->LastMessage() == kFirstSideMeasuringText;
  }));
  ASSERT_EQ(RunsMade(), runs + 1);
  EXPECT_EQ(LastRun()->modeWhenReadied, 2) << "the capture run was readied";
  EXPECT_EQ(LastRun()->starts, 1);

  // Back abandons the measurement, a second Back leaves the step.
  Button(1, ButtonEvent_Down);
  ASSERT_TRUE(WaitForDevice(DeviceStateReady));
  ASSERT_TRUE(WaitUntil([&] {
    return sink->LastMessage() == kFirstSideText;
  }));
  // Still the run made by the press above. Abandoning it stops the run but leaves the step
  // current, so a further Back is needed to reach Initial.
  EXPECT_EQ(LastRun()->running, false);
  EXPECT_EQ(CurrentState(), kStateMeasureSide1);
  Button(1, ButtonEvent_Down);
  ASSERT_TRUE(WaitForState(kStateInitial));
}

TEST_F(PlateFacet, AButtonPressedWhileAClientCallHoldsTheFacetIsDropped) {
  ASSERT_EQ(Initialise(), S_OK);
  const int runs = RunsMade();
  // The hint is raised directly inside the client's Start, so holding the sink there keeps the
  // client's thread within the facet for as long as the test wants.
  sink->holdOn = DISPID_Plate_OnUserHint;
  std::thread client([&] { EXPECT_EQ(Press(QualificationControlStartButton), S_OK); });
  ASSERT_TRUE(sink->WaitHeld()) << "the client's Start is inside the facet";
  // Called from the test's thread while the client's is held. It must return without waiting for
  // the facet, or the test would never get to Unhold.
  EXPECT_TRUE(object->OnLocaliserButtonEvent(0, ButtonEvent_Down)) << "consumed at once";
  sink->Unhold();
  // Unhold has to come before the join, since the client's thread cannot end while it is held. Had
  // the press been queued instead of dropped, it would now act on the first side step and make a
  // run, which the checks below rule out.
  client.join();
  EXPECT_EQ(CurrentState(), kStateMeasureSide1);
  EXPECT_EQ(RunsMade(), runs) << "the press that came meanwhile did not start measuring";
  EXPECT_EQ(State(facet), DeviceStateReady);
}

TEST_F(PlateFacet, CoverageFollowsTheSizeProtocol) {
  ASSERT_EQ(Initialise(), S_OK);
  QualificationFovCoverageCell fov[4] = {};
  QualificationLinearCoverageCell linear[4] = {};
  // 7 is a marker that no correct answer here produces, so an output the call did not write can be
  // told from one set to 0.
  ULONG length = 7, required = 7;
  // Initial has no cells.
  EXPECT_EQ(facet->GetFovCoverage(4, &length, fov, &required), S_OK);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(required, 0u);
  EXPECT_EQ(facet->GetFovCoverage(0, &length, nullptr, &required), E_POINTER);

  ASSERT_EQ(Press(QualificationControlStartButton), S_OK);
  ASSERT_EQ(CurrentState(), kStateMeasureSide1);
  // An array that is too small is refused, yet the needed count is given: size 0 yields length 0
  // and required 1. A null cell array does the same with E_POINTER. Without a length nothing is
  // written, so both stay 7. The required count is optional. With room for 4, length tells that
  // only 1 cell was filled.
  const struct {
    ULONG size;
    bool withLength, withCells, withRequired;
    HRESULT result;
    ULONG length, required;
  } cases[] = {
      {0, true, true, true, E_INVALIDARG, 0, 1},
      {1, true, false, true, E_POINTER, 0, 1},
      {1, false, true, true, E_POINTER, 7, 7},
      {4, true, true, false, S_OK, 1, 7},
      {4, true, true, true, S_OK, 1, 1},
  };
  for (const auto& c : cases) {
    length = 7;
    required = 7;
    EXPECT_EQ(facet->GetFovCoverage(c.size, c.withLength ? &length : nullptr,
                                    c.withCells ? fov : nullptr,
                                    c.withRequired ? &required : nullptr),
              c.result)
        << c.size;
    EXPECT_EQ(length, c.length) << c.size;
    EXPECT_EQ(required, c.required) << c.size;
  }
  // The side's green band across the field of view, covered until measuring begins.
  EXPECT_EQ(fov[0].x1, -10.0f);
  // The cell comes from the last row of the table. Its band lies evenly about y = 0; the height is
  // only required to be positive.
  EXPECT_EQ(fov[0].x2, 10.0f);
  EXPECT_EQ(fov[0].y1, -fov[0].y3);
  EXPECT_GT(fov[0].y3, 0.0f);
  EXPECT_EQ(fov[0].covered, 1.0f);
  // Both outputs hold 1 from the last row, so the zeros below show that they are written even when
  // there is nothing to report.
  EXPECT_EQ(facet->GetLinearCoverage(4, &length, linear, &required), S_OK);
  EXPECT_EQ(length, 0u) << "a side step has no linear coverage";
  EXPECT_EQ(required, 0u);
}

TEST_F(PlateFacet, AFailingSinkFailsTheClientsCallButNotTheDevicesThread) {
  ASSERT_EQ(Initialise(), S_OK);
  sink->failOn = DISPID_Plate_OnUserHint;
  EXPECT_EQ(Press(QualificationControlStartButton), E_FAIL);
  EXPECT_EQ(Errors(), NameList{"CCoMHandheldPlateQualificationFacet.RaiseEventUserHint:Raise"});
  // Brings the facet back to Initial, so the button below repeats the same step with the sink
  // still failing.
  ASSERT_EQ(Press(QualificationControlBackButton), S_OK);
  ASSERT_EQ(CurrentState(), kStateInitial);

  // The same step on the device's thread: the failure is logged and the step goes on.
  sink->Clear();
  Button(0, ButtonEvent_Down);
  ASSERT_TRUE(WaitForState(kStateMeasureSide1));
  // Once the primary button has begun measuring, the device's thread has got past the step.
  Button(0, ButtonEvent_Down);
  ASSERT_TRUE(WaitForDevice(DeviceStateMeasuring));
  EXPECT_EQ(CurrentState(), kStateMeasureSide1);
  // The list still has just the entry from the client's own call.
  EXPECT_EQ(Errors(), NameList{"CCoMHandheldPlateQualificationFacet.RaiseEventUserHint:Raise"})
      << "no error of the device's thread reached the client";
  EXPECT_EQ(context->errors.Count(), 0u);
  EXPECT_EQ(context->crashes, 0);
}

// Gives the codes in turn, the stripe rejected unless its code is 0.
class CodeChain : public IStripeFilterChain {
 public:
  explicit CodeChain(std::vector<DWORD> codes) : m_codes(std::move(codes)) {}
  void RunFilter(MScanStripe2D&, DWORD& code, bool& accepted) override {
    // Once the list is used up the code is 0, so further stripes are accepted and the index never
    // passes the end.
    code = m_next < m_codes.size() ? m_codes[m_next++] : 0;
    accepted = code == 0;
  }

 private:
  std::vector<DWORD> m_codes;
  size_t m_next = 0;
};

// The stripe filter thread's messages go to a sink that fails them: each is still offered, the
// thread goes on, and nothing reaches the run's errors or the crash handler.
TEST_F(PlateFacet, AFailingSinkOnTheFilterThreadStopsNothing) {
  ASSERT_EQ(Initialise(), S_OK);
  ASSERT_EQ(Press(QualificationControlStartButton), S_OK);
  // Set only after Start, because entering the step raises a user message too, and its failure
  // would make the client's call fail.
  sink->failOn = DISPID_Plate_OnUserMessage;
  sink->Clear();
  CodeChain chain({157, 115, 0});
  MPipeline::MThreadSafeFifoSink<MScanStripe2D*> input;
  pipelinetest::StripeSink output;
  // Declared after the chain, the input and the output, which it uses by pointer, so it is
  // destroyed before them.
  MStripeFilterThread thread(&input, &output, object, object);
  thread.SetFilter(&chain);
  thread.Start();
  for (LONG trigger = 1; trigger <= 3; ++trigger) {
    input.Add(pipelinetest::Stripe(trigger));
    thread.Flush();
  }
  thread.Stop();
  const std::vector<PlateEvent> messages = sink->Events(DISPID_Plate_OnUserMessage);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].text, u"No localizer position.");
  EXPECT_EQ(messages[1].text, u"Not enough points in the laser line.");
  // Code 0 after a rejection brings back the prompt of the step in place of the complaint.
  EXPECT_EQ(messages[2].text, kFirstSideText);
  for (const PlateEvent& message : messages) {
    EXPECT_NE(message.thread, std::this_thread::get_id()) << "on the filter thread";
  }
  EXPECT_EQ(output.Count(), 1u) << "the accepted stripe went on";
  EXPECT_EQ(context->errors.Count(), 0u);
  EXPECT_EQ(context->crashes, 0);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(PlateFacet, AStepThatCannotStartLeavesTheFacetFree) {
  ASSERT_EQ(Initialise(), S_OK);
  ASSERT_EQ(Press(QualificationControlStartButton), S_OK);
  // In the first row no run is made at all; in the second one is made but refuses to start. Both
  // must end in the same outer error, with the cause found deeper in the chain.
  const struct {
    const char* what;
    HRESULT create, start;
    const char* cause;
  } cases[] = {
      {"no capture run", E_OUTOFMEMORY, S_OK, "ErrorInitializeCaptureRun"},
      {"the run does not start", S_OK, E_ACCESSDENIED, "StartCaptureRun"},
  };
  for (const auto& c : cases) {
    createRun = c.create;
    startRun = c.start;
    try {
      // Called directly and not through the device, so that the exception arrives on this thread,
      // where it can be caught.
      object->OnLocaliserButtonEvent(0, ButtonEvent_Down);
      ADD_FAILURE() << c.what << ": the step started";
    } catch (const MException& error) {
      // The last entry is the outermost one, added as the exception travelled up; the cause may be
      // any entry, hence the loop.
      const MString top = error.GetError(error.GetCount() - 1)->GetName();
      EXPECT_EQ(top, MString(_T("MPlateQualificationState.StartEngine:StartEngine"))) << c.what;
      bool cause = false;
      for (int i = 0; i < error.GetCount(); ++i) {
        const std::string name = testtext::Utf8(error.GetError(i)->GetName());
        // The colon is part of the suffix, so a longer name that merely ends in the same letters
        // does not match.
        cause |= name.ends_with(std::string(":") + c.cause);
      }
      EXPECT_TRUE(cause) << c.what;
    }
    EXPECT_EQ(State(facet), DeviceStateReady) << c.what;
    // The facet is free: a client's call gets in, and the next press acts.
    EXPECT_EQ(Press(QualificationControlBackButton), S_OK) << c.what;
    EXPECT_EQ(CurrentState(), kStateInitial) << c.what;
    // Back and Start enter the first side step afresh, so the next row begins where this one did.
    ASSERT_EQ(Press(QualificationControlStartButton), S_OK);
  }
  createRun = S_OK;
  startRun = S_OK;
  EXPECT_TRUE(object->OnLocaliserButtonEvent(0, ButtonEvent_Down));
  EXPECT_EQ(State(facet), DeviceStateMeasuring);
}

// A run that could not start stays with the step; the next start finishes it before it makes
// another.
TEST_F(PlateFacet, AStartFinishesTheRunThatAFailedStartLeftHeld) {
  ASSERT_EQ(Initialise(), S_OK);
  ASSERT_EQ(Press(QualificationControlStartButton), S_OK);
  startRun = E_ACCESSDENIED;
  EXPECT_THROW(object->OnLocaliserButtonEvent(0, ButtonEvent_Down), MException);
  // Keeping a reference also keeps the address in use, so the later comparison cannot mistake a
  // new run at the same address for this one.
  const CComPtr<pipelinetest::FakeCaptureRun> held = LastRun();
  // The failed start may already have finished the run, so the check below counts from here and
  // not from zero.
  const int finished = held->finishes;
  startRun = S_OK;
  ASSERT_TRUE(object->OnLocaliserButtonEvent(0, ButtonEvent_Down));
  EXPECT_EQ(State(facet), DeviceStateMeasuring);
  EXPECT_NE(LastRun(), held) << "a new run";
  EXPECT_EQ(held->finishes, finished + 1) << "the held run was finished";
}

// An orientation step that starts measuring clears its own line only, and judges the tilt
// against the plate reference: 45 degrees from it passes, the reference itself does not.
TEST_F(PlateFacet, AnOrientationStepStartsOnItsOwnLineAndThePlateReference) {
  ASSERT_EQ(Initialise(), S_OK);
  // Walks through the states one by one, as their numbers are consecutive, so each step on the way
  // is entered and left in turn.
  for (LONG state = kStateMeasureSide1; state <= kStateMeasureOrientation1; ++state) {
    object->ChangeState(state);
  }
  MPlateQualificationData& data = object->GetData();
  for (int line : {3, 4}) ASSERT_TRUE(data.AddStripe(line, stripemaker::Line(10, -1, 100, 1, 100)));
  // A reference away from zero tells a tilt measured from the plate from one measured from the
  // axes: the stripes below are turned by about 2.785 and by 2.0.
  const double turn = 2.0;
  object->GetPlateReference().SetOrientation(MTransform3D::RotationZ(turn));
  ASSERT_TRUE(object->OnLocaliserButtonEvent(0, ButtonEvent_Down));
  ASSERT_EQ(State(facet), DeviceStateMeasuring);
  EXPECT_EQ(data.GetStripeCount(4), 0) << "its own line";
  EXPECT_EQ(data.GetStripeCount(3), 1) << "the plane's line";
  MFilterChain& chain = object->GetStateObject(kStateMeasureOrientation1)->GetFilterChain();
  // Both stripes are rejected, and the code tells where. 115 is the point count, reached only
  // because the 45 degrees passed the tilt test; 153 is the tilt test itself.
  for (const auto& [tilt, code] : {std::pair{0.7853981633974483, DWORD{115}}, {0.0, 153}}) {
    // Ten points: a stripe past the tilt fails the point count.
    MScanStripe2D stripe = stripemaker::Line(10, -40, 130, 40, 130);
    stripemaker::SetPose(stripe, MTransform3D::RotationZ(turn + tilt));
    DWORD got = 0;
    // Both outputs start at the opposite of what is expected, so the chain must have set them.
    bool accepted = true;
    chain.RunFilter(stripe, got, accepted);
    EXPECT_EQ(got, code) << tilt;
    EXPECT_FALSE(accepted);
  }
}

TEST_F(PlateFacet, DisableWhileMeasuringEndsInInactiveEvenWhenTheRunWillNotStop) {
  ASSERT_EQ(Initialise(), S_OK);
  ASSERT_EQ(Press(QualificationControlStartButton), S_OK);
  ASSERT_TRUE(object->OnLocaliserButtonEvent(0, ButtonEvent_Down));
  ASSERT_EQ(State(facet), DeviceStateMeasuring);
  // Set once the run is going, so it is the stop during Disable that fails. The failure must
  // neither reach the caller nor keep the facet from becoming inactive.
  LastRun()->stopResult = E_FAIL;
  EXPECT_EQ(facet->Disable(nullptr), S_OK);
  EXPECT_EQ(State(facet), DeviceStateIdle);
  EXPECT_EQ(CurrentState(), kStateInactive);
  ASSERT_EQ(Initialise(), S_OK) << "the facet can run again";
  EXPECT_EQ(CurrentState(), kStateInitial);
}

TEST_F(PlateFacet, CancelDuringAStepEndsTheRunAndFinishes) {
  ASSERT_EQ(Initialise(), S_OK);
  ASSERT_EQ(Press(QualificationControlStartButton), S_OK);
  ASSERT_TRUE(object->OnLocaliserButtonEvent(0, ButtonEvent_Down));
  ASSERT_EQ(State(facet), DeviceStateMeasuring);
  EXPECT_EQ(Press(QualificationControlCancelButton), S_OK);
  // The device and the state are checked without waiting, since Cancel has ended the run by the
  // time it returns. Only the events come later.
  EXPECT_EQ(State(facet), DeviceStateIdle);
  EXPECT_EQ(CurrentState(), kStateInactive);
  EXPECT_EQ(LastRun()->running, false) << "the capture run was stopped";
  EXPECT_TRUE(sink->WaitFor(DISPID_Plate_OnQualificationFinished));
  // Every control hidden again.
  ASSERT_TRUE(sink->WaitFor(DISPID_Plate_OnControlUpdate, {4, 0}));
}

TEST_F(PlateFacet, TheFacetReleasedWhileMeasuringStopsItsThreadsFirst) {
  ASSERT_EQ(Initialise({ScanningTracking}), S_OK);
  ASSERT_EQ(Press(QualificationControlStartButton), S_OK);
  ASSERT_TRUE(object->OnLocaliserButtonEvent(0, ButtonEvent_Down));
  ASSERT_EQ(State(facet), DeviceStateMeasuring);
  // The test's own reference lets the run be examined after the facet is gone.
  const CComPtr<pipelinetest::FakeCaptureRun> run = LastRun();
  object = nullptr;
  // Disable is not called first: letting go of the facet must end the run by itself, before the
  // release returns. The device outlives it, held separately by the fixture.
  facet.Release();
  EXPECT_EQ(device->GetState(), DeviceStateIdle) << "the run was ended";
  EXPECT_EQ(run->running, false);
}

}  // namespace
