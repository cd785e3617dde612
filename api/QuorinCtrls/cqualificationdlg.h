// CQualificationDlg: the page behind the "Qualification" item of the profile configuration
// panel. It shows when and how well the connected localiser and scanner pair was last
// qualified, keeps the qualification plate's width in the user's registry, and starts the
// qualification from its button.
//
// The API's connection-state event arrives on the API's event thread: it only posts the
// module's registered message to the page, which updates itself on its own thread.
#pragma once

#include "api/QuorinCtrls/ceventsrelay.h"
#include "api/interfaces/quorinctrls.h"
#include "framework/core/mstring.h"
#include "platform/com/comptr.h"
#include "platform/ui/mfc/xtpresize.h"

class CQualificationDlg : public CXTPResizeDialog, public IQuorinConfigCtrl {
 public:
  static constexpr UINT IDD = 204;
  static constexpr UINT kStart = 213, kDeviation = 214, kDate = 215, kLocaliser = 216,
                        kScanner = 217, kStatus = 236, kPlateWidth = 237;
  static constexpr double kDefaultPlateWidth = 200.0, kMinPlateWidth = 190.0,
                          kMaxPlateWidth = 210.0;

  CQualificationDlg();
  ~CQualificationDlg() override;

  // "7280aca1-2328-4041-9c6a-54da33b17e14-MSG_ON_CONNECTION_STATE_CHANGED", registered once.
  static UINT ConnectionStateChangedMessage();
  // The registry key of the plate width below HKEY_CURRENT_USER.
  static MString PlateWidthKey();

  HRESULT SetSettingsObjectMap(IUnknown* settings) override;
  HRESULT OnSelected() override;
  HRESULT OnDeselected() override;
  HRESULT GetValidationStatus(VARIANT_BOOL* valid, BSTR* validationHint) override;
  HRESULT SetQuorinApi(IUnknown* api) override;
  bool AttachEventSink(IDispatch* sink) override;
  bool DetachEventSink(IDispatch* sink) override;
  void SetSize(int width, int height) override;

 protected:
  BOOL OnInitDialog() override;
  void OnBnClickedStartQualification();
  LRESULT OnMsgConnectionStateChanged(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  void Subscribe();
  void Unsubscribe();
  void UpdateQualificationInfo();
  // False when the devices' names could not be read (Start then stays disabled).
  bool ReadDeviceNames();
  void ReadLatestQualification();
  // The status text; date and deviation "N/A", with the device names too when allFields.
  void ShowQualificationMessage(const MString& text, bool allFields);
  void ShowFields();
  bool EnsureConnected();
  void ErrorBox(const MString& text, const TCHAR* caption = nullptr);

  CComPtr<CEventsRelay> m_apiEvents;
  DWORD m_apiCookie = 0;
  MString m_status;
  MString m_localiserName;
  MString m_scannerName;
  MString m_rememberedScannerName;
  MString m_date;
  MString m_deviation;
  bool m_selected = false;
  bool m_subscribed = false;
  CComPtr<IProfileSettingsObjectMap> m_settingsObjectMap;
  CComPtr<IQuorinApi> m_api;
  CComPtr<IDispatch> m_hostSink;
};
