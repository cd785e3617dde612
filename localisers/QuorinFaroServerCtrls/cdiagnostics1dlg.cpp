/*
 * Fills a page with the properties of the connected FARO driver and runs the driver's helper
 * windows for the page's buttons. An API hand-over or a connection change fetches the calibration
 * handle and then refreshes, and a refresh ends in either the field view or the error view. Texts
 * and view state live in members, so a refresh also works before the page has a window. The
 * buttons need the calibration handle, while the fields come from a separate measurement facet, so
 * one can fail without the other.
 */
#include "localisers/QuorinFaroServerCtrls/cdiagnostics1dlg.h"

#include <atomic>
#include <cstdint>

#include "api/interfaces/quorinapifacets.h"
#include "framework/controls/moduletext.h"
#include "framework/core/mexception.h"
#include "localisers/QuorinFaroServerCtrls/farohelperwait.h"
#include "localisers/QuorinFaroServerCtrls/farotriggerlimits.h"
#include "platform/ui/dialog.h"

namespace {

constexpr UINT kNoDriverConnectionText = 2000;
constexpr UINT kFailedToDisplayText = 2001;
constexpr UINT kDiagnosticsWindowText = 2002;
constexpr UINT kProbeSelectionWindowText = 2003;
constexpr UINT kNoDiagnosticsText = 2004;
constexpr UINT kNotInitialisedText = 2005;
constexpr UINT kNoLocaliserConnectionText = 2006;
constexpr UINT kExtractionText = 2007;
constexpr UINT kApplicationTitle = 57344;

// Numbers the requests to the driver's helper windows, across every page of the process.
std::atomic<std::uint64_t> g_requestCounter{0};

MString PageText(UINT id) { return MString(LoadModuleText(id).GetString()); }

}  // namespace

BEGIN_MESSAGE_MAP(CDiagnostics1Dlg, CommonQuorinApiEventsSinkBase)
  ON_BN_CLICKED(CDiagnostics1Dlg::kDiagnosticsId, &CDiagnostics1Dlg::OnBtnDiagnostics)
  ON_BN_CLICKED(CDiagnostics1Dlg::kSelectProbeId, &CDiagnostics1Dlg::OnBtnSelectProbe)
END_MESSAGE_MAP()

BOOL CDiagnostics1Dlg::OnInitDialog() {
  // A refresh may have run before the window existed, when ShowFields and ShowView do nothing; the
  // calls below put the stored state on the new controls.
  CommonQuorinApiEventsSink::OnInitDialog();
  CheckDlgButton(kUseScanModeId, m_useScanMode ? BST_CHECKED : BST_UNCHECKED);
  ShowFields();
  ShowView();
  return TRUE;
}

HRESULT CDiagnostics1Dlg::SetQuorinApi(IUnknown* api) {
  CComQIPtr<IQuorinApi> quorinApi(api);
  if (!quorinApi) return E_INVALIDARG;
  // The API must be held before the later steps, since both updates read it through GetApi. An
  // object that is not the API has returned by now, leaving the page as it was.
  HoldApi(quorinApi);
  AdviseIfSelected();
  const HRESULT handle = UpdateCalibrationHandle();
  const HRESULT refresh = UpdateDiagnostics();
  // The handle's failure takes precedence: if the handle fails and the refresh succeeds, the
  // caller still gets the handle's error.
  return FAILED(handle) ? handle : refresh;
}

HRESULT CDiagnostics1Dlg::OnSelected() {
  Select();
  return S_OK;
}

HRESULT CDiagnostics1Dlg::OnDeselected() {
  Deselect();
  return S_OK;
}

HRESULT CDiagnostics1Dlg::SetSettingsObjectMap(IProfileSettingsObjectMap* map) {
  return HandOverFaroTriggerLimits(map);
}

void CDiagnostics1Dlg::OnConnectionStateChangeImpl(ConnectionState state) {
  // A driver that connects after the hand-over has a handle to give only now.
  if (state == ConnectionStateConnected) UpdateCalibrationHandle();
  UpdateDiagnostics();
}

