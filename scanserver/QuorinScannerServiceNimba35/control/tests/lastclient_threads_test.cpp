// The last client going: when its lifetick stops answering, or when it releases its scanner
// control object while the singleton is still held, the watchdog's countdown ends in the
// scanner module's uninitialisation, the competing service given back and the service asked
// to stop; the last release of the singleton itself uninitialises the module at once, and a
// scanner control object releases the singleton once, however often it was initialised. A
// client whose lifetick stops loses its runs in the capture store while other clients keep
// theirs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "platform/com/objectroot.h"
#include "platform/testing/testwait.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/tests/support/fakes.h"
#include "scanserver/QuorinScannerServiceNimba35/control/ccomscannercontrol.h"
#include "scanserver/QuorinScannerServiceNimba35/control/mscannercontrolsingleton.h"
#include "scanserver/QuorinScannerServiceNimba35/control/tests/support/fakemodule.h"

namespace {

// A lifetick responder whose client's process can end.
class EndingResponder : public CComObjectRootEx<CComMultiThreadModel>, public ILifetick {
 public:
  BEGIN_COM_MAP(EndingResponder)
    COM_INTERFACE_ENTRY_IID(IID_Lifetick, ILifetick)
  END_COM_MAP()
  HRESULT Lifetick() override { return ended ? E_FAIL : S_OK; }
  std::atomic<bool> ended{false};
};

class LastClient : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    module.emplace(true);
    MScannerControlSingleton::ServiceModuleHooks hooks;
    hooks.uninitialise = [this] { ++givenBack; };
    hooks.shutdown = [this] { ++shutdowns; };
    MScannerControlSingleton::SetServiceModuleHooks(hooks);
    CComObject<EndingResponder>::CreateInstance(&responder);
    responder->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&responderHeld));
    ASSERT_EQ(CCoMScannerControl::CreateInstance(&client), S_OK);
  }
  void TearDown() override {
    client.Release();
    module.reset();
    MScannerControlSingleton::SetServiceModuleHooks({});
    CoUninitialize();
  }

  // Waits up to 30 s (the countdown takes five ticks of one second) for the service to be
  // asked to stop.
  bool ShutdownAsked() {
    return Eventually([this] { return shutdowns > 0; });
  }
  // Waits up to 30 s (the watchdog ticks once a second) for done.
  static bool Eventually(const std::function<bool()>& done) {
    return testwait::Eventually(done, std::chrono::seconds(30), std::chrono::milliseconds(20));
  }

  std::optional<fakemodule::Registration> module;
  std::atomic<int> givenBack{0};
  std::atomic<int> shutdowns{0};
  CComObject<EndingResponder>* responder = nullptr;
  CComPtr<IUnknown> responderHeld;
  CComPtr<DIScannerService> client;
};

TEST_F(LastClient, WhoseLifetickStopsIsDroppedAndTheScannerIsUninitialisedAndTheServiceStopped) {
  ASSERT_EQ(client->Initialise(responderHeld), S_OK);
  MScannerControlSingleton* singleton = MScannerControlSingleton::AcquireInstance();
  responder->ended = true;
  ASSERT_TRUE(ShutdownAsked());
  EXPECT_EQ(singleton->GetWatchdog().GetNumServers(), 0u);
  EXPECT_FALSE(singleton->IsInitialised());
  EXPECT_EQ(fakemodule::g_uninitialised, 1);
  EXPECT_EQ(givenBack, 1);
  EXPECT_EQ(shutdowns, 1);
  MScannerControlSingleton::ReleaseInstance();
}

TEST_F(LastClient, ReleasingItsObjectWhileTheSingletonIsHeldStopsTheServiceAfterTheCountdown) {
  ASSERT_EQ(client->Initialise(responderHeld), S_OK);
  MScannerControlSingleton* singleton = MScannerControlSingleton::AcquireInstance();
  client.Release();
  EXPECT_EQ(singleton->GetWatchdog().GetNumServers(), 0u);
  ASSERT_TRUE(ShutdownAsked());
  EXPECT_FALSE(singleton->IsInitialised());
  EXPECT_EQ(fakemodule::g_uninitialised, 1);
  EXPECT_EQ(givenBack, 1);
  MScannerControlSingleton::ReleaseInstance();
}

