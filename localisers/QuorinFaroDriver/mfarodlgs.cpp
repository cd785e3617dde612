/*
 * Shows FARO's arm dialogs on one dedicated thread, which owns the COM dialogs object, a
 * message-only window and the helper popups. After Start, CreateHelperWindow sends a request to
 * the message-only window, whose procedure creates a popup bound to one requester. A message to
 * that popup picks a dialog; RunFaroDialog borrows the arm from MFaroCP while it shows, and the
 * result is posted to the requesting window. The helper list is shared between threads under
 * m_listLock. Stop closes the helpers first and ends the message loop last.
 */
#include "localisers/QuorinFaroDriver/mfarodlgs.h"

#include <mutex>

#include "framework/core/mdiagnosticsregistry.h"
#include "framework/core/tracing.h"
#include "localisers/QuorinFaroDriver/mfarocp.h"
#include "localisers/interfaces/quorinfarodriver.h"
#include "platform/com/objbase.h"
#include "platform/sync/event.h"
#include "platform/sync/thread.h"
#include "platform/sync/wait.h"
#include "platform/time/thread_id.h"

FLOW_CLASS(MFaroDlgs);

namespace {

constexpr const char16_t* kDlgsClass = u"QuorinFaroDialogs";
constexpr const char16_t* kHelperClass = u"QuorinFaroHelper";

// The dialog calls take the window as a LONG. Windows keeps only 32 significant bits in a window
// handle, so the narrowing loses nothing in a 64-bit process.
LONG WindowValue(HWND hwnd) {
  return static_cast<LONG>(reinterpret_cast<LONG_PTR>(hwnd));
}

// Leaves the critical section at the end of the scope, so a break or return inside a locked block
// needs no unlock. Copying is ruled out because a second destructor would leave the section twice.
class ScopedLock {
 public:
  explicit ScopedLock(CRITICAL_SECTION& lock) : m_lock(lock) { EnterCriticalSection(&m_lock); }
  ~ScopedLock() { LeaveCriticalSection(&m_lock); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  CRITICAL_SECTION& m_lock;
};

}  // namespace

// The helper window.

MHelperWnd::MHelperWnd(MFaroDlgs* owner, const void* requester, HWND requesting)
    : m_owner(owner), m_requester(requester), m_requesting(requesting) {}

MHelperWnd::~MHelperWnd() {
  if (m_hwnd) {
    // Detach the object before destroying the window: the WM_NCDESTROY that follows then finds no
    // self and cannot lead to a second delete through OnHelperDestroyed.
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
    DestroyWindow(m_hwnd);
  }
}

// Must run on the dialogs thread, since a window's messages are handled by the thread that created
// it. The requesting window becomes the popup's owner, so destroying that window takes the popup
// with it.
bool MHelperWnd::Create() {
  m_hwnd = CreateWindowExW(0, kHelperClass, u"", WS_POPUP | WS_VISIBLE, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_requesting, nullptr,
                           nullptr, this);
  return m_hwnd != nullptr;
}

LRESULT CALLBACK MHelperWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  // Null until WM_NCCREATE has stored the object, and again once it is detached; such messages get
  // the default handling.
  auto* self = reinterpret_cast<MHelperWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_USER:
    case WM_USER + 1:
    case WM_USER + 2:
      return self->OnRequest(message, wParam, lParam);
    case WM_NCDESTROY:
      // The window has gone: so does its object.
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      // Cleared first so that the destructor does not destroy a window already on its way out.
      // OnHelperDestroyed deletes self, so nothing may touch it afterwards.
      self->m_hwnd = nullptr;
      self->m_owner->OnHelperDestroyed(self);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// The answer is whether the result was posted.
LRESULT MHelperWnd::OnRequest(UINT message, WPARAM requestId, LPARAM data) {
  static const MFaroDlgs::Dialog kDialogs[] = {MFaroDlgs::Dialog::kProbeSequence,
                                               MFaroDlgs::Dialog::kDiagnostics,
                                               MFaroDlgs::Dialog::kExtra};
  // The message's offset from WM_USER is the table index: WM_USER + 1 gives 1, the diagnostics
  // dialog. The cases in WindowProc and the table's order must therefore change together.
  const LONG result =
      m_owner->RunFaroDialog(kDialogs[message - WM_USER], m_requester, m_hwnd, data);
  // The requester receives WM_USER with its own request id in wParam, to match the answer to its
  // request, and the dialog result in lParam.
  return PostMessageW(m_requesting, WM_USER, requestId, static_cast<LPARAM>(result));
}

// The dialogs thread.

MFaroDlgs::MFaroDlgs(MFaroCP* client)
    : m_client(client),
      m_ready(CreateEvent(nullptr, FALSE, FALSE, nullptr)),
      m_failed(CreateEvent(nullptr, FALSE, FALSE, nullptr)) {
  InitializeCriticalSectionAndSpinCount(&m_listLock, 1024);
}

MFaroDlgs::~MFaroDlgs() {
  // The thread uses both events and the list lock, so it has to be joined before they are
  // released.
  Stop(INFINITE);
  CloseHandle(m_failed);
  CloseHandle(m_ready);
  DeleteCriticalSection(&m_listLock);
}

// Returns true at once when the thread is already running, and replaces the handle of one that has
// ended. The timeout limits the wait for the start, not the join after a failure.
bool MFaroDlgs::Start(DWORD timeout) {
  FLOW_METHOD(MFaroDlgs, "Start");
  if (m_thread && WaitForSingleObject(m_thread, 0) == WAIT_TIMEOUT) return true;
  if (m_thread) {
    CloseHandle(m_thread);
    m_thread = nullptr;
  }
  static std::once_flag classes;
  std::call_once(classes, [] {
    WNDCLASSEXW own{};
    own.cbSize = sizeof own;
    own.lpfnWndProc = &MFaroDlgs::WindowProc;
    own.lpszClassName = kDlgsClass;
    RegisterClassExW(&own);
    WNDCLASSEXW helper{};
    helper.cbSize = sizeof helper;
    helper.lpfnWndProc = &MHelperWnd::WindowProc;
    helper.lpszClassName = kHelperClass;
    RegisterClassExW(&helper);
  });
  // The events reset themselves only when a wait consumes them. A thread that became ready just
  // after an earlier time-out would leave m_ready set and make the next start look complete too
  // soon.
  ResetEvent(m_ready);
  ResetEvent(m_failed);
  m_thread = CreateThread(nullptr, 0, &MFaroDlgs::ThreadProc, this, 0, &m_threadId);
  if (!m_thread) return false;
  const HANDLE events[] = {m_ready, m_failed};
  const DWORD waited = WaitForMultipleObjects(2, events, FALSE, timeout);
  if (waited == WAIT_OBJECT_0) return true;
  // The platform never kills a thread: one that failed or did not start in time is asked to
  // end and joined.
  if (waited != WAIT_OBJECT_0 + 1) {
    FLOW_TIMING_POINT(0, static_cast<int>(timeout));
    PostThreadMessageW(m_threadId, WM_QUIT, 2, 0);
  }
  WaitForSingleObject(m_thread, INFINITE);
  CloseHandle(m_thread);
  m_thread = nullptr;
  return false;
}

// Call it from another thread than the dialogs thread, which would otherwise wait for itself. The
// timeout only decides when a slow end is traced; the join has no limit.
void MFaroDlgs::Stop(DWORD timeout) {
  FLOW_METHOD(MFaroDlgs, "Stop");
  if (!m_thread) return;
  for (;;) {
    MHelperWnd* helper = nullptr;
    {
      // Hold the lock just to pick a helper. Closing its window makes the dialogs thread take the
      // same lock in OnHelperDestroyed, so sending WM_CLOSE with it held would deadlock.
      ScopedLock lock(m_listLock);
      if (m_helpers.empty()) break;
      helper = m_helpers.front();
    }
    const HWND hwnd = helper->GetHwnd();
    // A window that still exists is closed (which destroys it and its object, on its thread).
    if (hwnd && IsWindow(hwnd)) SendMessageW(hwnd, WM_CLOSE, 0, 0);
    ScopedLock lock(m_listLock);
    if (!m_helpers.empty() && m_helpers.front() == helper) {
      m_helpers.pop_front();
      delete helper;
    }
  }
  if (m_hwnd && IsWindow(m_hwnd)) SendMessageW(m_hwnd, WM_CLOSE, 0, 0);
  // Quit comes last because the WM_CLOSE messages sent above need a running message loop to be
  // answered.
  PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
  if (WaitForSingleObject(m_thread, timeout) != WAIT_OBJECT_0) {
    FLOW_TIMING_POINT(1, static_cast<int>(timeout));  // never killed: joined
    WaitForSingleObject(m_thread, INFINITE);
  }
  CloseHandle(m_thread);
  m_thread = nullptr;
}

DWORD WINAPI MFaroDlgs::ThreadProc(LPVOID self) { return static_cast<MFaroDlgs*>(self)->Run(); }

DWORD MFaroDlgs::Run() {
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    registry->RegisterThreadName(_T("FARO dialogs thread"));
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    SetEvent(m_failed);
    return 1;
  }
  HRESULT hr = CoCreateInstance(CLSID_FaroArmDialogs, nullptr, CLSCTX_ALL, IID_IFaroArmDialogs,
                                reinterpret_cast<void**>(&m_dialogs));
  if (SUCCEEDED(hr) && m_dialogs) {
    m_hwnd = CreateWindowExW(0, kDlgsClass, u"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, HWND_MESSAGE,
                             nullptr, nullptr, this);
  }
  // One test covers both failures, as without the dialogs object no window is created.
  if (!m_hwnd) {
    m_dialogs.Release();
    CoUninitialize();
    SetEvent(m_failed);
    return 1;
  }
  MSG message;
  // Peeking makes the system create the message queue. It has to exist before m_ready is set,
  // because a thread message posted to a thread without a queue is lost.
  PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's queue
  SetEvent(m_ready);
  DWORD exitCode = 0;
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      exitCode = static_cast<DWORD>(message.wParam);
      break;
    }
    // GetMessageW returns -1 on an error, so its result cannot be used as a plain true or false;
    // the thread then ends with exit code 0.
    if (got < 0) break;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (m_hwnd && IsWindow(m_hwnd)) DestroyWindow(m_hwnd);
  // WM_CLOSE destroys the window but leaves this handle set, hence the IsWindow test above. Null
  // tells CreateHelperWindow that there is no window, and lets a later Run detect a failed
  // creation.
  m_hwnd = nullptr;
  // The interface belongs to this thread's apartment and must be released before CoUninitialize.
  m_dialogs.Release();
  CoUninitialize();
  return exitCode;
}

