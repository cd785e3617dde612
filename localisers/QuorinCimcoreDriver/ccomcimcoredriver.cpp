/*
 * Carries COM calls to the MCimcoreDriver behind GetDriver() from two directions: clients call the
 * driver object directly, and calibration handles forward to the same object through their link.
 * The calibration methods keep their argument checks inside the lambda they give to Calibration,
 * so a bad argument and a failure of the driver are reported in the same way. Initialise runs
 * under Guarded instead and answers with LOCALISER_ codes. Dialogs from both directions meet in
 * RunDialog, where the id of the calling handle decides whether a failure gives the driver back.
 */
#include "localisers/QuorinCimcoreDriver/ccomcimcoredriver.h"

#include <cstdint>

#include "framework/core/mdiagnosticsatl.h"
#include "framework/core/tracing.h"
#include "framework/driverfw/mdrivercomerror.h"
#include "localisers/QuorinCimcoreDriver/cimcoreerrors.h"
#include "platform/com/comobject.h"
#include "platform/com/registrar.h"
#include "platform/guid/guid.h"

FLOW_CLASS(CCoMCimcoreDriver);
FLOW_CLASS(CCoMCimcoreCalibrationHandle);

const TCHAR* const CCoMCimcoreDriver::kFlowClass = kFlowClass_CCoMCimcoreDriver;
const TCHAR* const CCoMCimcoreCalibrationHandle::kFlowClass =
    kFlowClass_CCoMCimcoreCalibrationHandle;

namespace {

// The class names put into errors raised here. An error is named by class, method and cause, the
// same three strings that key the message table in cimcoreerrors.cpp.
constexpr const TCHAR* kDriverCom = CCoMCimcoreDriver::kClassName;
constexpr const TCHAR* kHandleCom = CCoMCimcoreCalibrationHandle::kClassName;

// The server's AppID, which its class key names.
constexpr GUID kCimcoreAppId = {
    0x5D0B7A93, 0x2C4E, 0x4B18, {0x9E, 0x6A, 0x71, 0xC3, 0x0F, 0x58, 0xD2, 0x4B}};

// The values are positional, so their order must follow the members of
// platform::ClassRegistration. The AppID is the same constant that CimcoreAppIdScript writes,
// which keeps the class key and the AppID entry in step.
const platform::ClassRegistration kCimcoreRegistration{&CLSID_CCoMCimcoreDriver,
                                                       kCimcoreDriverProgId,
                                                       kCimcoreDriverIndependentProgId,
                                                       u"Arvo II - Romer-Cimcore Localiser",
                                                       u"free",
                                                       &kCimcoreAppId,
                                                       &LIBID_QuorinCimcoreDriver,
                                                       true};

// The executable's AppID: its name, and the executable's key naming it.
platform::RegistryScript CimcoreAppIdScript() {
  // One string serves both as the name of the id key and as the AppID value under the executable's
  // key. COM gets from the executable's name to its AppID through that value, so the two must be
  // identical.
  const std::u16string id = platform::GuidToString<char16_t>(kCimcoreAppId);
  platform::ScriptKey idKey{
      id, platform::ScriptKeyMode::Normal, {{u"", REG_SZ, u"QuorinCimcoreDriver", 0}}, {}};
  platform::ScriptKey exeKey{u"QuorinCimcoreDriver.EXE", platform::ScriptKeyMode::Normal,
                             {{u"AppID", REG_SZ, id, 0}}, {}};
  // The AppID key is shared with other COM servers, so it is NoRemove: unregistering takes away
  // the two keys below it and leaves the parent.
  platform::ScriptKey appIds{u"AppID", platform::ScriptKeyMode::NoRemove, {}, {idKey, exeKey}};
  return platform::RegistryScript{HKEY_CLASSES_ROOT, {appIds}};
}

// The handle's window number as the window handle it stands for (sign-extended).
HWND WindowOf(LONG window) {
  // Going through the signed intptr_t matters in a 64-bit process: -65536 (0xFFFF0000) becomes
  // 0xFFFFFFFFFFFF0000, where an unsigned step would leave the upper half zero and give another
  // handle value.
  return reinterpret_cast<HWND>(static_cast<intptr_t>(window));
}

}  // namespace

// --- CCoMCimcoreDriver ---

HRESULT CCoMCimcoreDriver::UpdateRegistry(BOOL bRegister) {
  // Both parts run even when the first fails, so one bad key does not keep the other entries from
  // being written or removed.
  const HRESULT hr =
      platform::UpdateClassRegistration(platform::ThisModule(), kCimcoreRegistration, bRegister);
  // The flag selects the 64-bit view of the registry, whatever the bitness of this process.
  const HRESULT app =
      platform::ApplyRegistryScript(CimcoreAppIdScript(), {}, bRegister, KEY_WOW64_64KEY);
  // The first failure wins: if both parts fail, the caller sees only that of the class
  // registration.
  return FAILED(hr) ? hr : app;
}

