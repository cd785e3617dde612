/*
 * Turns calls from a COM client into updates of the child dialog m_dialog. Update asks the object
 * for its cycle interfaces, ShowPoseOf reads the pose that m_show selects, and Show maps the
 * position, stores the result in the dialog and posts it a message; the painting happens later,
 * when that message is handled. The property setters and SetTransformation only change state that
 * later updates read, so they redraw nothing themselves. The dialog's window exists from OnCreate
 * on, and code that may run earlier checks its handle first.
 */
#include "api/CoordReadout/caxdroctrl.h"

#include <string>

#include "api/CoordReadout/drotransformation.h"
#include "framework/controls/moduletext.h"
#include "framework/core/tracing.h"
#include "platform/com/objbase.h"
#include "platform/ui/mfc/afxdlg.h"
#include "platform/ui/olectl/registration.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

FLOW_CLASS(CAXDROCtrl);

namespace {

constexpr UINT kUserTypeNameId = 1;
constexpr UINT kToolboxBitmapId = 1;
constexpr UINT kIconId = 1;
constexpr int kAboutIconItem = 2001;

// The About dialog: the control's icon, its name, a notice and OK.
class CAboutDlg : public CDialog {
 public:
  CAboutDlg(CWnd* parent) : CDialog(CAXDROCtrl::kAboutDialogId, parent) {}

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    ::SendDlgItemMessage(m_hWnd, kAboutIconItem, STM_SETICON,
                       reinterpret_cast<WPARAM>(::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(kIconId))), 0);
    return TRUE;
  }
};

}  // namespace

HRESULT CAXDROCtrl::UpdateRegistry(BOOL bRegister) {
  // The path and the type name are named locals because the class description is built from
  // pointers into them, which must stay valid until the registration call returns.
  const std::u16string path = platform::ThisModule().ModulePath();
  const CString userTypeName = LoadModuleText(kUserTypeNameId);
  const platform::olectl::ControlClass control{
      CLSID_CoordReadout, kCoordReadoutProgId, userTypeName.GetString(), path.c_str(),
      OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INSIDEOUT |
          OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE,
      kToolboxBitmapId, LIBID_CoordReadoutLib, 1, 0};
  return bRegister ? platform::olectl::RegisterControlClass(control)
                   : platform::olectl::UnregisterControlClass(control);
}

CAXDROCtrl::CAXDROCtrl() {
  FLOW_METHOD(CAXDROCtrl, "CAXDROCtrl");
  FLOW_CONSTRUCTED();
}

CAXDROCtrl::~CAXDROCtrl() {
  FLOW_METHOD(CAXDROCtrl, "~CAXDROCtrl");
  FLOW_DESTROYING();
  // The window and its dialog go while this object still handles their messages.
  InPlaceDeactivate();
}