LRESULT CALLBACK MFaroDlgs::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<MFaroDlgs*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self && message == WM_USER) {
    auto* helper = new MHelperWnd(self, reinterpret_cast<const void*>(wParam),
                                  reinterpret_cast<HWND>(lParam));
    {
      ScopedLock lock(self->m_listLock);
      // Listed before its window exists, because OnHelperDestroyed deletes only helpers it finds
      // in the list.
      self->m_helpers.push_back(helper);
    }
    if (!helper->Create()) {
      // Creation failures end in WM_NCDESTROY too when a window was begun; else it goes here.
      ScopedLock lock(self->m_listLock);
      for (auto it = self->m_helpers.begin(); it != self->m_helpers.end(); ++it) {
        if (*it == helper) {
          self->m_helpers.erase(it);
          delete helper;
          break;
        }
      }
      return 0;
    }
    return reinterpret_cast<LRESULT>(helper);
  }
  if (self && message == WM_CLOSE) {
    // Ends the window but not the thread, which runs until WM_QUIT arrives.
    DestroyWindow(hwnd);
    return 0;
  }
  if (message == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND MFaroDlgs::CreateHelperWindow(const void* requester, HWND requesting) {
  FLOW_METHOD(MFaroDlgs, "CreateHelperWindow");
  const HWND own = m_hwnd;
  if (!m_thread || !own) return nullptr;
  auto* helper = reinterpret_cast<MHelperWnd*>(SendMessageW(
      own, WM_USER, reinterpret_cast<WPARAM>(requester), reinterpret_cast<LPARAM>(requesting)));
  if (!helper) return nullptr;
  ScopedLock lock(m_listLock);
  // The window may have been destroyed since the message was answered, so the pointer is only
  // compared until it is found in the list. The lock then keeps OnHelperDestroyed from deleting it
  // during GetHwnd.
  for (MHelperWnd* alive : m_helpers) {
    if (alive == helper) return helper->GetHwnd();
  }
  return nullptr;
}

size_t MFaroDlgs::GetHelperCount() const {
  ScopedLock lock(m_listLock);
  return m_helpers.size();
}

void MFaroDlgs::OnHelperDestroyed(MHelperWnd* helper) {
  ScopedLock lock(m_listLock);
  for (auto it = m_helpers.begin(); it != m_helpers.end(); ++it) {
    if (*it == helper) {
      m_helpers.erase(it);
      delete helper;
      return;
    }
  }
}

LONG MFaroDlgs::RunFaroDialog(Dialog dialog, const void* requester, HWND parent, LPARAM data) {
  FLOW_METHOD_VALUES(MFaroDlgs, "RunFaroDialog", static_cast<int>(dialog), 0, this);
  // m_busy holds the requester and null means free, so a null requester could not mark the dialogs
  // as taken.
  if (!requester) return kFaroResultUnavailable;
  if (!m_client->IsArmOpen() || !m_hwnd || !m_dialogs) return kFaroResultUnavailable;
  // A dialog that pumps messages can let another helper's request in on this same thread; it is
  // turned away here.
  if (m_busy.load()) return kFaroResultBusy;
  m_busy = requester;
  // From here to ReleaseArm nothing may return early, or the arm would stay lent and m_busy set.
  // Token 0 means the arm was not lent.
  const LONG token = m_client->OccupyArm();
  if (token == 0) {
    m_busy = nullptr;
    return kFaroResultBusy;
  }
  const LONG device = m_client->GetDeviceHandle();
  const LONG window = WindowValue(parent);
  LONG result = kFaroResultDialogsFailed;
  switch (dialog) {
    case Dialog::kProbeSequence:
      result = ProbeSequence(m_dialogs, device, window, data != 0);
      break;
    case Dialog::kDiagnostics:
      result = SUCCEEDED(m_dialogs->ShowFaroDiagnosticsDialog(device, 0, window, 1.0))
                   ? kFaroResultDone
                   : kFaroResultDialogsFailed;
      break;
    case Dialog::kExtra: {
      LONG value = 0;
      // On success the dialog's own value is the result, so callers can receive numbers other than
      // the kFaroResult constants.
      result = SUCCEEDED(m_dialogs->ShowExtraDialog(device, 0, window, &value))
                   ? value
                   : kFaroResultDialogsFailed;
      break;
    }
  }
  m_client->ReleaseArm(token);
  m_busy = nullptr;
  return result;
}

// The selection shows until it gives a code other than a follow-up's; 1 updates the probe.
LONG MFaroDlgs::ProbeSequence(IFaroArmDialogs* dialogs, LONG device, LONG parent, bool scanMode) {
  const VARIANT_BOOL scan = scanMode ? VARIANT_TRUE : VARIANT_FALSE;
  for (;;) {
    // Fresh values each round, so a follow-up code from the previous round cannot be taken for a
    // new answer.
    LONG value = 0;
    LONG code = 0;
    BSTR name = SysAllocString(u"");
    const HRESULT hr =
        dialogs->ShowProbeSelectionDialog(device, parent, 0, 0, 0, 1.0, &value, name, &code);
    // Freed before the result is tested, so the failure return does not leak it.
    SysFreeString(name);
    if (FAILED(hr)) return kFaroResultDialogsFailed;
    LONG followUp = 0;
    switch (code) {
      case 1:
        // The probe was chosen even if reading its details fails, so the result is still
        // kFaroResultDone.
        try {
          m_client->UpdateProbeInfo();
        } catch (const MException&) {
          // The probe stays unknown.
        }
        return kFaroResultDone;
      case 11:
        // The follow-up's outcome is not examined; break leaves just the switch and the selection
        // shows again. Codes 11, then 1, mean selection, follow-up 11, selection, probe update,
        // done.
        dialogs->ShowFollowUpDialog11(device, scan, parent, 0, 0, &followUp);
        break;
      case 12:
        dialogs->ShowFollowUpDialog12(device, scan, parent, 0, 0, &followUp);
        break;
      case 1011:
        dialogs->ShowFollowUpDialog1011(device, scan, parent, 0, 0, &followUp);
        break;
      default:
        return code;
    }
  }
}
