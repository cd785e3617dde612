// MFaroDlgs: the thread on which FARO's own dialogs run inside the driver's process, in a
// single-threaded apartment with FARO's dialogs object and a message-only window. A
// configuration control asks, through its calibration handle, for a helper window (an
// MHelperWnd, a popup owned by one of the control's windows), posts a request to it and waits
// for the result message, which the helper window posts to that window:
//   WM_USER      (request id, scan-mode flag)  probe selection and compensation
//   WM_USER + 1  (request id, 0)               FARO's diagnostics window
//   WM_USER + 2  (request id, 0)               FARO's third dialog
// each answered with WM_USER (request id, result) (results in quorinfarodriver.h). While a
// dialog runs, the arm is lent to it (MFaroCP::OccupyArm, ReleaseArm) and a further request
// is refused (-3). A helper window's object goes with its window.
#pragma once

#include <atomic>
#include <list>

#include "localisers/QuorinFaroDriver/faroarmserver.h"
#include "platform/com/comptr.h"
#include "platform/sync/critical_section.h"
#include "platform/sync/thread.h"
#include "platform/ui/window.h"

class MFaroCP;
class MFaroDlgs;

class MHelperWnd {
 public:
  // Made and destroyed on the dialogs thread only.
  MHelperWnd(MFaroDlgs* owner, const void* requester, HWND requesting);
  ~MHelperWnd();
  MHelperWnd(const MHelperWnd&) = delete;
  MHelperWnd& operator=(const MHelperWnd&) = delete;

  // Creates the popup; false when it cannot be made.
  bool Create();
  HWND GetHwnd() const { return m_hwnd; }

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  LRESULT OnRequest(UINT message, WPARAM requestId, LPARAM data);

  MFaroDlgs* const m_owner;
  const void* const m_requester;
  const HWND m_requesting;
  HWND m_hwnd = nullptr;
};

class MFaroDlgs {
 public:
  // The operations of RunFaroDialog; each gets the dialogs object, the device, the parent
  // window and the request's user data.
  enum class Dialog { kProbeSequence, kDiagnostics, kExtra };

  explicit MFaroDlgs(MFaroCP* client);
  ~MFaroDlgs();
  MFaroDlgs(const MFaroDlgs&) = delete;
  MFaroDlgs& operator=(const MFaroDlgs&) = delete;

  // Starts the thread and waits for it to be ready (true) or to fail (false); a time-out ends
  // the thread with exit code 2 and gives false. True at once when it runs already.
  bool Start(DWORD timeout);
  // Closes the helper windows, then its own window, and ends the thread (a time-out ends it
  // with exit code 2).
  void Stop(DWORD timeout);

  // On any thread: a new helper window for requester (null: a window that refuses every
  // request with -2), owned by requesting; null when none is made or the thread is not there.
  // Served on the dialogs thread; the caller waits.
  HWND CreateHelperWindow(const void* requester, HWND requesting);

  // The requester whose dialog runs now (null when none); read without a lock.
  const void* GetActiveRequester() const { return m_busy.load(); }
  // The helper windows' objects alive now (on any thread; for the tests).
  size_t GetHelperCount() const;

  // On the dialogs thread: the shared frame of the three requests.
  LONG RunFaroDialog(Dialog dialog, const void* requester, HWND parent, LPARAM data);
  // A helper window is gone: its object leaves the list and is deleted (on the dialogs thread).
  void OnHelperDestroyed(MHelperWnd* helper);

 private:
  static DWORD WINAPI ThreadProc(LPVOID self);
  DWORD Run();
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LONG ProbeSequence(IFaroArmDialogs* dialogs, LONG device, LONG parent, bool scanMode);

  MFaroCP* const m_client;
  HWND m_hwnd = nullptr;
  HANDLE m_thread = nullptr;
  DWORD m_threadId = 0;
  HANDLE m_ready;   // auto reset
  HANDLE m_failed;  // auto reset
  CComPtr<IFaroArmDialogs> m_dialogs;  // on the dialogs thread
  mutable CRITICAL_SECTION m_listLock;
  std::list<MHelperWnd*> m_helpers;
  std::atomic<const void*> m_busy{nullptr};
};
