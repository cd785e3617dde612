// Purpose: the states both kinds of capture run share, line runs and image runs alike: ready,
// started, stopped and left with one acquisition hold and one capture-stopped sink; a forced
// stop that gives the hold back once and a new start that takes it again; the capture-stopped
// event; a start without frames; events whose sinks call back into the run and the store.
// Each kind refuses in its own form (error information or a result code).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/errorinfo.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcaptureimagerun.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcaptureimagestore.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcapturerun.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcapturestore.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/tests/support/fakes.h"

namespace {

// The description of the thread's error information, empty without one.
std::u16string KindsErrorText() {
  // Reading takes the error information off the thread, so it has to be read right after the
  // failing call and only once.
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return {};
  BSTR text = nullptr;
  info->GetDescription(&text);
  std::u16string result = text ? std::u16string(text, SysStringLen(text)) : std::u16string();
  SysFreeString(text);
  return result;
}

// Connects sink to the events iid of source.
void AdviseOn(IUnknown* source, const IID& iid, IDispatch* sink) {
  // The ASSERT macros need a void function, and a failure here returns from this helper only. The
  // cookie is dropped, so the connection is never undone by hand.
  CComPtr<IConnectionPointContainer> container;
  source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(iid, &point), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(sink, &cookie), S_OK);
}

// Line runs: their store is the capture store; refusals are E_FAIL with the error's name.
struct LineRunKind {
  using Run = CCoMCaptureRun;
  using RunInterface = DICoMCaptureRun;
  using Settings = DICaptureSettings2;
  using Store = CCoMCaptureStore;
  static constexpr const IID& kEvents = DIID__DCoMCaptureRunEvents2;
  static constexpr const IID& kStoreEvents = DIID__DCoMCaptureStoreEvents;
  // QueryInterface stores a counted reference in the control, where the run finds its store. The
  // same store can be installed in more than one control, which the dropped-client test relies on.
  static void Install(FakeScannerControl* control, CComObject<Store>* store) {
    store->QueryInterface(IID_DICoMCaptureStore, reinterpret_cast<void**>(&control->store));
  }
  static void Uninstall(FakeScannerControl* control) { control->store.Release(); }
  // The result code is tested first, so the thread's error information is consumed only for an
  // E_FAIL.
  static bool Refused(HRESULT hr, const char16_t* name) {
    return hr == E_FAIL && KindsErrorText().find(name) != std::u16string::npos;
  }
  // The line goes directly to the run, past the store and its delivery thread, so the result code
  // and the events belong to this one call.
  static HRESULT Offer(IUnknown* run, LONG frame) {
    CComPtr<DICaptureStoreElement> element;
    run->QueryInterface(IID_DICaptureStoreElement, reinterpret_cast<void**>(&element));
    return element->NewScanline(FakeLine::Make(frame));
  }
};

// Image runs: their store is the capture image store; refusals are E_FAIL with a log record.
struct ImageRunKind {
  using Run = CCoMCaptureImageRun;
  using RunInterface = DICoMCaptureImageRun;
  using Settings = DICaptureImageSettings;
  using Store = CCoMCaptureImageStore;
  static constexpr const IID& kEvents = DIID__DICoMCaptureImageRunEvents;
  static constexpr const IID& kStoreEvents = DIID__DICoMCaptureImageStoreEvents;
  static void Install(FakeScannerControl* control, CComObject<Store>* store) {
    store->QueryInterface(IID_DICoMCaptureImageStore, reinterpret_cast<void**>(&control->imageStore));
  }
  static void Uninstall(FakeScannerControl* control) { control->imageStore.Release(); }
  // The error name matters for line runs only; for image runs the result code is the whole check.
  static bool Refused(HRESULT hr, const char16_t*) { return hr == E_FAIL; }
  static HRESULT Offer(IUnknown* run, LONG frame) {
    CComPtr<DICaptureImageStoreElement> element;
    run->QueryInterface(IID_DICaptureImageStoreElement, reinterpret_cast<void**>(&element));
    return element->NewScanImage(FakeImage::Make(frame));
  }
};