HRESULT CDiagnostics1Dlg::UpdateCalibrationHandle() {
  // Dropping the old handle first means that any failure below leaves m_handle null, which
  // DriverWindowRequest reports as no driver connection.
  m_handle.Release();
  if (!GetApi()) return E_FAIL;
  CComPtr<IQuorinApiInternal> internal;
  HRESULT hr =
      GetApi()->QueryInterface(IID_IQuorinApiInternal, reinterpret_cast<void**>(&internal));
  if (FAILED(hr)) return hr;
  CComPtr<IUnknown> handle;
  CComPtr<IQuorinApiError> error;
  hr = internal->CreateHandle(IID_ILocaliserCalibrationHandle, &handle, &error);
  if (FAILED(hr)) return hr;
  // Success without an object counts as a failure, as there is nothing to query.
  if (!handle) return E_POINTER;
  return handle->QueryInterface(IID_IMFaroCalibrationHandle, reinterpret_cast<void**>(&m_handle));
}

HRESULT CDiagnostics1Dlg::UpdateDiagnostics() {
  // Empties the fields before the first call that can fail, so no values of an earlier arm or
  // probe remain, and restarts the error text that Fail appends to.
  ClearDiagnostics();
  IQuorinApi* api = GetApi();
  if (!api) return Fail(E_FAIL, PageText(kNotInitialisedText));
  ConnectionState state = ConnectionStateDisconnected;
  CComPtr<IQuorinApiError> error;
  HRESULT hr = api->GetConnectionState(&state, &error);
  if (FAILED(hr)) return FailApi(hr, error);
  if (state != ConnectionStateConnected) return Fail(E_FAIL, PageText(kNoLocaliserConnectionText));
  CComPtr<IUnknown> facet;
  hr = api->CreateMeasurementFacet(IID_IMeasurementFacetLocaliserCalibration, &facet, &error);
  if (FAILED(hr)) return FailApi(hr, error);
  CComPtr<IMeasurementFacetLocaliserCalibration> calibration;
  hr = facet ? facet->QueryInterface(IID_IMeasurementFacetLocaliserCalibration,
                                     reinterpret_cast<void**>(&calibration))
             : E_POINTER;
  // No API error object belongs to a failed QueryInterface or a missing facet, so the error view
  // keeps the general text from ClearDiagnostics.
  if (FAILED(hr)) return FailApi(hr, nullptr);
  CComBSTR xml;
  hr = calibration->GetLocaliserProperties(&xml, &error);
  if (FAILED(hr)) return FailApi(hr, error);
  // Turns a parsing exception into an HRESULT, as callers expect. When parsing throws, the
  // assignment does not take place and the fields stay empty.
  try {
    m_texts = FaroFieldsFromProperties(MString::FromBSTR(xml));
  } catch (const MException&) {
    return Fail(E_FAIL, PageText(kExtractionText));
  }
  ShowFields();
  m_errorView = false;
  ShowView();
  // The buttons follow the handle rather than this refresh, which is why callers that renew the
  // handle do so before refreshing.
  if (m_hWnd) {
    for (int id : {kDiagnosticsId, kSelectProbeId}) {
      if (HWND button = ::GetDlgItem(m_hWnd, id)) ::EnableWindow(button, m_handle != nullptr);
    }
  }
  return S_OK;
}

void CDiagnostics1Dlg::ClearDiagnostics() {
  for (MString& text : m_texts) text = MString();
  ShowFields();
  m_errorText = PageText(kNoDiagnosticsText);
}

HRESULT CDiagnostics1Dlg::Fail(HRESULT hr, const MString& text) {
  m_errorText = AppendFaroErrorText(m_errorText, text);
  m_errorView = true;
  ShowView();
  return hr;
}

// Without an error object, or with an empty message, the view still changes but the text stays the
// general one; the caller's hr is returned in either case.
HRESULT CDiagnostics1Dlg::FailApi(HRESULT hr, IQuorinApiError* error) {
  CComBSTR message;
  if (error && SUCCEEDED(error->GetErrorMessage(&message)) && message.Length() > 0) {
    return Fail(hr, MString::FromBSTR(message));
  }
  m_errorView = true;
  ShowView();
  return hr;
}