TEST_F(LastClient, ReleasingTheLastHoldUninitialisesTheScannerAtOnce) {
  ASSERT_EQ(client->Initialise(responderHeld), S_OK);
  client.Release();
  EXPECT_EQ(fakemodule::g_uninitialised, 1);
  EXPECT_EQ(givenBack, 1);
}

TEST_F(LastClient, AnObjectInitialisedTwiceReleasesTheSingletonOnce) {
  MScannerControlSingleton* singleton = MScannerControlSingleton::AcquireInstance();
  // Another client that goes on answering: no countdown cleans up behind the test's back.
  CComObject<EndingResponder>* other = nullptr;
  CComObject<EndingResponder>::CreateInstance(&other);
  CComPtr<ILifetick> otherHeld;
  other->QueryInterface(IID_Lifetick, reinterpret_cast<void**>(&otherHeld));
  singleton->GetWatchdog().AddServer(otherHeld);
  ASSERT_EQ(client->Initialise(responderHeld), S_OK);
  CComObject<EndingResponder>* second = nullptr;
  CComObject<EndingResponder>::CreateInstance(&second);
  CComPtr<IUnknown> secondHeld;
  second->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&secondHeld));
  ASSERT_EQ(client->Initialise(secondHeld), S_OK);
  client.Release();
  EXPECT_EQ(fakemodule::g_uninitialised, 0);  // the test's hold keeps the singleton
  MScannerControlSingleton::ReleaseInstance();
  EXPECT_EQ(fakemodule::g_uninitialised, 1);  // that was the last hold
}

TEST_F(LastClient, WhoseLifetickStopsLosesItsRunsInTheCaptureStoreAndOthersKeepTheirs) {
  ASSERT_EQ(client->Initialise(responderHeld), S_OK);
  // Another client, which goes on answering.
  CComObject<EndingResponder>* other = nullptr;
  CComObject<EndingResponder>::CreateInstance(&other);
  CComPtr<IUnknown> otherHeld;
  other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&otherHeld));
  CComPtr<DIScannerService> otherClient;
  ASSERT_EQ(CCoMScannerControl::CreateInstance(&otherClient), S_OK);
  ASSERT_EQ(otherClient->Initialise(otherHeld), S_OK);
  MScannerControlSingleton* singleton = MScannerControlSingleton::AcquireInstance();
  const CComPtr<DICoMCaptureStore> store = singleton->GetCaptureStore();
  CComPtr<DICoMCaptureRun> goneHolder, stayingHolder;
  CComObject<FakeRun>* goneRun = FakeRun::Make(1, goneHolder);
  CComObject<FakeRun>* stayingRun = FakeRun::Make(1, stayingHolder);
  responder->QueryInterface(IID_Lifetick, reinterpret_cast<void**>(&goneRun->client));
  other->QueryInterface(IID_Lifetick, reinterpret_cast<void**>(&stayingRun->client));
  CComPtr<DICookie> goneCookie, stayingCookie;
  ASSERT_EQ(store->AddCaptureRun(goneHolder, &goneCookie), S_OK);
  ASSERT_EQ(store->AddCaptureRun(stayingHolder, &stayingCookie), S_OK);

  responder->ended = true;
  // The drop's last step is its log record.
  ASSERT_TRUE(Eventually(
      [] { return ServiceLogText().find("(1 dropped so far)") != std::string::npos; }));
  LONG registered = -1;
  ASSERT_EQ(store->GetNumCaptureRun(&registered), S_OK);
  EXPECT_EQ(registered, 1);
  EXPECT_EQ(goneRun->ForcedStops().size(), 1u);
  EXPECT_TRUE(stayingRun->ForcedStops().empty());
  EXPECT_EQ(shutdowns, 0);  // the other client still answers

  ASSERT_EQ(store->RemoveCaptureRun(stayingCookie), S_OK);
  otherClient.Release();
  MScannerControlSingleton::ReleaseInstance();
}

}  // namespace