// One set of tests serves both kinds: what differs between them (types, event ids, installing the
// store, offering an item, recognising a refusal) comes from Kind, and the rest goes through
// interfaces that both runs have.
template <class Kind>
class CaptureRunKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    control = FakeScannerControl::Make(controlHolder);
    ASSERT_EQ(CComObject<typename Kind::Store>::CreateInstance(&store), S_OK);
    // The cast through ICaptureStoreRemoval names one path to IUnknown. The holder keeps the store
    // alive after Uninstall has released the control's reference.
    storeHolder = static_cast<IUnknown*>(static_cast<ICaptureStoreRemoval*>(store));
    Kind::Install(control, store);
    CComObject<typename Kind::Run>* object = nullptr;
    ASSERT_EQ(CComObject<typename Kind::Run>::CreateInstance(&object), S_OK);
    // The interface id is derived from the kind's type, so Kind needs no separate constant for it.
    object->QueryInterface(__uuidof(typename Kind::RunInterface), reinterpret_cast<void**>(&run));
    object->QueryInterface(IID_DICaptureRunD, reinterpret_cast<void**>(&runD));
    object->QueryInterface(__uuidof(typename Kind::Settings), reinterpret_cast<void**>(&settings));
    CComPtr<IConnectionPointContainer> container;
    object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(Kind::kEvents, &point), S_OK);
    sink = FakeSink::Make(sinkHolder);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sinkHolder, &cookie), S_OK);
    CComPtr<IConnectionPointContainer> storeContainer;
    store->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&storeContainer));
    CComPtr<IConnectionPoint> storePoint;
    ASSERT_EQ(storeContainer->FindConnectionPoint(Kind::kStoreEvents, &storePoint), S_OK);
    storeSink = FakeSink::Make(storeSinkHolder);
    ASSERT_EQ(storePoint->Advise(storeSinkHolder, &cookie), S_OK);
  }
  void TearDown() override { Kind::Uninstall(control); }

  // Takes a member pointer so that IsRunning and IsReady share one check. The comparison is with
  // VARIANT_FALSE because VARIANT_TRUE is -1, not 1.
  bool Flag(HRESULT (DICaptureRunD::*get)(VARIANT_BOOL*)) {
    VARIANT_BOOL value = VARIANT_FALSE;
    EXPECT_EQ((runD->*get)(&value), S_OK);
    return value != VARIANT_FALSE;
  }
  LONG Registered() {
    // Starts at -1 so that a call that writes nothing cannot pass for an empty store.
    LONG count = -1;
    CComPtr<DICaptureStoreD> feed;
    store->QueryInterface(IID_DICaptureStoreD, reinterpret_cast<void**>(&feed));
    EXPECT_EQ(feed->GetNumCaptureRun(&count), S_OK);
    return count;
  }
  size_t Stopped() {
    size_t n = 0;
    // The comparison adds 1 for a stopped event and 0 for another, so accepted and rejected events
    // in the same sink do not count.
    for (const FakeSink::Event& e : sink->Events()) n += e.dispid == DISPID_OnStopped;
    return n;
  }
  HRESULT StopAllClients() {
    CComPtr<DICaptureStoreD> feed;
    store->QueryInterface(IID_DICaptureStoreD, reinterpret_cast<void**>(&feed));
    return feed->StopAllClients();
  }
  // Drops the fixture's three references to the run, so that a test can check what the end of the
  // run does to the control while the control still exists.
  void ReleaseRun() {
    run.Release();
    runD.Release();
    settings.Release();
  }

  CComObject<FakeScannerControl>* control = nullptr;
  CComPtr<DICoMScannerControl> controlHolder;
  CComObject<typename Kind::Store>* store = nullptr;
  CComPtr<IUnknown> storeHolder;
  CComPtr<typename Kind::RunInterface> run;
  CComPtr<DICaptureRunD> runD;
  CComPtr<typename Kind::Settings> settings;
  CComObject<FakeSink>* sink = nullptr;
  CComPtr<IDispatch> sinkHolder;
  CComObject<FakeSink>* storeSink = nullptr;  // the store's added and removed events
  CComPtr<IDispatch> storeSinkHolder;
};

using Kinds = ::testing::Types<LineRunKind, ImageRunKind>;
// Each TYPED_TEST below runs once with LineRunKind and once with ImageRunKind.
TYPED_TEST_SUITE(CaptureRunKinds, Kinds);

