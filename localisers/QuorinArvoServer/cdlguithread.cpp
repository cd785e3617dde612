/*
 * Hosts one modal dialog on a thread of its own. Open stores the dialog before it starts the
 * thread; Run shows it and clears m_dialog when it ends, which is what IsOpen reports. The
 * forwarding calls hold m_lock while they are in the dialog, so Run cannot destroy it under them.
 */
#include "localisers/QuorinArvoServer/cdlguithread.h"

cDlgUIThread::cDlgUIThread() { InitializeCriticalSection(&m_lock); }

cDlgUIThread::~cDlgUIThread() {
  Close();
  DeleteCriticalSection(&m_lock);
}

bool cDlgUIThread::Open(std::unique_ptr<IUIThreadDialog> dialog) {
  {
    cScopedLock lock(m_lock);
    if (m_dialog) return false;
    m_dialog = std::move(dialog);
  }
  // A thread whose dialog has gone is ending: wait for it.
  if (IsRunning() && GetThreadHandle()) WaitForSingleObject(GetThreadHandle(), INFINITE);
  if (Start(0)) return true;
  cScopedLock lock(m_lock);
  m_dialog.reset();
  return false;
}

bool cDlgUIThread::IsOpen() {
  cScopedLock lock(m_lock);
  return m_dialog != nullptr;
}

void cDlgUIThread::ForwardPosition(const stArvoPos& position) {
  cScopedLock lock(m_lock);
  if (m_dialog) m_dialog->OnPosition(position);
}

void cDlgUIThread::ForwardButtonEvent(const ArvoButtonEvent& event) {
  cScopedLock lock(m_lock);
  if (m_dialog) m_dialog->OnButtonEvent(event);
}

void cDlgUIThread::Close() {
  if (IsRunning()) {
    {
      cScopedLock lock(m_lock);
      if (m_dialog) m_dialog->EndDialog();
    }
    // Waits with the lock released, because Run needs it to clear m_dialog before the thread can
    // end.
    WaitForExit();
  }
  cScopedLock lock(m_lock);
  m_dialog.reset();
}

void cDlgUIThread::Run() {
  IUIThreadDialog* dialog;
  {
    cScopedLock lock(m_lock);
    dialog = m_dialog.get();
  }
  // Runs without m_lock; otherwise forwarding and EndDialog would block for as long as the dialog
  // is shown.
  if (dialog) dialog->RunModal();
  cScopedLock lock(m_lock);
  m_dialog.reset();
}
