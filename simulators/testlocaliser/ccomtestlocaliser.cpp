/*
 * Gives a COM client control over a test localiser driver: it scripts what the driver's hooks do,
 * feeds in cycles and positions, and provokes errors, state changes and a lost connection. The
 * scripting methods check the link first, then their arguments where these need it, and hand the
 * work to the object behind GetDriver(), turning its answer into an HRESULT. Calibration handles
 * are separate small objects that hold a reference to the driver and read its state through it
 * until they are unbound.
 */
#include "simulators/testlocaliser/ccomtestlocaliser.h"

#include <vector>

#include "framework/driverfw/mdevicedriverstatushelper.h"
#include "platform/com/objectmap.h"
#include "platform/com/registrar.h"

namespace {

const platform::ClassRegistration kRegistration{&CLSID_TestLocaliser,
                                                kTestLocaliserProgId,
                                                kTestLocaliserIndependentProgId,
                                                u"Quorin test localiser driver",
                                                u"free",
                                                nullptr,
                                                nullptr,
                                                true};

// The status errors' texts of the module's string table.
const bool g_messagesRegistered =
    (MDeviceDriverStatusHelper::RegisterErrorMessages(10016, 10017, 10018), true);

// The calibration handle of the test localiser: valid, active while the driver is held Busy.
class CCoMTestLocaliserHandle : public CComObjectRootEx<CComMultiThreadModel>,
                                public ILocaliserCalibrationHandle {
 public:
  BEGIN_COM_MAP(CCoMTestLocaliserHandle)
    COM_INTERFACE_ENTRY(ILocaliserCalibrationHandle)
  END_COM_MAP()

  HRESULT IsValid(LONG* valid) override {
    if (!valid) return E_POINTER;
    *valid = 1;
    return S_OK;
  }
  HRESULT IsActive(LONG* active) override {
    if (!active) return E_POINTER;
    // Preset so that a failed or impossible query reads as not Busy. An unbound handle therefore
    // reports inactive with S_OK, whereas GetDriverState passes the failure on to its caller.
    LocaliserState state = LocaliserState_Disconnected;
    const HRESULT hr = driver ? driver->GetState(&state) : E_UNEXPECTED;
    *active = SUCCEEDED(hr) && state == LocaliserState_Busy ? 1 : 0;
    return S_OK;
  }
  HRESULT GetDriverState(LocaliserState* state) override {
    if (!state) return E_POINTER;
    return driver ? driver->GetState(state) : E_UNEXPECTED;
  }

  // A counted reference, set when the handle is created and released on unbinding. A client may
  // keep the handle longer than that, so the methods have to cope with null here.
  CComPtr<ILocaliserDriverControl> driver;
};

}  // namespace

HRESULT CCoMTestLocaliser::UpdateRegistry(BOOL bRegister) {
  return platform::UpdateClassRegistration(platform::ThisModule(), kRegistration, bRegister);
}

void CCoMTestLocaliser::CreateCalibrationHandleObject(CComPtr<IUnknown>& handle) {
  // CreateInstance returns an object with a reference count of zero. The assignment to handle at
  // the end takes the first reference; a temporary smart pointer on the object before that would
  // destroy it when it let go.
  CComObject<CCoMTestLocaliserHandle>* made = nullptr;
  if (FAILED(CComObject<CCoMTestLocaliserHandle>::CreateInstance(&made))) {
    ThrowError(kClassName, _T("CreateCalibrationHandle"), _T("CreateInstance"));
  }
  made->driver = static_cast<ILocaliserDriverControl*>(this);
  handle = made->GetUnknown();
}

void CCoMTestLocaliser::UnbindCalibrationHandle(IUnknown* handle) {
  // A null handle, or an object without this interface, leaves bound empty and nothing happens.
  // The downcast below relies on the handle being one made by CreateCalibrationHandleObject in
  // this process, since the interface alone does not prove the class.
  CComQIPtr<ILocaliserCalibrationHandle> bound(handle);
  if (bound) static_cast<CCoMTestLocaliserHandle*>(bound.p)->driver.Release();
}

HRESULT CCoMTestLocaliser::SetBehaviour(TestLocaliserHook hook, TestLocaliserBehaviour behaviour,
                                        ULONG milliseconds) {
  LOCALISER_LINK_CHECK();
  // The range test relies on Connect and Disable being the lowest and highest hooks, and Succeed
  // and Delay the lowest and highest behaviours. A new enumerator outside these ends would be
  // refused until the bounds are moved.
  if (hook < TestLocaliserHook_Connect || hook > TestLocaliserHook_Disable ||
      behaviour < TestLocaliserBehaviour_Succeed || behaviour > TestLocaliserBehaviour_Delay) {
    return E_INVALIDARG;
  }
  GetDriver().SetBehaviour(hook, behaviour, milliseconds);
  return S_OK;
}

HRESULT CCoMTestLocaliser::ReleaseBlocked() {
  LOCALISER_LINK_CHECK();
  GetDriver().ReleaseBlocked();
  return S_OK;
}

HRESULT CCoMTestLocaliser::WaitUntilBlocked(ULONG milliseconds) {
  LOCALISER_LINK_CHECK();
  // S_FALSE tells that the wait ended without a block. It is a success code, so callers have to
  // compare with S_OK; SUCCEEDED would accept both outcomes.
  return GetDriver().WaitUntilBlocked(milliseconds) ? S_OK : S_FALSE;
}