HRESULT CCoMCimcoreDriver::FinalConstruct() {
  FLOW_METHOD(CCoMCimcoreDriver, "FinalConstruct");
  // Done before the base class constructs, so the messages are in place for whatever fails from
  // there on. Later driver objects in the process pass through without registering again.
  RegisterCimcoreErrors();
  return CCoMCalibrationLocaliserDriver::FinalConstruct();
}

HRESULT CCoMCimcoreDriver::Initialise(BSTR measurementSettings,
                                      ILocaliserTriggerProperties* triggerProperties,
                                      ILocaliserTriggerParameters* triggerParameters) {
  return Guarded([&]() -> HRESULT {
    LOCALISER_LINK_CHECK();
    FLOW_METHOD(CCoMCimcoreDriver, "ExecuteInitialise");
    // Checked before the driver is touched, so a null argument leaves its state as it was.
    if (!measurementSettings || !triggerProperties || !triggerParameters) {
      return LOCALISER_E_INVALIDARG;
    }
    CComPtr<IUnknown> consumer;
    double frequency = 0.0;
    try {
      // Fills both consumer and frequency. A failure here counts as a bad argument of the client,
      // and since the driver has not started yet, there is nothing to undo.
      localiser_driver_detail::ReadTriggerParameters(kDriverCom, triggerParameters, consumer,
                                                     frequency);
    } catch (const MException& error) {
      localiser_driver_detail::LogFailure(error);
      return LOCALISER_E_INVALIDARG;
    }
    MTriggerProperties record;
    const int status = GetDriver().Initialise(MString::FromBSTR(measurementSettings), frequency,
                                              record, consumer);
    // On any status but success the trigger properties stay unwritten; record is copied to the
    // client only once the driver has initialised.
    if (status != DeviceDriverStatus_Success) return Status(status);
    try {
      localiser_driver_detail::WriteTriggerProperties(kDriverCom, triggerProperties, record);
    } catch (const MException& error) {
      // The driver is Ready and measuring: it is disabled again, and the client hears of the
      // failure as of any other (OnError, then Error).
      GetDriver().Disable();
      // Reporting can itself throw. Catching that here keeps the result at LOCALISER_E_FAILED
      // instead of letting a second exception replace the first failure.
      try {
        GetDriver().OnBenignAsynchronousError(error);
      } catch (const MException&) {  // the processor has stopped: logged there
        localiser_driver_detail::LogFailure(error);
      }
      return LOCALISER_E_FAILED;
    }
    return S_OK;
  });
}

// The qualified name is needed: an unqualified call would find this override again and recurse
// without end.
HRESULT CCoMCimcoreDriver::GetProperties(BSTR* descriptionXml) {
  return CCoMLocaliserDriver::GetProperties(descriptionXml);
}

// Call it inside the lambda given to Calibration, as the methods below do, because it throws on a
// null handle.
ULONGLONG CCoMCimcoreDriver::HandleId(ICimcoreCalibrationHandle* handle, const TCHAR* method) {
  if (!handle) ThrowError(kDriverCom, method, _T("NullPointer"));
  // Asks the object itself rather than casting, since a client may pass its own implementation of
  // the handle interface. An object that does not answer to ICimcoreHandleIdentity yields 0, the
  // id that RunDialog also takes for a caller that is no handle.
  CComQIPtr<ICimcoreHandleIdentity> identity(handle);
  return identity ? identity->GetHandleId() : 0;
}

HRESULT CCoMCimcoreDriver::AcquireHandle(ICimcoreCalibrationHandle* handle) {
  FLOW_METHOD(CCoMCimcoreDriver, "ExecuteAcquireHandle");
  return Calibration(_T("ExecuteAcquireHandle"), [&] {
    ExecuteAcquireHandle(HandleId(handle, _T("ExecuteAcquireHandle")));
  });
}

HRESULT CCoMCimcoreDriver::ReleaseHandle(ICimcoreCalibrationHandle* handle) {
  FLOW_METHOD(CCoMCimcoreDriver, "ExecuteReleaseHandle");
  return Calibration(_T("ExecuteReleaseHandle"), [&] {
    ExecuteReleaseHandle(HandleId(handle, _T("ExecuteReleaseHandle")));
  });
}