// Walks through the normal order: enter, start, stop, leave. Entering takes the hold and the sink,
// starting registers the run in the store, stopping removes only the registration, and leaving
// gives back the hold and the sink.
TYPED_TEST(CaptureRunKinds, ReadyStartedStoppedAndLeft) {
  CComPtr<IUnknown> cookie;
  EXPECT_TRUE(TypeParam::Refused(this->runD->Start(&cookie), u"NotReady"));
  EXPECT_TRUE(TypeParam::Refused(this->run->Stop(nullptr), u"NotReady"));
  ASSERT_EQ(this->run->EnterScannerControl(this->controlHolder), S_OK);
  EXPECT_EQ(this->control->Holds(), 1);
  EXPECT_EQ(this->control->module->NumSinks(), 1u);
  ASSERT_EQ(this->runD->Start(&cookie), S_OK);
  LONG start = 0;
  this->settings->get_StartFrame(&start);
  EXPECT_EQ(start, 100);  // the next frame number
  EXPECT_EQ(this->Registered(), 1);
  EXPECT_TRUE(this->Flag(&DICaptureRunD::IsRunning));
  CComPtr<IUnknown> again;
  EXPECT_TRUE(TypeParam::Refused(this->runD->Start(&again), u"AlreadyStarted"));
  // A running run cannot leave; it has to be stopped first.
  EXPECT_TRUE(TypeParam::Refused(this->run->LeaveScannerControl(), u"Running"));
  ASSERT_EQ(this->runD->Stop(cookie), S_OK);
  EXPECT_EQ(this->Registered(), 0);
  // A second stop succeeds because the run is still ready; before entering, the same call was
  // refused.
  EXPECT_EQ(this->runD->Stop(cookie), S_OK);  // not running: nothing to do
  ASSERT_EQ(this->run->LeaveScannerControl(), S_OK);
  EXPECT_EQ(this->control->Holds(), 0);
  EXPECT_EQ(this->control->module->NumSinks(), 0u);
  EXPECT_FALSE(this->Flag(&DICaptureRunD::IsReady));
  // The store fired its added event (1) and then its removed event (2); the argument goes from 1
  // to 0 as one run and then none is registered. The refused second start fired nothing.
  EXPECT_EQ(this->storeSink->Events(), (std::vector<FakeSink::Event>{{1, {1}}, {2, {0}}}));
}

// Traces the hold through a forced stop: entering takes it, the forced stop gives it back, the new
// start takes it again and the last leave gives it back. That makes two releases in all.
TYPED_TEST(CaptureRunKinds, AForcedStopGivesTheHoldBackOnceAndANewStartTakesItAgain) {
  ASSERT_EQ(this->run->EnterScannerControl(this->controlHolder), S_OK);
  CComPtr<IUnknown> cookie;
  ASSERT_EQ(this->runD->Start(&cookie), S_OK);
  ASSERT_EQ(this->StopAllClients(), S_OK);
  EXPECT_FALSE(this->Flag(&DICaptureRunD::IsRunning));
  // The run stays ready although its hold and its sink are gone, so readiness alone does not prove
  // that the acquisition is held.
  EXPECT_TRUE(this->Flag(&DICaptureRunD::IsReady));
  EXPECT_EQ(this->control->Holds(), 0);
  EXPECT_EQ(this->control->module->NumSinks(), 0u);
  EXPECT_EQ(this->Stopped(), 1u);
  EXPECT_EQ(this->runD->Stop(cookie), S_OK);  // force-stopped: nothing to do
  // Leaving succeeds with no hold left to give back. Were it released here too, the total checked
  // at the end would be 3 instead of 2.
  EXPECT_EQ(this->run->LeaveScannerControl(), S_OK);
  // Started again, the run holds the acquisition and hears its stop as after entering.
  CComPtr<IUnknown> second;
  // No EnterScannerControl comes before this start; the run takes the hold and connects its sink
  // again by itself.
  ASSERT_EQ(this->runD->Start(&second), S_OK);
  EXPECT_EQ(this->control->Holds(), 1);
  EXPECT_EQ(this->control->module->NumSinks(), 1u);
  EXPECT_EQ(this->Registered(), 1);
  ASSERT_EQ(this->runD->Stop(second), S_OK);
  ASSERT_EQ(this->run->LeaveScannerControl(), S_OK);
  EXPECT_EQ(this->control->Holds(), 0);
  // Both cookies go before the run's interfaces, so the test keeps nothing that the run handed out
  // when the releases are counted.
  cookie.Release();
  second.Release();
  this->ReleaseRun();
  EXPECT_EQ(this->control->Releases(), 2);  // nothing is given back a second time
  EXPECT_EQ(this->control->module->NumSinks(), 0u);
}

