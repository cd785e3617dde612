// Scanner control object: the lifetick a client registers, kept also when the first
// initialisation fails, removed at the final release, and named to the runs that enter it; refusals as COM error information; the
// count of entered clients, shared by the clients of one initialised scanner; the parts a
// line-scanner module lacks, refused until the scanner is initialised.
#include <gtest/gtest.h>

#include <string>

#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/errorinfo.h"
#include "platform/com/objbase.h"
#include "platform/com/objectroot.h"
#include "scanserver/QuorinScannerServiceNimba35/control/ccomscannercontrol.h"
#include "scanserver/QuorinScannerServiceNimba35/control/mscannercontrolsingleton.h"
#include "scanserver/QuorinScannerServiceNimba35/control/tests/support/fakemodule.h"
#include "scanserver/interfaces/testing/lifetickresponder.h"

namespace {

using servicetest::Responder;

// Whether hr is E_FAIL with error information whose description names the error.
bool RefusedWith(HRESULT hr, const char16_t* error) {
  // GetErrorInfo hands over the thread's error object and clears it, so a result has to be checked
  // before the next COM call, and a second check of the same failure would find nothing. It
  // answers S_FALSE when there is no object, hence the comparison with S_OK.
  CComPtr<IErrorInfo> info;
  if (hr != E_FAIL || GetErrorInfo(0, &info) != S_OK || !info) return false;
  BSTR text = nullptr;
  info->GetDescription(&text);
  // A null BSTR is a valid empty string, but constructing a u16string from a null pointer isn't
  // reliable, so it is mapped to an empty one. The copy lets the BSTR, which the caller owns, be
  // freed before the search.
  const std::u16string description =
      text ? std::u16string(text, SysStringLen(text)) : std::u16string();
  SysFreeString(text);
  return description.find(error) != std::u16string::npos;
}

// Each test gets one scanner control object seen through two interfaces, plus the test's own hold
// on the singleton. Because of the two references, a test that wants the object's final release
// must drop both service and control.
class ScannerControl : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    responder = MakeResponder();
    // A second holder keeps the singleton, so the test can look at its watchdog.
    singleton = MScannerControlSingleton::AcquireInstance();
    ASSERT_EQ(CCoMScannerControl::CreateInstance(&service), S_OK);
    service->QueryInterface(IID_DICoMScannerControl2, reinterpret_cast<void**>(&control));
  }
  void TearDown() override {
    // The object goes before the test's hold, so its release still finds the singleton alive. For
    // a test that has already released these pointers, the calls do nothing.
    service.Release();
    control.Release();
    MScannerControlSingleton::ReleaseInstance();
    CoUninitialize();
  }

  static CComPtr<IUnknown> MakeResponder() {
    CComObject<Responder>* made = nullptr;
    CComObject<Responder>::CreateInstance(&made);
    // As in ATL, the new object starts with a reference count of zero; the QueryInterface below
    // takes the first reference, which the returned pointer then owns.
    CComPtr<IUnknown> held;
    made->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&held));
    return held;
  }

  CComPtr<IUnknown> responder;
  MScannerControlSingleton* singleton = nullptr;
  CComPtr<DIScannerService> service;
  CComPtr<DICoMScannerControl2> control;
};

TEST_F(ScannerControl, ALifetickOfAFailedInitialisationIsRemovedAtTheFinalRelease) {
  fakemodule::Registration module(false);
  EXPECT_EQ(service->Initialise(responder), E_FAIL);
  // The lifetick is registered although the initialisation failed, so the failure path must not be
  // taken as proof that the watchdog is empty.
  EXPECT_EQ(singleton->GetWatchdog().GetNumServers(), 1u);
  service.Release();
  control.Release();
  EXPECT_EQ(singleton->GetWatchdog().GetNumServers(), 0u);
}

TEST_F(ScannerControl, AResponderWithoutALifetickIsRefused) {
  CComPtr<IUnknown> notAResponder;
  // The control object itself serves as a live COM object that isn't a lifetick responder.
  control->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&notAResponder));
  EXPECT_EQ(service->Initialise(notAResponder), E_FAIL);
  // Zero tells this refusal from the failed initialisation above, which leaves 1: here nothing
  // reached the watchdog.
  EXPECT_EQ(singleton->GetWatchdog().GetNumServers(), 0u);
}

TEST_F(ScannerControl, EnteredClientsCountBothKindsOfHold) {
  fakemodule::Registration module(true);
  ASSERT_EQ(service->Initialise(responder), S_OK);
  LONG start = -1;
  ASSERT_EQ(control->RefReady(), S_OK);
  ASSERT_EQ(control->RefReady2(&start), S_OK);
  LONG entered = 0;
  ASSERT_EQ(control->GetNumEnteredCaptureRun(&entered), S_OK);
  // One ready hold plus one holder of the numbered start makes 2.
  EXPECT_EQ(entered, 2);
  EXPECT_EQ(control->ReleaseReady2(start), S_OK);
  // The first release took that start's only holder, so the number has none left. The refusal
  // leaves the ready count alone, which is why ReleaseReady still succeeds after it.
  EXPECT_EQ(control->ReleaseReady2(start), E_FAIL);  // MismatchedRelease
  EXPECT_EQ(control->ReleaseReady(), S_OK);
  EXPECT_EQ(control->GetNumEnteredCaptureRun(nullptr), E_FAIL);
}

