/*
 * Adapts COM calls to the module the object inherits from: the Zeq_ methods unpack their
 * arguments, call the inherited method and turn the outcome into an HRESULT. Incoming records are
 * checked for null before they are read, and their integer flags count as set when nonzero.
 * Separately, UpdateRegistry adds or removes the component's AppID keys, class registration and
 * type library, with different failure handling in the two directions.
 */
#include "localisers/CoQuorinZeq/ccomquorinzeq.h"

#include <cstddef>

#include "platform/com/registrar.h"
#include "platform/guid/guid.h"
#include "platform/ui/olectl/registration.h"

// The records cross the COM boundary as plain memory, so their layout is pinned here. Reordering
// or resizing a member stops the build instead of making callers and this class read different
// offsets. In ZeqPosInfo the flags start at byte 96 and follow every 4 bytes, ending at 112.
static_assert(sizeof(ZeqPosInfo) == 112 && offsetof(ZeqPosInfo, EndStopState) == 96 &&
              offsetof(ZeqPosInfo, CaptureButton) == 100 && offsetof(ZeqPosInfo, DeleteButton) == 104 &&
              offsetof(ZeqPosInfo, TriggerFlag) == 108);
static_assert(sizeof(ZeqProbeInfo) == 24 && offsetof(ZeqProbeInfo, Diameter) == 8 &&
              offsetof(ZeqProbeInfo, IsElectronic) == 16);
static_assert(sizeof(ZeqResults) == 64 && offsetof(ZeqResults, ErrorMean) == 24 &&
              offsetof(ZeqResults, ConditionNumber) == 40 && offsetof(ZeqResults, Date) == 48 &&
              offsetof(ZeqResults, Method) == 56 && offsetof(ZeqResults, LastError) == 60);

namespace {

// {560AF255-A636-490F-B143-7C2AAAB59B69}
constexpr GUID kZeqAppId = {0x560AF255, 0xA636, 0x490F, {0xB1, 0x43, 0x7C, 0x2A, 0xAA, 0xB5, 0x9B, 0x69}};

const platform::ClassRegistration kZeqRegistration{&CLSID_CoMQuorinZeq, kCoQuorinZeqProgId,
                                                   kCoQuorinZeqIndependentProgId, u"CoMQuorinZeq Class",
                                                   u"Free", &kZeqAppId, &LIBID_CoQuorinZeqLib, true};

// NoRemove keeps the AppID key that other components share when this script is unapplied, while
// the two keys below it are removed.
platform::RegistryScript ZeqAppIdScript() {
  const std::u16string id = platform::GuidToString<char16_t>(kZeqAppId);
  platform::ScriptKey idKey{id, platform::ScriptKeyMode::Normal, {{u"", REG_SZ, u"CoQuorinZeq", 0}}, {}};
  platform::ScriptKey dllKey{u"CoQuorinZeq.DLL", platform::ScriptKeyMode::Normal, {{u"AppID", REG_SZ, id, 0}}, {}};
  platform::ScriptKey appIds{u"AppID", platform::ScriptKeyMode::NoRemove, {}, {idKey, dllKey}};
  return platform::RegistryScript{HKEY_CLASSES_ROOT, {appIds}};
}

}  // namespace

HRESULT CCoMQuorinZeq::UpdateRegistry(BOOL bRegister) {
  CAtlModule& module = platform::ThisModule();
  if (bRegister) {
    // Registration runs in order and stops at the first failure, whose code is returned; steps
    // already done are not undone.
    HRESULT hr = platform::ApplyRegistryScript(ZeqAppIdScript(), {}, TRUE, module.RegistryView());
    if (SUCCEEDED(hr)) hr = platform::UpdateClassRegistration(module, kZeqRegistration, TRUE);
    if (SUCCEEDED(hr)) {
      hr = platform::olectl::RegisterTypeLibrary(LIBID_CoQuorinZeqLib, 1, 0, u"CoQuorinZeqLib",
                                                 module.ModulePath().c_str());
    }
    return hr;
  }
  // Removal tries all three steps whatever fails, then reports the first failure in the order
  // class, type library, AppID.
  HRESULT hr = platform::UpdateClassRegistration(module, kZeqRegistration, FALSE);
  const HRESULT lib = platform::olectl::UnregisterTypeLibrary(LIBID_CoQuorinZeqLib, 1, 0);
  const HRESULT app = platform::ApplyRegistryScript(ZeqAppIdScript(), {}, FALSE, module.RegistryView());
  if (SUCCEEDED(hr)) hr = lib;
  return SUCCEEDED(hr) ? app : hr;
}

HRESULT CCoMQuorinZeq::Zeq_Initialize(BSTR xmlFileName, BSTR localeName) {
  const MString file = MString::FromBSTR(xmlFileName);
  const MString locale = MString::FromBSTR(localeName);
  // A null BSTR is passed on as null, not as an empty string. The two locals must live until
  // Initialize returns because it gets pointers into them.
  return Initialize(xmlFileName ? static_cast<const TCHAR*>(file) : nullptr,
                    localeName ? static_cast<const TCHAR*>(locale) : nullptr)
             ? S_OK
             : E_FAIL;
}

HRESULT CCoMQuorinZeq::Zeq_Terminate() {
  return Terminate() ? S_OK : E_FAIL;
}

HRESULT CCoMQuorinZeq::Zeq_IsInitialized(LONG* initialized) {
  // A null pointer is tolerated here: nothing is written and the call still succeeds.
  if (initialized) *initialized = IsInitialized() ? 1 : 0;
  return S_OK;
}

HRESULT CCoMQuorinZeq::Zeq_SetProbeInfo(const ZeqProbeInfo* info) {
  if (!info) return E_POINTER;
  ZeqProbe probe;
  probe.Name = MString::FromBSTR(info->Name);
  probe.Diameter = info->Diameter;
  probe.IsElectronic = info->IsElectronic != 0;
  SetProbeInfo(probe);
  return S_OK;
}

HRESULT CCoMQuorinZeq::Zeq_OnPosInfo(const ZeqPosInfo* position) {
  if (!position) return E_POINTER;
  OnPosInfo(&position->Frame[0][0], position->EndStopState != 0, position->CaptureButton != 0,
            position->DeleteButton != 0, position->TriggerFlag != 0);
  return S_OK;
}

HRESULT CCoMQuorinZeq::Zeq_DoCalibration(LONG parentHwnd) {
  // Going through ULONG zero-extends the handle on 64-bit: 0x80000010 becomes 0x0000000080000010
  // and not 0xFFFFFFFF80000010.
  DoCalibration(reinterpret_cast<HWND>(static_cast<ULONG_PTR>(static_cast<ULONG>(parentHwnd))));
  return S_OK;
}

HRESULT CCoMQuorinZeq::Zeq_GetResults(ZeqResults* results) {
  if (!results) return E_POINTER;
  *results = *GetResults();
  return S_OK;
}
