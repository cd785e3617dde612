/*
 * Carries the COM calls of the optical-CMM driver object over to the framework's driver base and
 * to MOcmmDriver, and turns failures into result codes. Initialise reads the trigger parameters,
 * starts the driver with them and only then fills in the caller's properties, while an MException
 * on the way is passed on as an asynchronous error. The calibration calls exchange a handle object
 * for its numeric token and work on that token alone. Registration writes the class entries and,
 * as a separate script, the executable's AppID.
 */
#include "localisers/QuorinOcmmDriver/ccomocmmdriver.h"

#include "framework/core/mdiagnosticsatl.h"
#include "framework/core/tracing.h"
#include "framework/driverfw/mdrivercomerror.h"
#include "localisers/QuorinOcmmDriver/ocmmerrors.h"
#include "platform/com/comobject.h"
#include "platform/com/registrar.h"
#include "platform/guid/guid.h"

FLOW_CLASS(CCoMOcmmDriver);
FLOW_CLASS(CCoMOcmmCalibrationHandle);

const TCHAR* const CCoMOcmmDriver::kFlowClass = kFlowClass_CCoMOcmmDriver;
const TCHAR* const CCoMOcmmCalibrationHandle::kFlowClass = kFlowClass_CCoMOcmmCalibrationHandle;

namespace {

constexpr const TCHAR* kDriverCom = CCoMOcmmDriver::kClassName;
constexpr const TCHAR* kHandleCom = CCoMOcmmCalibrationHandle::kClassName;

// The server's AppID, which its class key names: the type library's identifier.
constexpr const GUID& kOcmmAppId = LIBID_QuorinOcmmDriver;

// kOcmmAppId is a reference, so the AppID and type library entries hold the address of one and the
// same GUID.
const platform::ClassRegistration kOcmmRegistration{&CLSID_CCoMOcmmDriver,
                                                    kOcmmDriverProgId,
                                                    kOcmmDriverIndependentProgId,
                                                    u"New OCMM Localiser",
                                                    u"free",
                                                    &kOcmmAppId,
                                                    &LIBID_QuorinOcmmDriver,
                                                    true};

// The executable's AppID: its name, and the executable's key naming it.
platform::RegistryScript OcmmAppIdScript() {
  const std::u16string id = platform::GuidToString<char16_t>(kOcmmAppId);
  platform::ScriptKey idKey{
      id, platform::ScriptKeyMode::Normal, {{u"", REG_SZ, u"QuorinOcmmDriver", 0}}, {}};
  platform::ScriptKey exeKey{u"QuorinOcmmDriver.EXE", platform::ScriptKeyMode::Normal,
                             {{u"AppID", REG_SZ, id, 0}}, {}};
  // NoRemove protects the AppID key, which all registered servers share: unregistering deletes
  // only the two keys below it.
  platform::ScriptKey appIds{u"AppID", platform::ScriptKeyMode::NoRemove, {}, {idKey, exeKey}};
  return platform::RegistryScript{HKEY_CLASSES_ROOT, {appIds}};
}

}  // namespace

// --- CCoMOcmmDriver ---

HRESULT CCoMOcmmDriver::UpdateRegistry(BOOL bRegister) {
  // Both steps run even when the first fails, so unregistering removes as much as it can. The
  // first failure is the one returned.
  const HRESULT hr =
      platform::UpdateClassRegistration(platform::ThisModule(), kOcmmRegistration, bRegister);
  const HRESULT app =
      platform::ApplyRegistryScript(OcmmAppIdScript(), {}, bRegister, KEY_WOW64_64KEY);
  return FAILED(hr) ? hr : app;
}

HRESULT CCoMOcmmDriver::FinalConstruct() {
  FLOW_METHOD(CCoMOcmmDriver, "FinalConstruct");
  // Registered before the base class constructs its part, so the driver's errors are known from
  // then on.
  RegisterOcmmErrors();
  return CCoMCalibrationLocaliserDriver::FinalConstruct();
}

