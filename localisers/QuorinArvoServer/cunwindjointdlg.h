// The joint-unwinding window: for each endless-rotation joint a marker picture of its winding
// direction in one of three severities with the winding count, and, once every joint is back in
// range, a prompt that a button release on the arm closes the window. It runs on the dialog
// thread; positions and button events arrive from the driver's threads.
#pragma once

#include <atomic>

#include "localisers/QuorinArvoServer/arvopos.h"
#include "localisers/QuorinArvoServer/cdlguithread.h"
#include "localisers/QuorinArvoServer/cskycontrol.h"
#include "localisers/QuorinArvoServer/cthreadbase.h"
#include "platform/sync/critical_section.h"
#include "platform/ui/mfc/atlwin.h"

class CUnwindJointDlg : public CDialogImpl<CUnwindJointDlg>, public IUIThreadDialog {
 public:
  enum { IDD = 115 };
  static constexpr int kPromptItem = 11111;

  // `axes` 6 or 7; `resources` the arm resource library (loaded as data; its absence leaves the
  // window without pictures).
  CUnwindJointDlg(int axes, double overwindZone, const TCHAR* resources);
  ~CUnwindJointDlg() override;
  CUnwindJointDlg(const CUnwindJointDlg&) = delete;
  CUnwindJointDlg& operator=(const CUnwindJointDlg&) = delete;

  void OnPosition(const stArvoPos& position) override;
  void OnButtonEvent(const ArvoButtonEvent& event) override;
  void EndDialog() override;
  void RunModal() override;

  cSkyControl& Picture() { return m_picture; }
  bool AllInRange() const { return m_inRange.load(); }

  BEGIN_MSG_MAP(CUnwindJointDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_CLOSE, OnClose)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
  END_MSG_MAP()

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
  void LoadPictures();
  // One evaluation of the last position; the next timer interval in ms.
  UINT Poll();
  std::u16string ResourceString(UINT id) const;

  int m_axes;
  double m_zone;
  HMODULE m_resources = nullptr;
  HICON m_icon = nullptr;
  std::atomic<HWND> m_window{nullptr};
  std::atomic<bool> m_close{false};
  std::atomic<bool> m_inRange{false};
  bool m_autoClose = false;
  UINT m_autoCloseDelay = 100;
  bool m_showCounts = true;
  DWORD m_shown[kJointSlots] = {};
  bool m_direction[kJointSlots] = {};
  CRITICAL_SECTION m_positionLock;
  stArvoPos m_position{};
  cSkyControl m_picture;
};
