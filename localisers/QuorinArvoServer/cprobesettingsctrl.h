// The probe manager window: hosts the probe-settings control (created by its ProgID), attaches
// it to the driver's probe manager and has it carry out the probe check's pending actions; shows
// a fallback text when the control cannot run.
#pragma once

#include "platform/com/comptr.h"
#include <initializer_list>

#include "platform/oleaut/ccombstr.h"
#include "platform/oleaut/dispatch.h"
#include "platform/ui/mfc/atlwin.h"

class CProbeSettingsCtrl : public CDialogImpl<CProbeSettingsCtrl> {
 public:
  enum { IDD = 116 };
  // Pending actions.
  static constexpr DWORD kActivate = 1;
  static constexpr DWORD kEdit = 2;
  static constexpr DWORD kCalibrate = 4;
  static constexpr DWORD kNoActiveProbe = 8;

  CProbeSettingsCtrl() = default;
  ~CProbeSettingsCtrl();
  CProbeSettingsCtrl(const CProbeSettingsCtrl&) = delete;
  CProbeSettingsCtrl& operator=(const CProbeSettingsCtrl&) = delete;

  WORD m_probeId = 0;
  WORD m_probeType = 0;
  DWORD m_actions = 0;
  CComPtr<IUnknown> m_probeManager;
  CComBSTR m_localeName;

  // Whether the control runs in the window.
  bool HasControl() const { return m_control != nullptr; }

  BEGIN_MSG_MAP(CProbeSettingsCtrl)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_CLOSE, OnClose)
    MESSAGE_HANDLER(kPendingActions, OnPendingActions)
    COMMAND_HANDLER(kCloseButton, BN_CLICKED, OnCloseButton)
  END_MSG_MAP()

 private:
  static constexpr UINT kPendingActions = WM_USER + 227;
  static constexpr int kFallbackText = 200;
  static constexpr int kControlArea = 202;
  static constexpr int kCloseButton = 205;

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnPendingActions(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnCloseButton(WORD, WORD, HWND, BOOL&);

  void CreateProbeControl();
  void SizeControl();
  void Close();
  // Calls the control's method `dispid` with `args` in their declared order.
  HRESULT Call(DISPID dispid, std::initializer_list<VARIANT> args);
  LONG ProbeValue() const { return static_cast<LONG>((static_cast<DWORD>(m_probeType) << 16) | m_probeId); }

  CComPtr<IDispatch> m_control;
  HICON m_icon = nullptr;
};
