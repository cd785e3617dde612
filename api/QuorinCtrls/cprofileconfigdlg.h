// CProfileConfigDlg: the hardware configuration dialog. It creates the settings objects of a
// profile's localiser and scanner from the component registry, shows one page per registered
// configuration control in the profile configuration control, connects the API with the
// profile, shows the connection state and the API's spontaneous errors, and on Apply or OK
// writes the edited settings back into the profile.
//
// The API's events arrive on its event thread: they store what they carry and post a message;
// every API call and window operation runs on the dialog's thread.
#pragma once

#include <atomic>
#include <map>
#include <mutex>

#include "api/QuorinCtrls/caxprofileconfigctrl.h"
#include "api/QuorinCtrls/ceventsrelay.h"
#include "api/interfaces/quorinctrls.h"
#include "framework/core/mexception.h"
#include "platform/com/comptr.h"
#include "platform/ui/mfc/afxctrls.h"
#include "platform/ui/mfc/xtpresize.h"
#include "platform/ui/olectl/controlsite.h"

class CProfileConfigDlg : public CXTPResizeDialog {
 public:
  static constexpr UINT IDD = 203;
  static constexpr UINT kApply = 207, kConfigControl = 208;
  static constexpr UINT kConnectionStateMessage = WM_USER + 222;
  static constexpr UINT kSpontaneousErrorMessage = WM_USER + 223;

  explicit CProfileConfigDlg(CWnd* parent);
  ~CProfileConfigDlg() override;

  using CXTPResizeDialog::DoModal;
  // 0 without showing the dialog when the connection state cannot be read, and 0 when it closed
  // itself because it could not be initialised; else the result.
  INT_PTR DoModal(IUnknown* api, IProfile* profile, ProfileConfigurationFolder initialFolder);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnApply();
  LRESULT OnConnectionStateChangeMsg(WPARAM, LPARAM);
  LRESULT OnSpontaneousErrorMsg(WPARAM, LPARAM);
  void OnSize(UINT type, int cx, int cy);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  // The last spontaneous error's text, handed from the event thread to the window thread.
  class cProtectedString {
   public:
    void Set(const MString& text);
    MString Get();
    void Clear() { Set(MString()); }

   private:
    std::mutex m_lock;
    MString m_text;
  };

  bool Initialise();
  void InitFromProfile();
  void Connect();
  bool ReconnectHardware(MString& errorText);
  bool WriteSettingsObjects();
  bool ProfileChanged();
  void OnNotifyFullValidationStatus(bool fullyValid);
  void ShowConnectionState();
  void OnConnectionStateChange(LONG state);
  HRESULT OnSpontaneousError(IUnknown* error);
  void ErrorBox(const MString& text);
  void ErrorBox(const MException& chain);
  MString ApiErrorText(HRESULT hr, IQuorinApiError* error, UINT otherwise) const;

  CComPtr<IProfile> m_profile;
  CComPtr<IProfile> m_workingProfile;
  std::map<LONG, CComPtr<IXmlBstrSerializable>> m_settingsObjects;
  CComPtr<IUnknown> m_givenApi;  // as the caller gave it
  CComPtr<IQuorinApi> m_api;
  std::atomic<LONG> m_connectionState{ConnectionStateError};
  ProfileConfigurationFolder m_initialFolder = ScannerFolder;
  cProtectedString m_errorText;
  std::atomic<LONG> m_pendingErrors{0};
  CStatusBar m_statusBar;
  COleControlSite m_controlSite;
  CAXProfileConfigCtrl* m_control = nullptr;
  DWORD m_controlCookie = 0;
  DWORD m_apiCookie = 0;
  bool m_initialisationFailed = false;  // the dialog closed itself at its start
  CEventSink m_controlEvents;
  CComPtr<CEventsRelay> m_apiEvents;
};
