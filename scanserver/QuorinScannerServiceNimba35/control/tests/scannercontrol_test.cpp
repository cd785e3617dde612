// Scanner control object: the lifetick a client registers, kept also when the first
// initialisation fails, removed at the final release; refusals as COM error information; the
// count of entered clients.
#include <gtest/gtest.h>

#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "platform/com/objectroot.h"
#include "scanserver/QuorinScannerServiceNimba35/control/ccomscannercontrol.h"
#include "scanserver/QuorinScannerServiceNimba35/control/mscannercontrolsingleton.h"
#include "scanserver/QuorinScannerServiceNimba35/control/tests/support/fakemodule.h"
#include "scanserver/QuorinScannerServiceNimba35/control/tests/support/lifetickresponder.h"

namespace {

using servicetest::Responder;

class ScannerControl : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CComObject<Responder>* made = nullptr;
    CComObject<Responder>::CreateInstance(&made);
    made->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&responder));
    // A second holder keeps the singleton, so the test can look at its watchdog.
    singleton = MScannerControlSingleton::AcquireInstance();
    ASSERT_EQ(CCoMScannerControl::CreateInstance(&service), S_OK);
    service->QueryInterface(IID_DICoMScannerControl2, reinterpret_cast<void**>(&control));
  }
  void TearDown() override {
    service.Release();
    control.Release();
    MScannerControlSingleton::ReleaseInstance();
    CoUninitialize();
  }

  CComPtr<IUnknown> responder;
  MScannerControlSingleton* singleton = nullptr;
  CComPtr<DIScannerService> service;
  CComPtr<DICoMScannerControl2> control;
};

TEST_F(ScannerControl, ALifetickOfAFailedInitialisationIsRemovedAtTheFinalRelease) {
  fakemodule::Registration module(false);
  EXPECT_EQ(service->Initialise(responder), E_FAIL);
  EXPECT_EQ(singleton->GetWatchdog().GetNumServers(), 1u);
  service.Release();
  control.Release();
  EXPECT_EQ(singleton->GetWatchdog().GetNumServers(), 0u);
}

TEST_F(ScannerControl, AResponderWithoutALifetickIsRefused) {
  CComPtr<IUnknown> notAResponder;
  control->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&notAResponder));
  EXPECT_EQ(service->Initialise(notAResponder), E_FAIL);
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
  EXPECT_EQ(entered, 2);
  EXPECT_EQ(control->ReleaseReady2(start), S_OK);
  EXPECT_EQ(control->ReleaseReady2(start), E_FAIL);  // MismatchedRelease
  EXPECT_EQ(control->ReleaseReady(), S_OK);
  EXPECT_EQ(control->GetNumEnteredCaptureRun(nullptr), E_FAIL);
}

}  // namespace