HRESULT CCoMOcmmDriver::Initialise(BSTR measurementSettings,
                                   ILocaliserTriggerProperties* triggerProperties,
                                   ILocaliserTriggerParameters* triggerParameters) {
  return Guarded([&]() -> HRESULT {
    LOCALISER_LINK_CHECK();
    FLOW_METHOD(CCoMOcmmDriver, "ExecuteInitialise");
    if (!measurementSettings || !triggerParameters) return LOCALISER_E_INVALIDARG;
    int status = DeviceDriverStatus_Failed;
    // Only MException is handled here; anything else goes on to Guarded.
    try {
      InitialiseSteps(measurementSettings, triggerProperties, triggerParameters, status);
    } catch (const MException& error) {
      try {
        // Reporting can itself throw once the processor has stopped. The log then receives the
        // original error, not the one from reporting.
        GetDriver().OnBenignAsynchronousError(error);
      } catch (const MException&) {  // the processor has stopped: logged there
        localiser_driver_detail::LogFailure(error);
      }
      return LOCALISER_E_FAILED;
    }
    return Status(status);
  });
}

// Raises an MException when a step fails. If writing the properties throws, status already says
// success, but the caller's catch does not look at it and returns LOCALISER_E_FAILED.
void CCoMOcmmDriver::InitialiseSteps(BSTR measurementSettings,
                                     ILocaliserTriggerProperties* triggerProperties,
                                     ILocaliserTriggerParameters* triggerParameters, int& status) {
  CComPtr<IUnknown> consumer;
  double frequency = 0.0;
  localiser_driver_detail::ReadTriggerParameters(kDriverCom, triggerParameters, consumer,
                                                 frequency);
  MTriggerProperties record;
  status = GetDriver().Initialise(MString::FromBSTR(measurementSettings), frequency, record,
                                  consumer);
  // The record is copied out only after a successful start, so on any other status the caller's
  // object stays as it was.
  if (status == DeviceDriverStatus_Success && triggerProperties) {
    localiser_driver_detail::WriteTriggerProperties(kDriverCom, triggerProperties, record);
  }
}

// Both ILocaliserDriverControl and IOcmmCalibration declare this method, and this one override
// answers for both. The qualified call reaches the base's implementation instead of calling
// itself.
HRESULT CCoMOcmmDriver::GetProperties(BSTR* descriptionXml) {
  return CCoMLocaliserDriver::GetProperties(descriptionXml);
}

// Asks the object for IOcmmHandleIdentity, which this driver's own handles expose. A null pointer
// and an object without that interface both give 0.
ULONGLONG CCoMOcmmDriver::HandleId(IOcmmCalibrationHandle* handle) {
  if (!handle) return 0;
  CComQIPtr<IOcmmHandleIdentity> identity(handle);
  return identity ? identity->GetHandleId() : 0;
}

HRESULT CCoMOcmmDriver::AcquireHandle(IOcmmCalibrationHandle* handle) {
  FLOW_METHOD(CCoMOcmmDriver, "ExecuteAcquireHandle");
  // The token is looked up inside the lambda, so a failure there is handled by Calibration like
  // one of the acquisition itself.
  return Calibration(_T("ExecuteAcquireHandle"), [&] {
    ExecuteAcquireHandle(HandleId(handle));
  });
}

HRESULT CCoMOcmmDriver::ReleaseHandle(IOcmmCalibrationHandle* handle) {
  FLOW_METHOD(CCoMOcmmDriver, "ExecuteReleaseHandle");
  return Calibration(_T("ExecuteReleaseHandle"), [&] {
    ExecuteReleaseHandle(HandleId(handle));
  });
}

HRESULT CCoMOcmmDriver::IsActive(IOcmmCalibrationHandle* handle, VARIANT_BOOL* active) {
  FLOW_METHOD(CCoMOcmmDriver, "ExecuteIsActive");
  return Calibration(_T("ExecuteIsActive"), [&] {
    if (!active) ThrowError(kDriverCom, _T("ExecuteIsActive"), _T("NullPointer"));
    *active = VARIANT_FALSE;
    // The result is already VARIANT_FALSE at this point, so the caller finds a defined value even
    // if the lookup throws.
    const ULONGLONG id = HandleId(handle);
    *active = Holds(id) ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

// --- CCoMOcmmCalibrationHandle ---

HRESULT CCoMOcmmCalibrationHandle::GetDriverState(LocaliserState*) {
  FLOW_METHOD(CCoMOcmmCalibrationHandle, "GetDriverState");
  // The driver is not asked: the call ends in E_FAIL with NotImplemented as its error information,
  // and the caller's state is left untouched.
  MException error(MError(kHandleCom, _T("IsValid"), _T("NotImplemented")));
  return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_NULL, error,
                                                IID_ILocaliserCalibrationHandle, E_FAIL);
}