// The run was never started, yet a forced stop still fires the stopped event and gives the hold
// back. The end of the run must not release it again, so the count stays at 1.
TYPED_TEST(CaptureRunKinds, AForcedStopOfAReadyRunIsReleasedOnceAtTheEnd) {
  ASSERT_EQ(this->run->EnterScannerControl(this->controlHolder), S_OK);
  ASSERT_EQ(this->settings->ForceStop(0), S_OK);
  EXPECT_EQ(this->Stopped(), 1u);
  EXPECT_EQ(this->control->Holds(), 0);
  this->ReleaseRun();
  EXPECT_EQ(this->control->Releases(), 1);
  EXPECT_EQ(this->control->module->NumSinks(), 0u);
}

TYPED_TEST(CaptureRunKinds, TheCaptureStoppedEventLeavesScannerControl) {
  ASSERT_EQ(this->run->EnterScannerControl(this->controlHolder), S_OK);
  // The event reaches the run through the sink it connected on entering. The checks follow without
  // a wait, so the run has to have left, and removed that sink, by the time this call returns.
  this->control->module->FireCaptureStopped();
  EXPECT_FALSE(this->Flag(&DICaptureRunD::IsReady));
  EXPECT_EQ(this->control->Holds(), 0);
  EXPECT_EQ(this->control->module->NumSinks(), 0u);
}

// Entering is not counted: if each call took a hold, the single leave below would bring Holds from
// 2 to 1 and not to 0.
TYPED_TEST(CaptureRunKinds, EnteringAgainKeepsOneHoldAndOneSink) {
  ASSERT_EQ(this->run->EnterScannerControl(this->controlHolder), S_OK);
  ASSERT_EQ(this->run->EnterScannerControl(this->controlHolder), S_OK);
  EXPECT_EQ(this->control->Holds(), 1);
  EXPECT_EQ(this->control->module->NumSinks(), 1u);
  ASSERT_EQ(this->run->LeaveScannerControl(), S_OK);
  EXPECT_EQ(this->control->Holds(), 0);
}

TYPED_TEST(CaptureRunKinds, StartFailsWhenTheScannerDeliversNoFrames) {
  ASSERT_EQ(this->run->EnterScannerControl(this->controlHolder), S_OK);
  // Start needs the next frame number for its start frame, and a silent counter never delivers
  // one.
  this->control->counter->silent = true;
  CComPtr<IUnknown> cookie;
  const HRESULT hr = this->runD->Start(&cookie);
  EXPECT_TRUE(FAILED(hr));
  // An E_FAIL has to be a refusal in the kind's own form, which for line runs includes the error's
  // name; another failure code is accepted as it is.
  EXPECT_TRUE(hr != E_FAIL || TypeParam::Refused(hr, u"WaitForNextRTValue"));
  EXPECT_FALSE(this->Flag(&DICaptureRunD::IsRunning));
  // The failed start leaves no registration behind, so the store has no run that is not running.
  EXPECT_EQ(this->Registered(), 0);
}

// Every event of a run and of its store is fired without a lock that a call back into either
// takes, so a sink that waits for such a call from another thread is never kept waiting.
TYPED_TEST(CaptureRunKinds, EventSinksCanCallBackIntoTheRunAndTheStore) {
  CComPtr<IDispatch> runCallerHolder, storeCallerHolder;
  CComObject<CallingBackSink>* runCaller = CallingBackSink::Make(runCallerHolder, [this] {
    VARIANT_BOOL running = VARIANT_FALSE;
    this->runD->IsRunning(&running);
  });
  CComObject<CallingBackSink>* storeCaller =
      CallingBackSink::Make(storeCallerHolder, [this] { this->Registered(); });
  // These sinks are connected beside the ones from SetUp, so each event goes to two sinks.
  AdviseOn(this->run, TypeParam::kEvents, runCallerHolder);
  AdviseOn(this->storeHolder, TypeParam::kStoreEvents, storeCallerHolder);
  ASSERT_EQ(this->run->EnterScannerControl(this->controlHolder), S_OK);
  CComPtr<IUnknown> cookie;
  ASSERT_EQ(this->runD->Start(&cookie), S_OK);                   // added
  // The start above set the start frame to 100, so 100 is the first frame accepted and 99 is just
  // too early.
  EXPECT_EQ(TypeParam::Offer(this->run, 100), S_OK);             // accepted
  EXPECT_EQ(TypeParam::Offer(this->run, 99), kScanItemRejected);  // before the start frame
  ASSERT_EQ(this->StopAllClients(), S_OK);                        // stopped
  CComPtr<IUnknown> second;
  ASSERT_EQ(this->runD->Start(&second), S_OK);  // added
  ASSERT_EQ(this->runD->Stop(second), S_OK);    // removed
  // Accepted, rejected and stopped by force make three; the ordinary stop at the end fires no
  // stopped event.
  EXPECT_EQ(runCaller->InTime(), 3u);
  EXPECT_EQ(runCaller->Late(), 0u);
  // Added, added and removed make three; stopping all clients by force fires no removed event in
  // the store.
  EXPECT_EQ(storeCaller->InTime(), 3u);
  EXPECT_EQ(storeCaller->Late(), 0u);
}

