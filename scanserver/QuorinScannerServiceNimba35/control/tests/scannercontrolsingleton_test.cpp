// Scanner control singleton: the first initialisation creates the scanner module and the
// store, the ready count and the numbered acquisition starts start and stop acquisition once,
// bad releases are refused, and a module that cannot be created fails the initialisation.
#include <gtest/gtest.h>

#include "framework/core/mexception.h"
#include "platform/com/objbase.h"
#include "scanserver/QuorinScannerServiceNimba35/control/mscannercontrolsingleton.h"
#include "scanserver/QuorinScannerServiceNimba35/control/tests/support/fakemodule.h"

namespace {

class ScannerControlSingleton : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    singleton = MScannerControlSingleton::AcquireInstance();
  }
  void TearDown() override {
    MScannerControlSingleton::ReleaseInstance();
    CoUninitialize();
  }

  MScannerControlSingleton* singleton = nullptr;
};

// Whether an entry of the chain carries the error name.
bool Names(const MException& chain, const TCHAR* name) {
  for (int i = 0; i < chain.GetCount(); ++i) {
    const MError* error = chain.GetError(i);
    if (error && error->GetName().Find(MString(name)) >= 0) return true;
  }
  return false;
}

TEST_F(ScannerControlSingleton, AModuleThatCannotBeCreatedFailsTheInitialisation) {
  fakemodule::Registration module(false);
  try {
    singleton->Initialise(nullptr);
    FAIL() << "no module class is registered under the ProgID";
  } catch (const MException& chain) {
    EXPECT_TRUE(Names(chain, _T("CreateScannerModule")));
  }
  EXPECT_FALSE(singleton->IsInitialised());
  EXPECT_THROW(singleton->RefReady(), MException);  // NotInitialised
}

TEST_F(ScannerControlSingleton, TheReadyCountStartsAndStopsAcquisitionOnce) {
  fakemodule::Registration module(true);
  singleton->Initialise(nullptr);
  ASSERT_TRUE(singleton->IsInitialised());
  EXPECT_EQ(fakemodule::g_initialised, 1);
  ASSERT_NE(singleton->GetCaptureStore(), nullptr);
  for (int i = 0; i < 3; ++i) singleton->RefReady();
  EXPECT_EQ(fakemodule::g_starts, 1);
  singleton->ReleaseReady();
  singleton->ReleaseReady();
  EXPECT_EQ(fakemodule::g_stops, 0);
  singleton->ReleaseReady();
  EXPECT_EQ(fakemodule::g_stops, 1);
  singleton->ReleaseReady();  // a ready count of 0 stays 0
  EXPECT_EQ(fakemodule::g_stops, 1);
}

TEST_F(ScannerControlSingleton, NumberedStartsAreSharedUntilTheirLastHolderGoes) {
  fakemodule::Registration module(true);
  singleton->Initialise(nullptr);
  const LONG n = singleton->RefReady2();
  EXPECT_EQ(singleton->RefReady2(), n);
  EXPECT_EQ(fakemodule::g_starts, 1);
  singleton->ReleaseReady2(n);
  singleton->ReleaseReady2(n);
  EXPECT_EQ(fakemodule::g_stops, 1);
  EXPECT_EQ(singleton->RefReady2(), n + 1);
  EXPECT_EQ(fakemodule::g_starts, 2);
  try {
    singleton->ReleaseReady2(n);
    FAIL();
  } catch (const MException& chain) {
    EXPECT_TRUE(Names(chain, _T("MismatchedRelease")));
  }
  try {
    singleton->ReleaseReady2(-1);
    FAIL();
  } catch (const MException& chain) {
    EXPECT_TRUE(Names(chain, _T("NoSuchCaptureID")));
  }
  singleton->ReleaseReady2(n + 1);
  EXPECT_EQ(fakemodule::g_stops, 2);
}

}  // namespace