void CDiagnostics1Dlg::ShowFields() {
  if (!m_hWnd) return;
  // Control ids and texts are paired by index, so m_texts must have an entry for every id and keep
  // the same order.
  for (size_t i = 0; i < kFaroFieldIds.size(); ++i) {
    SetDlgItemText(kFaroFieldIds[i], static_cast<const TCHAR*>(m_texts[i]));
  }
}

void CDiagnostics1Dlg::ShowView() {
  if (!m_hWnd) return;
  SetDlgItemText(kErrorEditId, static_cast<const TCHAR*>(m_errorView ? m_errorText : MString()));
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    // A child is shown when its role matches the view: with m_errorView true, the error edit gives
    // true == true and appears, while a field gives false == true and is hidden. With m_errorView
    // false the two swap.
    const bool isError = ::GetDlgCtrlID(child) == kErrorEditId;
    ::ShowWindow(child, isError == m_errorView ? SW_SHOW : SW_HIDE);
  }
}

void CDiagnostics1Dlg::OnBtnDiagnostics() {
  DriverWindowRequest(kDiagnosticsWindowText, kFaroRequestDiagnostics, 0);
}

void CDiagnostics1Dlg::OnBtnSelectProbe() {
  // Stored as 1 or 0 because it is sent as the message parameter; OnInitDialog also restores the
  // check box from it.
  m_useScanMode = IsDlgButtonChecked(kUseScanModeId) == BST_CHECKED ? 1 : 0;
  DriverWindowRequest(kProbeSelectionWindowText, kFaroRequestProbe, m_useScanMode);
  // The active probe may have changed.
  UpdateDiagnostics();
}

// Asks the driver for a helper window, posts it a numbered request and waits for the answer. Once
// a helper exists it is sent WM_CLOSE however the request ends, so it does not outlive the request
// by design of this method.
void CDiagnostics1Dlg::DriverWindowRequest(UINT windowTextId, UINT message, LPARAM parameter) {
  if (!m_handle) {
    Inform(PageText(kNoDriverConnectionText));
    return;
  }
  MString failure;
  failure.Format(_T("%s %s."), static_cast<const TCHAR*>(PageText(kFailedToDisplayText)),
                 static_cast<const TCHAR*>(PageText(windowTextId)));
  LONG window = 0;
  const HRESULT hr =
      m_handle->CreateHelperWindow(static_cast<LONG>(reinterpret_cast<LONG_PTR>(m_hWnd)), &window);
  // Success with a zero window is a failure too, since there would be no window to post to.
  if (FAILED(hr) || window == 0) {
    Inform(failure);
    return;
  }
  // Window handles have 32 significant bits on 64-bit Windows, so one survives the trip through
  // LONG; going by way of LONG_PTR sign-extends it to pointer width.
  const HWND helper = reinterpret_cast<HWND>(static_cast<LONG_PTR>(window));
  // Incremented before use, so the first request is number 1. The same number goes to the helper
  // and to the wait, which ties a reply to its request.
  const WPARAM request = static_cast<WPARAM>(++g_requestCounter);
  if (!::PostMessage(helper, message, request, parameter)) {
    Inform(failure);
  } else {
    const FaroHelperWait end = WaitForFaroHelperReply(m_hWnd, helper, request, kHelperTimeout_ms);
    // Other ways for the wait to end bring no message.
    if (end == FaroHelperWait::HelperGone || end == FaroHelperWait::TimedOut) Inform(failure);
  }
  ::PostMessage(helper, WM_CLOSE, 0, 0);
}

void CDiagnostics1Dlg::Inform(const MString& text) {
  ::MessageBox(m_hWnd, static_cast<const TCHAR*>(text),
               static_cast<const TCHAR*>(PageText(kApplicationTitle)), MB_OK);
}
