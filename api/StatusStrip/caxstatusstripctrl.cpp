/*
 * Reduces a measurement cycle to a status code and a joint number, and posts both to a child
 * dialog that displays them. Update takes the status from the pose, reads the attitude entries
 * into a buffer kept between calls, and looks there for the joint with the same status. The dialog
 * exists only once the control's window has been created; before that, updates succeed without
 * showing anything. Resizing the control resizes the dialog with it.
 */
#include "api/StatusStrip/caxstatusstripctrl.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "framework/controls/moduletext.h"
#include "framework/core/mdiagnosticsatl.h"
#include "framework/core/mexception.h"
#include "framework/core/tracing.h"
#include "platform/com/objbase.h"
#include "platform/ui/olectl/registration.h"

FLOW_CLASS(CAXStatusStripCtrl);

namespace {

// Attitudes of up to ten entries fit at the first call; a longer one costs a second call.
constexpr int kFirstAttitudeSize = 10;
constexpr UINT kUserTypeNameId = 1;

}  // namespace

HRESULT CAXStatusStripCtrl::UpdateRegistry(BOOL bRegister) {
  const std::u16string path = platform::ThisModule().ModulePath();
  const CString userTypeName = LoadModuleText(kUserTypeNameId);
  // The structure receives raw pointers into path and userTypeName, so both locals must outlive
  // the registration call.
  const platform::olectl::ControlClass control{
      CLSID_StatusStrip, kStatusStripProgId, userTypeName.GetString(), path.c_str(),
      OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INSIDEOUT |
          OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE,
      1, LIBID_StatusStripLib, 1, 0};
  return bRegister ? platform::olectl::RegisterControlClass(control)
                   : platform::olectl::UnregisterControlClass(control);
}

CAXStatusStripCtrl::CAXStatusStripCtrl() {
  FLOW_METHOD(CAXStatusStripCtrl, "CAXStatusStripCtrl");
  m_attitude.SetSize(kFirstAttitudeSize);
  FLOW_CONSTRUCTED();
}

CAXStatusStripCtrl::~CAXStatusStripCtrl() {
  FLOW_METHOD(CAXStatusStripCtrl, "~CAXStatusStripCtrl");
  FLOW_DESTROYING();
  // The window and its dialog go while this object still handles their messages.
  InPlaceDeactivate();
}

// With a buffer of 10 and a cycle of 12 entries, the first call answers E_INVALIDARG with required
// at 12, the buffer is resized and the second call fills it. The buffer keeps that size for later
// updates.
template <class Cycle>
HRESULT CAXStatusStripCtrl::ReadAttitude(Cycle* cycle, ULONG* length) {
  ULONG required = 0;
  HRESULT hr = cycle->GetAttitude(static_cast<ULONG>(m_attitude.GetSize()), length,
                                  m_attitude.GetData(), &required);
  if (hr != E_INVALIDARG) return hr;
  // A larger count would turn negative in the cast to int below.
  if (required > static_cast<ULONG>(INT32_MAX)) MArrayOutOfMemory();
  m_attitude.SetSize(static_cast<int>(required));
  return cycle->GetAttitude(static_cast<ULONG>(m_attitude.GetSize()), length, m_attitude.GetData(),
                            &required);
}

HRESULT CAXStatusStripCtrl::Update(IUnknown* cycle) {
  if (!cycle) return E_POINTER;
  try {
    CycleItem6D pose{};
    ULONG length = 0;
    // The query gives a null pointer when the interface is not supported. Scanning is tried first,
    // so an object offering both interfaces is read as a scanning cycle.
    CComQIPtr<ICycleScanning> scanning(cycle);
    if (scanning) {
      HRESULT hr = scanning->GetToolPose(&pose);
      if (FAILED(hr)) return hr;
      hr = ReadAttitude(scanning.p, &length);
      if (FAILED(hr)) return hr;
      return UpdateFrom(pose.status, length);
    }
    CComQIPtr<ICycleTactile> tactile(cycle);
    if (!tactile) return E_INVALIDARG;
    HRESULT hr = tactile->GetProbeTipPose(&pose);
    if (FAILED(hr)) return hr;
    hr = ReadAttitude(tactile.p, &length);
    if (FAILED(hr)) return hr;
    return UpdateFrom(pose.status, length);
  } catch (const MException& chain) {
    // The attitude buffer could not grow.
    return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_StatusStrip, chain, DIID__DStatusStrip,
                                                  E_OUTOFMEMORY);
  }
}

// Joint numbers start at 1, leaving 0 to mean that no joint carries the status. If the third entry
// is the first to match, joint is 3. The search stops at the buffer's size even if the cycle
// reports a greater length.
HRESULT CAXStatusStripCtrl::UpdateFrom(ULONG status, ULONG length) {
  ULONG joint = 0;
  const ULONG held = std::min<ULONG>(length, static_cast<ULONG>(m_attitude.GetSize()));
  for (ULONG i = 0; i < held; ++i) {
    if (m_attitude[static_cast<int>(i)].status == status) {
      joint = i + 1;
      break;
    }
  }
  if (m_dialog.m_hWnd) {
    m_dialog.PostMessage(MStatusStripCtrl::kShowStatusMessage, status, static_cast<LPARAM>(joint));
  }
  return S_OK;
}

HRESULT CAXStatusStripCtrl::Clear() {
  if (m_dialog.m_hWnd) m_dialog.PostMessage(MStatusStripCtrl::kClearMessage);
  return S_OK;
}

HRESULT CAXStatusStripCtrl::SetLocale(BSTR localeName) {
  FLOW_METHOD(CAXStatusStripCtrl, "SetLocale");
  if (!localeName) return E_INVALIDARG;
  // Exceptions must not cross the COM boundary, so a failed load becomes a result code.
  try {
    m_localisation.LoadSatelliteResources(localeName);
  } catch (const MException&) {
    FLOW_DISMISSED();
    return E_FAIL;
  }
  return S_OK;
}

// The array comes from the COM task allocator because the caller frees it with CoTaskMemFree. On
// failure the count is zeroed to match the null pointer.
HRESULT CAXStatusStripCtrl::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (!pages->pElems) {
    pages->cElems = 0;
    return E_OUTOFMEMORY;
  }
  pages->cElems = 1;
  pages->pElems[0] = CLSID_StatusStripPropPage;
  return S_OK;
}

// The base class handles creation first, then the dialog is made as a child of the finished
// window. WS_EX_CONTROLPARENT lets Tab navigation reach the controls inside. Returning -1 makes
// the window creation fail.
LRESULT CAXStatusStripCtrl::OnCreate() {
  FLOW_METHOD(CAXStatusStripCtrl, "OnCreate");
  if (COleControl::WindowProc(WM_CREATE, 0, 0) == -1) return -1;
  HWND hwnd = GetSafeHwnd();
  SetWindowLong(hwnd, GWL_EXSTYLE, GetWindowLong(hwnd, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
  return m_dialog.Create(MStatusStripCtrl::IDD, CWnd::FromHandle(hwnd)) ? 0 : -1;
}

LRESULT CAXStatusStripCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) return OnCreate();
  const LRESULT result = COleControl::WindowProc(message, wParam, lParam);
  // A size message can arrive before the dialog exists, hence the handle test. The low word of
  // lParam is the client width and the high word the height.
  if (message == WM_SIZE && m_dialog.m_hWnd) {
    m_dialog.SetWindowPos(nullptr, 0, 0, LOWORD(lParam), HIWORD(lParam),
                          SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER);
  }
  return result;
}