HRESULT CAXDROCtrl::get_DisplayStatusSeverity(VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  *value = m_dialog.m_displayStatusSeverity ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CAXDROCtrl::put_DisplayStatusSeverity(VARIANT_BOOL value) {
  m_dialog.m_displayStatusSeverity = value == VARIANT_TRUE;
  return S_OK;
}

HRESULT CAXDROCtrl::get_DecimalPrecision(LONG* value) {
  if (!value) return E_POINTER;
  *value = m_decimalPrecision;
  return S_OK;
}

HRESULT CAXDROCtrl::put_DecimalPrecision(LONG value) {
  m_decimalPrecision = value;
  return S_OK;
}

HRESULT CAXDROCtrl::get_Show(LONG* value) {
  if (!value) return E_POINTER;
  *value = m_show;
  return S_OK;
}

// Takes any number; one that is neither option shows up later, as E_FAIL from Update for a cycle.
HRESULT CAXDROCtrl::put_Show(LONG value) {
  m_show = value;
  return S_OK;
}

// The values are stored before the message is posted, so the handler finds them in place. Without
// a window they are stored but not shown: the dialog starts by clearing itself.
void CAXDROCtrl::Show(const CycleItem6D& pose) {
  const double* a = m_transformation;
  const double x = pose.position[0], y = pose.position[1], z = pose.position[2];
  // The matrix is stored by columns, so X uses elements 0, 4, 8 and 12. With the identity and a
  // translation of 10, 20, 30, the position 1, 2, 3 becomes 11, 22, 33. The bottom row (3, 7, 11,
  // 15) is not read.
  m_dialog.SetValues(a[0] * x + a[4] * y + a[8] * z + a[12], a[1] * x + a[5] * y + a[9] * z + a[13],
                     a[2] * x + a[6] * y + a[10] * z + a[14], m_decimalPrecision, pose.status);
  if (m_dialog.m_hWnd) m_dialog.PostMessage(CDROCtrl::kDisplayMessage);
}

// The two cycle interfaces name their tool pose differently, so the caller passes that read in;
// the mount pose has the same name on both. On failure nothing reaches the dialog, which keeps its
// last display.
template <class Cycle, class ToolRead>
HRESULT CAXDROCtrl::ShowPoseOf(Cycle* cycle, ToolRead readTool) {
  CycleItem6D pose{};
  HRESULT hr = E_FAIL;
  switch (m_show) {
    case ShowToolPosition: hr = readTool(cycle, &pose); break;
    case ShowMountPosition: hr = cycle->GetMountPose(&pose); break;
    default: return E_FAIL;
  }
  if (FAILED(hr)) return hr;
  Show(pose);
  return S_OK;
}

HRESULT CAXDROCtrl::Update(IUnknown* cycle) {
  if (!cycle) return E_POINTER;
  // The two queries are independent: an object offering both interfaces is shown by both branches,
  // and the tactile values, stored last, are the ones that remain.
  if (CComQIPtr<ICycleScanning> scanning(cycle); scanning) {
    const HRESULT hr = ShowPoseOf(scanning.p, [](ICycleScanning* c, CycleItem6D* p) { return c->GetToolPose(p); });
    if (FAILED(hr)) return hr;
  }
  if (CComQIPtr<ICycleTactile> tactile(cycle); tactile) {
    const HRESULT hr = ShowPoseOf(tactile.p, [](ICycleTactile* c, CycleItem6D* p) { return c->GetProbeTipPose(p); });
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CAXDROCtrl::Clear() {
  // Posted like the display message, so a Clear after an Update is also handled after it. The
  // values stored in the dialog are left alone.
  if (m_dialog.m_hWnd) m_dialog.PostMessage(CDROCtrl::kClearMessage);
  return S_OK;
}

HRESULT CAXDROCtrl::SetLocale(BSTR) { return E_NOTIMPL; }

HRESULT CAXDROCtrl::SetTransformation(VARIANT* transformation) {
  if (!transformation) return E_POINTER;
  return coordreadout::ReadTransformation(*transformation, m_transformation) ? S_OK : S_FALSE;
}

HRESULT CAXDROCtrl::AboutBox() {
  CAboutDlg about(CWnd::FromHandle(GetSafeHwnd()));
  about.DoModal();
  return S_OK;
}

HRESULT CAXDROCtrl::GetPages(CAUUID* pages) {
  // The array comes from the COM task allocator because the caller frees it with CoTaskMemFree. On
  // failure the count is set to 0 so that it matches the null pointer.
  if (!pages) return E_POINTER;
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (!pages->pElems) {
    pages->cElems = 0;
    return E_OUTOFMEMORY;
  }
  pages->cElems = 1;
  pages->pElems[0] = CLSID_CoordReadoutPropPage;
  return S_OK;
}

LRESULT CAXDROCtrl::OnCreate() {
  FLOW_METHOD(CAXDROCtrl, "OnCreate");
  // The base class handles creation first, and a result of -1 from here makes the window's
  // creation fail. WS_EX_CONTROLPARENT lets keyboard navigation reach the windows inside the child
  // dialog.
  if (COleControl::WindowProc(WM_CREATE, 0, 0) == -1) return -1;
  HWND hwnd = GetSafeHwnd();
  SetWindowLong(hwnd, GWL_EXSTYLE, GetWindowLong(hwnd, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
  return m_dialog.Create(CDROCtrl::IDD, CWnd::FromHandle(hwnd)) ? 0 : -1;
}

LRESULT CAXDROCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) return OnCreate();
  if (message == WM_NCHITTEST) return HTTRANSPARENT;
  const LRESULT result = COleControl::WindowProc(message, wParam, lParam);
  // The low and high words of lParam are the new client width and height. SWP_NOMOVE keeps the
  // dialog at its place, so the zeros for the position are ignored.
  if (message == WM_SIZE && m_dialog.m_hWnd) {
    m_dialog.SetWindowPos(nullptr, 0, 0, LOWORD(lParam), HIWORD(lParam),
                          SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER);
  }
  return result;
}