HRESULT CCoMTestLocaliser::SetTriggerProperties(DOUBLE minimum, DOUBLE maximum,
                                                ULONG maximumReconstructedPositions) {
  LOCALISER_LINK_CHECK();
  GetDriver().SetTriggerProperties(
      MTriggerProperties{minimum, maximum, maximumReconstructedPositions});
  return S_OK;
}

HRESULT CCoMTestLocaliser::SignalStartAdding() {
  LOCALISER_LINK_CHECK();
  return GetDriver().SignalStartAdding() ? S_OK : LOCALISER_E_PRECONDITION;
}

HRESULT CCoMTestLocaliser::AddCycles(ULONG count, const LocaliserCycle* cycles) {
  LOCALISER_LINK_CHECK();
  // A null array is accepted when count is zero and gives an empty vector. With a count of 3,
  // cycles[0] to cycles[2] are copied, so the driver is handed a vector and not the caller's
  // array.
  if (count && !cycles) return E_POINTER;
  std::vector<LocaliserCycle> copied(cycles, cycles + count);
  return GetDriver().AddCycles(copied) ? S_OK : LOCALISER_E_PRECONDITION;
}

HRESULT CCoMTestLocaliser::SignalFinishAdding() {
  LOCALISER_LINK_CHECK();
  return GetDriver().SignalFinishAdding() ? S_OK : LOCALISER_E_PRECONDITION;
}

HRESULT CCoMTestLocaliser::SetCurrentPosition(const Item6D* toolPose, const Item1D* toolTipRadius,
                                              const Item6D* mountPose, const Item1D* items) {
  LOCALISER_LINK_CHECK();
  // These three are dereferenced below and must be present; items is passed on as a pointer and
  // may be null as far as this check goes.
  if (!toolPose || !toolTipRadius || !mountPose) return E_POINTER;
  GetDriver().SetCurrentPosition(*toolPose, *toolTipRadius, *mountPose, items);
  return S_OK;
}

HRESULT CCoMTestLocaliser::FireButtonEvent(BYTE button, ButtonEvent event) {
  LOCALISER_LINK_CHECK();
  GetDriver().FireButtonEvent(button, event);
  return S_OK;
}

HRESULT CCoMTestLocaliser::PostStatusMessage(BSTR text) {
  LOCALISER_LINK_CHECK();
  GetDriver().PostStatusMessage(MString::FromBSTR(text));
  return S_OK;
}

HRESULT CCoMTestLocaliser::RaiseError(BSTR errorName, BOOL spontaneous) {
  LOCALISER_LINK_CHECK();
  // Any non-zero BOOL counts as true, so -1 works as well as 1.
  GetDriver().RaiseError(MString::FromBSTR(errorName), spontaneous != FALSE);
  return S_OK;
}

HRESULT CCoMTestLocaliser::ChangeState(LocaliserState state) {
  LOCALISER_LINK_CHECK();
  // Indexed by the LocaliserState value, so the order here has to follow that enumeration, from
  // Disconnected at 0 to Error at 5. A state added to one has to be added at the same place in the
  // other.
  static const DeviceDriverState kStates[] = {
      DeviceDriverState::Disconnected, DeviceDriverState::Idle,        DeviceDriverState::Busy,
      DeviceDriverState::Ready,        DeviceDriverState::Interrupted, DeviceDriverState::Error};
  // Must stay ahead of the table access, because a client can send any number as the state.
  if (state < LocaliserState_Disconnected || state > LocaliserState_Error) return E_INVALIDARG;
  return Status(GetDriver().MoveTo(kStates[state]));
}

HRESULT CCoMTestLocaliser::Block() {
  LOCALISER_LINK_CHECK();
  return Status(GetDriver().Block());
}

HRESULT CCoMTestLocaliser::Unblock() {
  LOCALISER_LINK_CHECK();
  return Status(GetDriver().Unblock());
}

HRESULT CCoMTestLocaliser::LoseConnection(BOOL serverGone) {
  LOCALISER_LINK_CHECK();
  // The driver learns of the loss before the link is taken down; serverGone only selects the way
  // in which the link ends.
  GetDriver().LoseConnection();
  if (serverGone) {
    GetLink().ServerGone();
  } else {
    GetLink().Disconnect();
  }
  return S_OK;
}

HRESULT CCoMTestLocaliser::WaitUntilDelivered(ULONG milliseconds) {
  LOCALISER_LINK_CHECK();
  return GetDriver().WaitUntilDelivered(milliseconds) ? S_OK : S_FALSE;
}

HRESULT CCoMTestLocaliser::GetLog(BSTR* log) {
  LOCALISER_LINK_CHECK();
  if (!log) return E_POINTER;
  // An empty log is returned as an allocated empty string, not as null, which leaves null to mean
  // that the allocation failed. The caller owns the string and frees it.
  const MString text = GetDriver().GetLog();
  *log = text.IsEmpty() ? SysAllocString(u"") : text.AllocSysString();
  return *log ? S_OK : E_OUTOFMEMORY;
}

// Enters the class in ATL's object map, from which the module creates objects by CLSID.
OBJECT_ENTRY_AUTO(CLSID_TestLocaliser, CCoMTestLocaliser)
QUORIN_DLL_EXPORTS(LocalServer)

// The module, for the server program's command line.
QUORIN_DLL_EXPORT CAtlModule* QuorinTestLocaliserModule() { return &platform::ThisModule(); }

// The server program's filter of unhandled exceptions.
QUORIN_DLL_EXPORT LONG QuorinTestLocaliserCrashFilter(EXCEPTION_POINTERS* exception) {
  return ServerCrashFilter<CCoMTestLocaliser>(exception);
}
