// cDlgUIThread: runs one modal dialog on a thread of its own, so that the thread that opens it
// is not blocked, and passes it the arm's positions and button events while it is shown.
// cUnwindUIThread hosts the joint-unwinding dialog.
#pragma once

#include <memory>

#include "localisers/QuorinArvoServer/arvopos.h"
#include "localisers/QuorinArvoServer/carmhandler.h"
#include "localisers/QuorinArvoServer/cthreadbase.h"

// A dialog that a dialog thread can host.
class IUIThreadDialog {
 public:
  virtual ~IUIThreadDialog() = default;
  virtual void OnPosition(const stArvoPos& position) = 0;
  virtual void OnButtonEvent(const ArvoButtonEvent& event) = 0;
  // Ends the modal run, from any thread.
  virtual void EndDialog() = 0;
  // Shows the dialog until it ends.
  virtual void RunModal() = 0;
};

class cDlgUIThread : public cThreadBase {
 public:
  cDlgUIThread();
  // Closes any dialog.
  ~cDlgUIThread() override;

  // Holds the dialog and starts the thread that runs it; false (the dialog destroyed) when a
  // dialog is open already or the thread cannot start.
  bool Open(std::unique_ptr<IUIThreadDialog> dialog);
  bool IsOpen();
  void ForwardPosition(const stArvoPos& position);
  void ForwardButtonEvent(const ArvoButtonEvent& event);
  // Ends the dialog and waits for its thread; then destroys any dialog still held.
  void Close();
  void Stop() override { Close(); }

 protected:
  void Run() override;

 private:
  CRITICAL_SECTION m_lock;
  std::unique_ptr<IUIThreadDialog> m_dialog;
};

class cUnwindUIThread : public cDlgUIThread {};
