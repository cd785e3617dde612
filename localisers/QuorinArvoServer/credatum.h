// The redatum window: a picture of the arm with a marker on each joint whose reference mark
// the arm has not found yet. Each marker disappears with a rising beep once the arm reports its
// joint referenced; when all are, a chime sounds and the window closes. While it exists it takes
// the arm's positions (an arm error ends it) and keeps button events from the driver.
#pragma once

#include <atomic>

#include "localisers/QuorinArvoServer/carmhandler.h"
#include "localisers/QuorinArvoServer/cskycontrol.h"
#include "platform/ui/mfc/atlwin.h"

class CRedatum : public CDialogImpl<CRedatum>, public IPosReceiver {
 public:
  enum { IDD = 114 };

  // `finalDelay` ms between the last joint and the chime; `resources` the arm resource library.
  CRedatum(UINT finalDelay, cArmHandler* handler, const TCHAR* resources);
  ~CRedatum();
  CRedatum(const CRedatum&) = delete;
  CRedatum& operator=(const CRedatum&) = delete;

  // The arm-library error that ended the window; 0 for none.
  int GetError() const { return m_error.load(); }
  cSkyControl& Picture() { return m_picture; }

  // On the arm handler's position forwarding thread.
  void OnNewPos(const stArvoPos& position) override;

  BEGIN_MSG_MAP(CRedatum)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_CLOSE, OnClose)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
  END_MSG_MAP()

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
  void LoadPictures();
  void Poll(bool sound);

  cArmHandler* m_handler;
  int m_axes;
  UINT m_finalDelay;
  cArmHandler::Links m_saved;
  std::atomic<int> m_error{0};
  std::atomic<bool> m_finished{false};
  bool m_sounds = true;
  HMODULE m_resources = nullptr;
  HICON m_icon = nullptr;
  cSkyControl m_picture;
};