// The watchdog found a client's lifetick gone: the store drops that client's runs (the
// registration goes, the run is stopped by force, which gives its hold back and fires its
// stopped event), counts and logs them; the run of another client stays.
TYPED_TEST(CaptureRunKinds, TheRunsOfAClientWhoseLifetickHasGoneAreDroppedCountedAndLogged) {
  const CComPtr<ILifetick> gone = FakeClient::Make();
  // The control carries the client's lifetick, by which the store later picks the runs to drop, so
  // it is set before the run enters.
  this->control->client = gone;
  ASSERT_EQ(this->run->EnterScannerControl(this->controlHolder), S_OK);
  CComPtr<IUnknown> cookie;
  ASSERT_EQ(this->runD->Start(&cookie), S_OK);
  CComPtr<DICoMScannerControl> otherHolder;
  CComObject<FakeScannerControl>* other = FakeScannerControl::Make(otherHolder);
  // Both controls share one store, so the runs of the two clients are registered side by side.
  TypeParam::Install(other, this->store);
  other->client = FakeClient::Make();
  CComObject<typename TypeParam::Run>* made = nullptr;
  ASSERT_EQ(CComObject<typename TypeParam::Run>::CreateInstance(&made), S_OK);
  CComPtr<typename TypeParam::RunInterface> otherRun;
  made->QueryInterface(__uuidof(typename TypeParam::RunInterface),
                       reinterpret_cast<void**>(&otherRun));
  CComPtr<DICaptureRunD> otherRunD;
  made->QueryInterface(IID_DICaptureRunD, reinterpret_cast<void**>(&otherRunD));
  ASSERT_EQ(otherRun->EnterScannerControl(otherHolder), S_OK);
  CComPtr<IUnknown> otherCookie;
  ASSERT_EQ(otherRunD->Start(&otherCookie), S_OK);
  ASSERT_EQ(this->Registered(), 2);

  ICaptureStoreRemoval* removal = this->store;
  EXPECT_EQ(removal->DropRunsOf(gone), S_OK);
  EXPECT_EQ(this->Registered(), 1);
  EXPECT_FALSE(this->Flag(&DICaptureRunD::IsRunning));
  EXPECT_EQ(this->control->Holds(), 0);
  EXPECT_EQ(this->Stopped(), 1u);
  // The other client has its own control, and its hold is untouched.
  EXPECT_EQ(other->Holds(), 1);
  EXPECT_EQ(this->store->GetNumDroppedRuns(), 1);
  EXPECT_NE(ServiceLogText().find("has gone: the run is stopped and dropped (1 dropped so far)"),
            std::string::npos);
  // Dropping is repeatable: a client without runs and a null client both succeed, and neither
  // changes the registrations or the counter.
  EXPECT_EQ(removal->DropRunsOf(gone), S_OK);  // nothing left of it
  EXPECT_EQ(removal->DropRunsOf(nullptr), S_OK);
  EXPECT_EQ(this->Registered(), 1);
  EXPECT_EQ(this->store->GetNumDroppedRuns(), 1);

  // The other run is still running, so it is stopped before it leaves. Its control is uninstalled
  // by hand, because TearDown handles only the fixture's own.
  ASSERT_EQ(otherRunD->Stop(otherCookie), S_OK);
  ASSERT_EQ(otherRun->LeaveScannerControl(), S_OK);
  TypeParam::Uninstall(other);
}

}  // namespace
