/*
 * Carries API events from the thread that fires them to the thread of a dialog page. The poster
 * turns each event into a window message for its current target, and the page's message map
 * unpacks it and calls the matching hook. The page sets itself as target once its dialog is
 * initialised and withdraws when the window is destroyed. Separately, the page connects the poster
 * to the API's connection point while it is selected, and the cookie from that connection is
 * needed to end it.
 */
#include "framework/controls/commonquorinapieventssink.h"

#include "platform/com/cpimpl.h"

HRESULT CQuorinApiEventsPoster::OnButtonEvent(LONG button, LONG event) {
  // The target is loaded once, so the test and the post use the same window even if another thread
  // clears it in between.
  if (HWND page = m_target.load()) {
    PostMessage(page, kApiButtonEventMessage, static_cast<WPARAM>(button), event);
  }
  return S_OK;
}

HRESULT CQuorinApiEventsPoster::OnSpontaneousError(IUnknown* error) {
  HWND page = m_target.load();
  if (!page || !error) return S_OK;
  // This reference travels with the message, since the caller may drop its own before the page
  // gets to it. OnSpontaneousErrorMessage or the drain in OnDestroy releases it, and a failed post
  // gives it back here.
  error->AddRef();
  if (!PostMessage(page, kApiSpontaneousErrorMessage, reinterpret_cast<WPARAM>(error), 0)) {
    error->Release();
  }
  return S_OK;
}

HRESULT CQuorinApiEventsPoster::OnConnectionStateChange(LONG state) {
  if (HWND page = m_target.load()) {
    PostMessage(page, kApiConnectionStateMessage, static_cast<WPARAM>(state), 0);
  }
  return S_OK;
}

BEGIN_MESSAGE_MAP(CommonQuorinApiEventsSinkBase, CXTPResizeDialog)
  ON_MESSAGE(kApiButtonEventMessage, &CommonQuorinApiEventsSinkBase::OnButtonEventMessage)
  ON_MESSAGE(kApiSpontaneousErrorMessage,
             &CommonQuorinApiEventsSinkBase::OnSpontaneousErrorMessage)
  ON_MESSAGE(kApiConnectionStateMessage, &CommonQuorinApiEventsSinkBase::OnConnectionStateMessage)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CommonQuorinApiEventsSinkBase::CommonQuorinApiEventsSinkBase(UINT templateId)
    : m_templateId(templateId) {
  // CreateInstance hands out the object without a reference, so the page takes its own and the
  // destructor releases it.
  if (SUCCEEDED(CComObject<CQuorinApiEventsPoster>::CreateInstance(&m_sink))) m_sink->AddRef();
}

CommonQuorinApiEventsSinkBase::~CommonQuorinApiEventsSinkBase() {
  Unadvise();
  if (m_sink) {
    // Others may still hold the poster after this release; without a target it drops what they
    // send.
    m_sink->SetTarget(nullptr);
    m_sink->Release();
  }
}

BOOL CommonQuorinApiEventsSinkBase::OnInitDialog() {
  CXTPResizeDialog::OnInitDialog();
  ProportionalResizeChild();
  if (m_sink) m_sink->SetTarget(m_hWnd);
  return TRUE;
}

void CommonQuorinApiEventsSinkBase::OnDestroy() {
  // The target is cleared before the queue is drained; the other way round, an error posted
  // between the two steps would miss the loop and keep its reference.
  if (m_sink) m_sink->SetTarget(nullptr);
  // Errors posted but not yet handled hold a reference each.
  MSG message;
  while (PeekMessage(&message, m_hWnd, kApiSpontaneousErrorMessage, kApiSpontaneousErrorMessage,
                     PM_REMOVE)) {
    if (auto* error = reinterpret_cast<IUnknown*>(message.wParam)) error->Release();
  }
  UnsubclassChildren();
}

