// The Romer-Cimcore calibration handle against the WinRDS stand-in: acquiring blocks the
// driver for one handle only, a handle that goes without ReleaseHandle releases the driver, a
// driver whose client let it go leaves its handles invalid (the handle holds it weakly), the
// driver's Disconnected detaches them, the probe operations reach the library, and a failing
// dialog unblocks the driver only for the handle that acquired it; a handle whose dialog is
// open is detached all the same.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "localisers/QuorinCimcoreDriver/ccomcimcoredriver.h"
#include "localisers/CimcoreSettings/cimcoresettings.h"
#include "localisers/QuorinCimcoreDriver/cimcorewinrds.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/testing/testwait.h"
#include "simulators/winrds/winrds_install.h"

namespace {

// Polls done (yielding between polls) for at most 10 s; whether it came true.
bool Within(const std::function<bool()>& done) {
  return testwait::Eventually(done, std::chrono::seconds(10), std::chrono::milliseconds(0));
}

// Each test gets a newly connected driver on the simulated WinRDS and makes its handles through
// Handle(). State() reads what the driver reports, while Valid() and Active() read what one handle
// reports, so a test can tell a blocked driver from the handle that blocks it.
class CimcoreHandle : public ::testing::Test {
 protected:
  void SetUp() override {
    // The multithreaded apartment lets the last test call the driver and a handle from its own
    // threads without marshalling the interface pointers. S_FALSE (already initialised) would fail
    // here too, so TearDown has to balance this call.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    std::string reason;
    ASSERT_TRUE(winrds::Install(winrds::Build::kWhole, &reason)) << reason;
    sim = winrds::Sim::Load(&reason);
    ASSERT_TRUE(sim) << reason;
    sim->Reset();
    CComObject<CCoMCimcoreDriver>* object = nullptr;
    ASSERT_EQ(CComObject<CCoMCimcoreDriver>::CreateInstance(&object), S_OK);
    // CreateInstance returns the object with a reference count of zero. This QueryInterface takes
    // the first reference, which makes the fixture's pointer the client's only hold on the driver;
    // the test that releases the driver depends on that.
    object->QueryInterface(IID_ILocaliserDriverControl, reinterpret_cast<void**>(&driver));
    ASSERT_TRUE(driver);
    MCimcoreConnectionSettings settings;
    settings.WinRdsCommandSet = 7;
    MString text;
    ASSERT_TRUE(settings.WriteXML(text, MCimcoreConnectionSettings::kGroup));
    CComBSTR document;
    // AllocSysString returns a new BSTR and Attach takes ownership of it without copying, so the
    // CComBSTR frees it.
    document.Attach(text.AllocSysString());
    ASSERT_EQ(driver->Connect(document), S_OK);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp and after the test that has released the driver
    // itself, hence the null check. The result is ignored because a test may have disconnected
    // already.
    if (driver) driver->Disconnect();
    driver.Release();
    // The library is closed only once the driver is released, and COM goes last, after the
    // interface pointer the fixture held.
    Cimcore::WinRds::CloseWinRds();
    sim.reset();
    CoUninitialize();
  }

  // The locals give up their references on return, so the caller's pointer is the only one on the
  // test's side. Releasing it is how a test lets a handle go.
  CComPtr<ICimcoreCalibrationHandle> Handle() {
    CComPtr<IUnknown> made;
    EXPECT_EQ(driver->CreateCalibrationHandle(&made), S_OK);
    CComQIPtr<ICimcoreCalibrationHandle> handle(made);
    EXPECT_TRUE(handle);
    return CComPtr<ICimcoreCalibrationHandle>(handle.p);
  }
  LocaliserState State() {
    // Starts as Error so that a call that leaves the state unwritten cannot pass for Idle or Busy.
    LocaliserState state = LocaliserState_Error;
    EXPECT_EQ(driver->GetState(&state), S_OK);
    return state;
  }
  // Asks the handle alone and never touches the driver member, so it still works after the driver
  // has been released.
  static bool Valid(ICimcoreCalibrationHandle* handle) {
    CComQIPtr<ILocaliserCalibrationHandle> common(handle);
    LONG valid = -1;
    EXPECT_EQ(common->IsValid(&valid), S_OK);
    return valid != 0;
  }
  static bool Active(ICimcoreCalibrationHandle* handle) {
    CComQIPtr<ILocaliserCalibrationHandle> common(handle);
    LONG active = -1;
    EXPECT_EQ(common->IsActive(&active), S_OK);
    return active != 0;
  }