TEST_F(ScannerControl, TwoClientsShareOneInitialisationAndCountEachOthersHolds) {
  fakemodule::Registration module(true);
  CComPtr<DIScannerService> otherService;
  ASSERT_EQ(CCoMScannerControl::CreateInstance(&otherService), S_OK);
  CComPtr<DICoMScannerControl2> otherControl;
  otherService->QueryInterface(IID_DICoMScannerControl2, reinterpret_cast<void**>(&otherControl));
  // The counter is a global of the fake module, so the test compares a difference and doesn't
  // depend on its earlier value.
  const int initialisedBefore = fakemodule::g_initialised;
  ASSERT_EQ(service->Initialise(responder), S_OK);
  // The temporary pointer ends with this statement; the watchdog's list holds its own reference to
  // the responder, so the client stays watched.
  ASSERT_EQ(otherService->Initialise(MakeResponder()), S_OK);
  EXPECT_EQ(fakemodule::g_initialised - initialisedBefore, 1);
  EXPECT_EQ(singleton->GetWatchdog().GetNumServers(), 2u);
  ASSERT_EQ(control->RefReady(), S_OK);
  ASSERT_EQ(otherControl->RefReady(), S_OK);
  LONG entered = 0;
  ASSERT_EQ(control->GetNumEnteredCaptureRun(&entered), S_OK);
  // Asked through the first client only, yet it includes the second client's hold: 1 + 1 = 2.
  EXPECT_EQ(entered, 2);
  EXPECT_EQ(control->ReleaseReady(), S_OK);
  EXPECT_EQ(otherControl->ReleaseReady(), S_OK);
  otherControl.Release();
  otherService.Release();
  // Dropping both of the second object's references takes its entry out, from 2 to 1, and leaves
  // the first client's in place.
  EXPECT_EQ(singleton->GetWatchdog().GetNumServers(), 1u);
}

// The lifetick the object names to a run, by which the stores drop the runs of a client that
// has gone: the lifetick of the latest Initialise.
TEST_F(ScannerControl, ASecondInitialiseKeepsOnlyTheSecondResponder) {
  fakemodule::Registration module(true);
  CComPtr<IRunClient> client;
  ASSERT_EQ(service->QueryInterface(IID_IRunClient, reinterpret_cast<void**>(&client)), S_OK);
  const auto named = [&] {
    CComPtr<ILifetick> lifetick;
    EXPECT_EQ(client->GetClientLifetick(&lifetick), S_OK);
    return lifetick;
  };
  // Asks for the same interface that the object names, so that the comparisons below are between
  // pointers of one kind, not between an IUnknown and an ILifetick.
  const auto lifetickOf = [](IUnknown* responder) {
    CComPtr<ILifetick> lifetick;
    responder->QueryInterface(IID_Lifetick, reinterpret_cast<void**>(&lifetick));
    return lifetick;
  };
  // Before the first Initialise the call succeeds and gives null, so callers have to test the
  // pointer as well as the result.
  EXPECT_EQ(named(), nullptr);
  const CComPtr<IUnknown> second = MakeResponder();
  ASSERT_EQ(service->Initialise(responder), S_OK);
  EXPECT_EQ(named(), lifetickOf(responder));
  ASSERT_EQ(service->Initialise(second), S_OK);
  EXPECT_EQ(named(), lifetickOf(second));
  // This is a third reference to the same object; kept, it would stop the releases below from
  // being the final one.
  client.Release();
  // Two initialisations leave 1 entry, not 2: the second responder took the first one's place.
  EXPECT_EQ(singleton->GetWatchdog().GetNumServers(), 1u);
  service.Release();
  control.Release();
  EXPECT_EQ(singleton->GetWatchdog().GetNumServers(), 0u);
}

TEST_F(ScannerControl, ALineScannerHasNoFrameGrabberVideoSwitchOrImageListOnceInitialised) {
  CComPtr<DICoMScannerControl> parts;
  ASSERT_EQ(service->QueryInterface(IID_DICoMScannerControl, reinterpret_cast<void**>(&parts)),
            S_OK);
  LONG count = -1;
  CComPtr<DIFrameGrabber> grabber;
  CComPtr<DISwitch> videoSwitch;
  // The same three calls are made before and after initialisation. Here they share one refusal,
  // whatever the scanner kind; afterwards each gives its own answer.
  EXPECT_TRUE(RefusedWith(parts->GetImageListCount(&count), u"NotInitialised"));
  EXPECT_TRUE(RefusedWith(parts->GetFrameGrabber(&grabber), u"NotInitialised"));
  EXPECT_TRUE(RefusedWith(parts->GetVideoSwitch(&videoSwitch), u"NotInitialised"));
  fakemodule::Registration module(true);
  ASSERT_EQ(service->Initialise(responder), S_OK);
  EXPECT_TRUE(RefusedWith(parts->GetImageListCount(&count), u"NotImplemented"));
  // A null argument is refused by its own name, ahead of the NotImplemented that a valid pointer
  // gets.
  EXPECT_TRUE(RefusedWith(parts->GetImageListCount(nullptr), u"ArgumentNull"));
  EXPECT_EQ(parts->GetFrameGrabber(&grabber), S_OK);
  // Having no frame grabber counts as success with a null pointer, so S_OK alone doesn't mean
  // there is one; the video switch, by contrast, is an error.
  EXPECT_EQ(grabber, nullptr);
  EXPECT_TRUE(RefusedWith(parts->GetVideoSwitch(&videoSwitch), u"QueryScannerModuleROZE"));
  EXPECT_EQ(videoSwitch, nullptr);
  // The double answers neither the line-scanner nor the frame-grabber module interface.
  CComPtr<DILaser> laser;
  EXPECT_TRUE(RefusedWith(parts->GetLaser(&laser), u"QueryScannerModules"));
}

}  // namespace