HRESULT CCoMCimcoreDriver::IsActive(ICimcoreCalibrationHandle* handle, VARIANT_BOOL* active) {
  FLOW_METHOD(CCoMCimcoreDriver, "ExecuteIsActive");
  return Calibration(_T("ExecuteIsActive"), [&] {
    // The output pointer is tested before the handle, so with both null the error is about active.
    // On a failure *active is not written.
    if (!active) ThrowError(kDriverCom, _T("ExecuteIsActive"), _T("NullPointer"));
    const ULONGLONG id = HandleId(handle, _T("ExecuteIsActive"));
    *active = Holds(id) ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

HRESULT CCoMCimcoreDriver::GetProbeInfo(ProbeInfo* info) {
  FLOW_METHOD(CCoMCimcoreDriver, "ExecuteGetProbeInfo");
  return Calibration(_T("ExecuteGetProbeInfo"), [&] {
    if (!info) ThrowError(kDriverCom, _T("ExecuteGetProbeInfo"), _T("NullPointer"));
    GetDriver().GetProbeInfo(*info);
  });
}

// Only VARIANT_TRUE (-1) switches autodetection on; another nonzero value, such as 1, counts as
// off.
HRESULT CCoMCimcoreDriver::SetProbeAutodetection(VARIANT_BOOL enable) {
  FLOW_METHOD(CCoMCimcoreDriver, "ExecuteSetProbeAutodetection");
  return Calibration(_T("ExecuteSetProbeAutodetection"),
                     [&] { GetDriver().SetProbeAutodetection(enable == VARIANT_TRUE); });
}

HRESULT CCoMCimcoreDriver::GetProbeAutodetection(VARIANT_BOOL* enabled) {
  FLOW_METHOD(CCoMCimcoreDriver, "ExecuteGetProbeAutodetection");
  return Calibration(_T("ExecuteGetProbeAutodetection"), [&] {
    if (!enabled) ThrowError(kDriverCom, _T("ExecuteGetProbeAutodetection"), _T("NullPointer"));
    *enabled = GetDriver().GetProbeAutodetection() ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

HRESULT CCoMCimcoreDriver::SetActiveProbeNumber(LONG probeNumber) {
  FLOW_METHOD(CCoMCimcoreDriver, "ExecuteSetActiveProbeNumber");
  return Calibration(_T("ExecuteSetActiveProbeNumber"),
                     [&] { GetDriver().SetManualProbeNumber(probeNumber); });
}

HRESULT CCoMCimcoreDriver::GetActiveProbeNumber(LONG* probeNumber) {
  FLOW_METHOD(CCoMCimcoreDriver, "ExecuteGetActiveProbeNumber");
  return Calibration(_T("ExecuteGetActiveProbeNumber"), [&] {
    if (!probeNumber) ThrowError(kDriverCom, _T("ExecuteGetActiveProbeNumber"), _T("NullPointer"));
    *probeNumber = GetDriver().GetActiveProbeNumber();
  });
}

// This and the next two methods serve clients that call the driver directly, so they pass 0 as the
// handle id. A handle must call RunDialog with its own id instead.
HRESULT CCoMCimcoreDriver::CalibrateActiveProbe(HWND parent) {
  return RunDialog(Dialog::kCalibrateActiveProbe, parent, 0);
}

HRESULT CCoMCimcoreDriver::EditProfileSettings(HWND parent) {
  return RunDialog(Dialog::kEditProfileSettings, parent, 0);
}

HRESULT CCoMCimcoreDriver::SpecialFunctions(HWND parent) {
  return RunDialog(Dialog::kSpecialFunctions, parent, 0);
}

// Runs one dialog and, on failure, settles who holds the driver. Say handle 5 has acquired it: if
// its dialog throws, ClearHolder(5) succeeds and the driver is unblocked; if the dialog of handle
// 6 throws, ClearHolder(6) is false and handle 5 keeps the driver. A dialog that succeeds changes
// nothing about the holder.
HRESULT CCoMCimcoreDriver::RunDialog(Dialog dialog, HWND parent, ULONGLONG handle) {
  FLOW_METHOD(CCoMCimcoreDriver, "ExecuteDialog");
  // The last branch takes every remaining value, so a new Dialog needs a name here as well as a
  // case in the switch; without the case it would do nothing and report success.
  const TCHAR* method = dialog == Dialog::kCalibrateActiveProbe ? _T("ExecuteCalibrateActiveProbe")
                        : dialog == Dialog::kEditProfileSettings
                            ? _T("ExecuteEditProfileSettings")
                            : _T("ExecuteSpecialFunctions");
  return Calibration(method, [&] {
    try {
      switch (dialog) {
        case Dialog::kCalibrateActiveProbe:
          GetDriver().CalibrateActiveProbe(parent);
          break;
        case Dialog::kEditProfileSettings:
          GetDriver().EditProfileSettings(parent);
          break;
        case Dialog::kSpecialFunctions:
          GetDriver().SpecialFunctions(parent);
          break;
      }
    } catch (const MException&) {
      // Only the holder's failed dialog gives the driver back; another handle's leaves it.
      if (ClearHolder(handle)) GetDriver().Unblock();
      // Rethrown so that Calibration still turns the error into the method's result; the catch
      // only adds the release.
      throw;
    }
  });
}

// --- CCoMCimcoreCalibrationHandle ---

HRESULT CCoMCimcoreCalibrationHandle::GetDriverState(LocaliserState*) {
  // Not supported on a handle: the error is built and passed on as COM error information without
  // being thrown, and the state argument is never written.
  FLOW_METHOD(CCoMCimcoreCalibrationHandle, "GetDriverState");
  MException error(MError(kHandleCom, _T("GetDriverState"), _T("NotImplemented")));
  return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_NULL, error,
                                                IID_ILocaliserCalibrationHandle, E_FAIL);
}

HRESULT CCoMCimcoreCalibrationHandle::GetProbeInfo(ProbeInfo* info) {
  FLOW_METHOD(CCoMCimcoreCalibrationHandle, "GetProbeInfo");
  // Tested before Forward, so a null pointer is reported even if the driver is already gone. The
  // other getters leave this test to the driver's method.
  if (!info) return NullPointer(_T("GetProbeInfo"));
  return Forward(_T("GetProbeInfo"), true, [&](CCoMCimcoreDriver* driver) {
    return static_cast<ICimcoreCalibration*>(driver)->GetProbeInfo(info);
  });
}

HRESULT CCoMCimcoreCalibrationHandle::SetProbeAutodetection(VARIANT_BOOL enable) {
  FLOW_METHOD(CCoMCimcoreCalibrationHandle, "SetProbeAutodetection");
  return Forward(_T("SetProbeAutodetection"), true, [&](CCoMCimcoreDriver* driver) {
    return static_cast<ICimcoreCalibration*>(driver)->SetProbeAutodetection(enable);
  });
}

// A null pointer is passed on and refused by the driver's GetProbeAutodetection, so the error
// names the driver class and not the handle.
HRESULT CCoMCimcoreCalibrationHandle::GetProbeAutodetection(VARIANT_BOOL* enabled) {
  FLOW_METHOD(CCoMCimcoreCalibrationHandle, "GetProbeAutodetection");
  return Forward(_T("GetProbeAutodetection"), true, [&](CCoMCimcoreDriver* driver) {
    return static_cast<ICimcoreCalibration*>(driver)->GetProbeAutodetection(enabled);
  });
}

HRESULT CCoMCimcoreCalibrationHandle::SetActiveProbeNumber(LONG probeNumber) {
  FLOW_METHOD(CCoMCimcoreCalibrationHandle, "SetActiveProbeNumber");
  return Forward(_T("SetActiveProbeNumber"), true, [&](CCoMCimcoreDriver* driver) {
    return static_cast<ICimcoreCalibration*>(driver)->SetActiveProbeNumber(probeNumber);
  });
}

HRESULT CCoMCimcoreCalibrationHandle::GetActiveProbeNumber(LONG* probeNumber) {
  FLOW_METHOD(CCoMCimcoreCalibrationHandle, "GetActiveProbeNumber");
  return Forward(_T("GetActiveProbeNumber"), true, [&](CCoMCimcoreDriver* driver) {
    return static_cast<ICimcoreCalibration*>(driver)->GetActiveProbeNumber(probeNumber);
  });
}

// Goes to RunDialog and not to the driver's CalibrateActiveProbe, which would pass id 0: a failed
// dialog of the holder would then leave the driver blocked. The same holds for the two dialogs
// below.
HRESULT CCoMCimcoreCalibrationHandle::CalibrateActiveProbe(LONG parent) {
  FLOW_METHOD(CCoMCimcoreCalibrationHandle, "CalibrateActiveProbe");
  return Forward(_T("CalibrateActiveProbe"), true, [&](CCoMCimcoreDriver* driver) {
    return driver->RunDialog(CCoMCimcoreDriver::Dialog::kCalibrateActiveProbe, WindowOf(parent),
                             GetHandleId());
  });
}

HRESULT CCoMCimcoreCalibrationHandle::EditProfileSettings(LONG parent) {
  FLOW_METHOD(CCoMCimcoreCalibrationHandle, "EditProfileSettings");
  return Forward(_T("EditProfileSettings"), true, [&](CCoMCimcoreDriver* driver) {
    return driver->RunDialog(CCoMCimcoreDriver::Dialog::kEditProfileSettings, WindowOf(parent),
                             GetHandleId());
  });
}

HRESULT CCoMCimcoreCalibrationHandle::SpecialFunctions(LONG parent) {
  FLOW_METHOD(CCoMCimcoreCalibrationHandle, "SpecialFunctions");
  return Forward(_T("SpecialFunctions"), true, [&](CCoMCimcoreDriver* driver) {
    return driver->RunDialog(CCoMCimcoreDriver::Dialog::kSpecialFunctions, WindowOf(parent),
                             GetHandleId());
  });
}