  // Members are destroyed in reverse order, so the driver would go before the simulator, as in
  // TearDown.
  std::unique_ptr<winrds::Sim> sim;
  CComPtr<ILocaliserDriverControl> driver;
};

TEST_F(CimcoreHandle, AcquiringBlocksTheDriverForThatHandleOnly) {
  CComPtr<ICimcoreCalibrationHandle> first = Handle(), second = Handle();
  ASSERT_EQ(first->AcquireHandle(), S_OK);
  EXPECT_EQ(State(), LocaliserState_Busy);
  EXPECT_TRUE(Active(first));
  EXPECT_FALSE(Active(second));
  EXPECT_EQ(second->AcquireHandle(), E_FAIL) << "the driver is blocked already";
  // Releasing a handle that holds nothing succeeds but has no effect: the state stays Busy until
  // the first handle releases.
  EXPECT_EQ(second->ReleaseHandle(), S_OK);
  EXPECT_EQ(State(), LocaliserState_Busy) << "not the handle that acquired it";
  EXPECT_EQ(first->ReleaseHandle(), S_OK);
  EXPECT_EQ(State(), LocaliserState_Idle);
  EXPECT_FALSE(Active(first));
}

TEST_F(CimcoreHandle, AHandleThatGoesWithoutReleaseHandleReleasesTheDriver) {
  CComPtr<ICimcoreCalibrationHandle> handle = Handle();
  ASSERT_EQ(handle->AcquireHandle(), S_OK);
  ASSERT_EQ(State(), LocaliserState_Busy);
  handle.Release();
  EXPECT_EQ(State(), LocaliserState_Idle);
  CComPtr<ICimcoreCalibrationHandle> next = Handle();
  EXPECT_EQ(next->AcquireHandle(), S_OK) << "a new handle acquires the driver";
  EXPECT_EQ(next->ReleaseHandle(), S_OK);
}

TEST_F(CimcoreHandle, TheDriverGoesWithItsClientAndLeavesItsHandlesInvalid) {
  CComPtr<ICimcoreCalibrationHandle> handle = Handle();
  ASSERT_EQ(handle->AcquireHandle(), S_OK);
  ASSERT_TRUE(Valid(handle));
  // There is no Disconnect first, and the handle is still acquired. Were the handle to own the
  // driver, the driver would survive this line and the checks below would fail.
  driver.Release();  // the client lets the driver go: no cycle keeps it
  EXPECT_FALSE(Valid(handle));
  ProbeInfo info{};
  EXPECT_EQ(handle->GetProbeInfo(&info), E_FAIL) << "HandleInvalid";
  EXPECT_EQ(handle->ReleaseHandle(), S_OK);
  EXPECT_EQ(sim->Connected(), 0) << "the arm was disconnected as the driver went";
}

TEST_F(CimcoreHandle, DisconnectedDetachesTheHandles) {
  CComPtr<ICimcoreCalibrationHandle> handle = Handle();
  ASSERT_TRUE(Valid(handle));
  ASSERT_EQ(driver->Disconnect(), S_OK);
  // Polled, since the handle may be detached only after Disconnect has returned.
  EXPECT_TRUE(Within([&] { return !Valid(handle); }));
  EXPECT_EQ(handle->AcquireHandle(), E_FAIL);
}

TEST_F(CimcoreHandle, TheProbeOperationsReachTheLibrary) {
  CComPtr<ICimcoreCalibrationHandle> handle = Handle();
  ASSERT_EQ(handle->AcquireHandle(), S_OK);
  // The stand-in's probe 1 is a 6 mm ball, mounted; the driver autodetects by default.
  ProbeInfo info{};
  ASSERT_EQ(handle->GetProbeInfo(&info), S_OK);
  // The name is a fixed-size array, so strnlen bounds the read should no terminator be found in
  // it.
  EXPECT_EQ(std::string(info.name, strnlen(info.name, sizeof info.name)), "Ball 6mm");
  EXPECT_EQ(info.probeDiameter, 6.0);
  VARIANT_BOOL autodetect = VARIANT_FALSE;
  ASSERT_EQ(handle->GetProbeAutodetection(&autodetect), S_OK);
  EXPECT_EQ(autodetect, VARIANT_TRUE);
  EXPECT_EQ(sim->Autodetect(), 1);

  ASSERT_EQ(handle->SetProbeAutodetection(VARIANT_FALSE), S_OK);
  EXPECT_EQ(sim->Autodetect(), 0);
  ASSERT_EQ(handle->SetActiveProbeNumber(0), S_OK);
  EXPECT_EQ(sim->ProbeNumber(), 0);
  LONG number = -1;
  ASSERT_EQ(handle->GetActiveProbeNumber(&number), S_OK);
  EXPECT_EQ(number, 0);
  ASSERT_EQ(handle->GetProbeInfo(&info), S_OK);
  EXPECT_EQ(std::string(info.name, strnlen(info.name, sizeof info.name)), "None");

  ASSERT_EQ(handle->CalibrateActiveProbe(0x1234), S_OK);
  // The two dialogs get different window values, so the second check cannot be met by the first
  // one's parent.
  EXPECT_EQ(sim->DialogParent("RDS_PointProbeCalibration"), 0x1234u) << "owned by the window";
  ASSERT_EQ(handle->SpecialFunctions(0x4321), S_OK);
  EXPECT_EQ(sim->DialogParent("RDS_SpecialFunctionsDialog"), 0x4321u);
  EXPECT_EQ(State(), LocaliserState_Busy);
  EXPECT_EQ(handle->ReleaseHandle(), S_OK);
}

TEST_F(CimcoreHandle, AFailingDialogUnblocksTheDriverOnlyForTheHandleThatAcquiredIt) {
  CComPtr<ICimcoreCalibrationHandle> holder = Handle(), other = Handle();
  ASSERT_EQ(holder->AcquireHandle(), S_OK);
  sim->Fail("RDS_PointProbeCalibration", -1, "The probe could not be calibrated.");
  // This handle never acquired the driver, and its failure must not undo the holder's block. The
  // injected failure stays set for the holder's call below.
  EXPECT_EQ(other->CalibrateActiveProbe(0x10), E_FAIL);
  EXPECT_EQ(State(), LocaliserState_Busy) << "another handle's failure leaves the block";
  EXPECT_TRUE(Active(holder));
  EXPECT_EQ(holder->CalibrateActiveProbe(0x10), E_FAIL);
  EXPECT_EQ(State(), LocaliserState_Idle) << "the holder's failure unblocks the driver";
  EXPECT_FALSE(Active(holder));
}

// The handle's detach on Disconnected does not wait for the handle: a dialog the user leaves
// open through it holds the handle, and the driver still disconnects and invalidates it.
TEST_F(CimcoreHandle, DisconnectedDetachesAHandleWhoseDialogIsOpen) {
  CComPtr<ICimcoreCalibrationHandle> handle = Handle();
  // Set before the thread starts, so that the dialog stays open until HoldDialogs(0).
  sim->HoldDialogs(1);
  std::atomic<HRESULT> dialog{E_FAIL};
  std::thread user([&] { dialog = handle->SpecialFunctions(0x55); });
  ASSERT_TRUE(Within([&] { return sim->OpenDialogs() == 1; }));
  std::atomic<bool> disconnected{false};
  // Disconnect runs on its own thread so that one waiting for the dialog shows as done == false
  // instead of hanging the test.
  std::thread disconnecting([&] {
    EXPECT_EQ(driver->Disconnect(), S_OK);
    disconnected = true;
  });
  // Both results are taken while the dialog is still held open, but checked only after it is let
  // go and the threads are joined.
  const bool done = Within([&] { return disconnected.load(); });
  const bool invalid = Within([&] { return !Valid(handle); });
  sim->HoldDialogs(0);
  disconnecting.join();
  user.join();
  EXPECT_TRUE(done) << "the Disconnect went through while the dialog was open";
  EXPECT_TRUE(invalid) << "and detached the handle";
  EXPECT_EQ(dialog.load(), S_OK) << "the dialog closed as the user left it";
  EXPECT_EQ(sim->OpenDialogs(), 0);
}

}  // namespace