namespace {

struct ResizeScan {
  CXTPResizeDialog* page;
  RECT pageRect;
};

BOOL RegisterProportion(HWND child, LPARAM param) {
  auto* scan = reinterpret_cast<ResizeScan*>(param);
  const int id = GetDlgCtrlID(child);
  // A child without an id cannot be named to SetResize. TRUE goes on to the next child, while the
  // FALSE returns below end the enumeration.
  if (id == 0) return TRUE;
  RECT rect{};
  if (!GetWindowRect(child, &rect)) return FALSE;
  const double width = scan->pageRect.right - scan->pageRect.left;
  const double height = scan->pageRect.bottom - scan->pageRect.top;
  if (width <= 0 || height <= 0) return FALSE;
  // Both rectangles are in screen coordinates, so the page's origin is subtracted. On a page from
  // x = 100 to 300, a child from 150 to 200 gets left 0.25 and right 0.5.
  const CXTPResizeRect anchors{(rect.left - scan->pageRect.left) / width,
                               (rect.top - scan->pageRect.top) / height,
                               (rect.right - scan->pageRect.left) / width,
                               (rect.bottom - scan->pageRect.top) / height};
  scan->page->SetResize(static_cast<UINT>(id), anchors);
  return TRUE;
}

}  // namespace

void CommonQuorinApiEventsSinkBase::ProportionalResizeChild() {
  ResizeScan scan{this, {}};
  GetWindowRect(&scan.pageRect);
  EnumChildWindows(m_hWnd, &RegisterProportion, reinterpret_cast<LPARAM>(&scan));
}

void CommonQuorinApiEventsSinkBase::HoldApi(IQuorinApi* api) {
  if (api == m_api) return;
  // Unadvise finds the connection point through m_api, so it must run before the new API replaces
  // the old one.
  Unadvise();
  m_api = api;
}

void CommonQuorinApiEventsSinkBase::Select() {
  m_selected = true;
  AdviseIfSelected();
}

void CommonQuorinApiEventsSinkBase::Deselect() {
  Unadvise();
  m_selected = false;
}

void CommonQuorinApiEventsSinkBase::AdviseIfSelected() {
  // A second Advise would overwrite m_cookie and leave the first connection with no way to end it,
  // hence the m_advised test.
  if (!m_selected || !m_api || m_advised || !m_sink) return;
  CComQIPtr<IConnectionPointContainer> container(m_api);
  CComPtr<IConnectionPoint> point;
  if (!container || FAILED(container->FindConnectionPoint(DIID__IQuorinApiEvents, &point))) return;
  if (SUCCEEDED(point->Advise(static_cast<_IQuorinApiEvents*>(m_sink), &m_cookie))) {
    m_advised = true;
  }
}

void CommonQuorinApiEventsSinkBase::Unadvise() {
  if (!m_api || !m_advised) return;
  CComQIPtr<IConnectionPointContainer> container(m_api);
  CComPtr<IConnectionPoint> point;
  if (container && SUCCEEDED(container->FindConnectionPoint(DIID__IQuorinApiEvents, &point))) {
    point->Unadvise(m_cookie);
  }
  m_cookie = 0;
  m_advised = false;
}

LRESULT CommonQuorinApiEventsSinkBase::OnButtonEventMessage(WPARAM button, LPARAM event) {
  OnButtonEventImpl(static_cast<LONG>(button), static_cast<LONG>(event));
  return 0;
}

LRESULT CommonQuorinApiEventsSinkBase::OnSpontaneousErrorMessage(WPARAM error, LPARAM) {
  auto* object = reinterpret_cast<IUnknown*>(error);
  // The hook only borrows the object and must add a reference to keep it longer, as the message's
  // reference is released right after.
  OnSpontaneousErrorImpl(object);
  if (object) object->Release();
  return 0;
}

LRESULT CommonQuorinApiEventsSinkBase::OnConnectionStateMessage(WPARAM state, LPARAM) {
  m_pendingState = static_cast<ConnectionState>(state);
  m_statePending = true;
  // Reached when the hook lets messages through while it runs. The nested call only records its
  // state, and the loop below of the outer call handles it. If two states arrive during one
  // handling, the later replaces the earlier and only it is handled.
  if (m_handlingState) return 0;
  m_handlingState = true;
  while (m_statePending) {
    m_statePending = false;
    OnConnectionStateChangeImpl(m_pendingState);
  }
  m_handlingState = false;
  return 0;
}
