// CProfileConfigCtrl: the panel inside the profile configuration control: an outlook bar with
// one folder per device kind and one item per configuration page, the group box in which the
// selected page shows, and the red validation warning line with its icon and tool tip. It keeps
// every page's last reported validity and tells its owner the combined state.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "api/QuorinCtrls/cdquorinconfigctrl.h"
#include "api/QuorinCtrls/cqualificationdlg.h"
#include "api/interfaces/quorinctrls.h"
#include "framework/core/mstring.h"
#include "platform/com/comptr.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/mfc/xtpresize.h"

class CProfileConfigCtrl : public CXTPResizeDialog {
 public:
  static constexpr UINT IDD = 201;
  static constexpr UINT kOutlookBar = 202, kPlaceholder = 205, kGroupBox = 206;
  static constexpr UINT kWarningText = 209, kWarningIcon = 210;
  static constexpr UINT kFolderChangeMessage = WM_USER + 1;
  static constexpr COLORREF kWarningColor = 0x0000FF;
  // Folder data values: 1 shifted left by the ProfileConfigurationFolder number.
  static constexpr LPARAM kLocaliserFolder = 1, kScannerFolder = 2, kQualificationFolder = 4;

  CProfileConfigCtrl();
  ~CProfileConfigCtrl() override;

  // Called with the combined validity each time a page reports or is selected.
  void SetFullValidationHandler(std::function<void(bool)> handler) { m_notify = std::move(handler); }
  void SetQuorinApi(IQuorinApi* api) { m_api = api; }
  IQuorinApi* GetQuorinApi() const { return m_api; }

  // Folders by flags: 1 Localizer, 2 Scanner; both also give Qualification with its page.
  void CreateFolders(UINT flags);
  // The page appended to the folder of the item type's low byte; false when no folder has
  // it; raises an error when the page cannot be created.
  bool AddItem(ProfileConfigControlItemType itemType, LONG captionId, IUnknown* settingsObjectMap,
               const MString& controlProgId, LONG iconId);
  void SelectFolder(LONG folder);
  bool CheckFullValidationStatus() const;

 protected:
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT OnShortcutBarNotify(WPARAM code, LPARAM info);
  LRESULT OnFolderChange(WPARAM folder, LPARAM);
  LRESULT OnCtlColorStatic(WPARAM dc, LPARAM control);
  void OnSize(UINT type, int cx, int cy);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  // The page is a hosted ActiveX control or the qualification page; page points at it.
  struct stItemRecord {
    MString progId;
    ProfileConfigControlItemType itemType;
    std::unique_ptr<CDQuorinConfigCtrl> control;
    std::unique_ptr<CQualificationDlg> qualification;
    IQuorinConfigCtrl* page = nullptr;
    bool valid = false;
  };

  void InitializeOutlookBar();
  int GetFolder(LPARAM data) const;
  RECT PageArea() const;
  void CreateControl(stItemRecord& record, IUnknown* settingsObjectMap);
  void CreateQualControl(stItemRecord& record);
  void PreparePage(stItemRecord& record, HWND window, IUnknown* settingsObjectMap);
  static HWND PageWindow(IQuorinConfigCtrl* page);
  void SetSelectedCtrl(IQuorinConfigCtrl* page);
  void OnNotifyValidationStatus(bool valid, const MString& hint);
  int CtrlPtrToId() const;
  void UpdateValidationWarningText(bool show, const MString& hint);

  std::function<void(bool)> m_notify;
  CComPtr<IQuorinApi> m_api;
  HWND m_outlookBar = nullptr;
  HIMAGELIST m_largeImages = nullptr;
  HIMAGELIST m_smallImages = nullptr;
  IQuorinConfigCtrl* m_selected = nullptr;
  HWND m_toolTip = nullptr;
  std::map<int, stItemRecord> m_items;
  int m_lastItemId = 0;
  bool m_folderChanging = false;
  CEventSink m_sink;
};
