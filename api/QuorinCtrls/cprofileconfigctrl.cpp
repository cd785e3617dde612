/*
 * Runs a dialog with an outlook bar of folders and one configuration page at a time inside the
 * group box. Folders must exist before AddItem, which creates a page and stores it in m_items
 * under the id that the bar keeps as item data. A click or folder change comes back as OBWM_NOTIFY
 * and ends in SetSelectedCtrl, which moves m_sink from the old page to the new one. That page's
 * validation results go through OnNotifyValidationStatus to the warning line and, combined over
 * all items, to m_notify.
 */
#include "api/QuorinCtrls/cprofileconfigctrl.h"

#include <utility>

#include "framework/controls/moduletext.h"
#include "framework/core/tracing.h"
#include "platform/oleaut/variant.h"
#include "platform/ui/controls.h"
#include "platform/ui/outbar.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

FLOW_CLASS(CProfileConfigCtrl);

namespace {

constexpr UINT kLocaliserCaption = 7, kScannerCaption = 8, kQualificationCaption = 9;
// Icon ids become image indexes by subtracting kFirstIcon, so 1010 is image 10.
constexpr LONG kQualificationItemCaption = 2006, kQualificationIcon = 1010;
const TCHAR* const kQualificationProgId = _T("Quorin.QualificationCtrl.1");
constexpr UINT kValidationFailedHint = 83;
constexpr int kFirstIcon = 1000, kIconCount = 13;
constexpr int kPageMargin = 10;

MString FromCString(const CString& text) { return MString(text.GetString()); }

}  // namespace

BEGIN_MESSAGE_MAP(CProfileConfigCtrl, CXTPResizeDialog)
  ON_MESSAGE(OBWM_NOTIFY, &CProfileConfigCtrl::OnShortcutBarNotify)
  ON_MESSAGE(CProfileConfigCtrl::kFolderChangeMessage, &CProfileConfigCtrl::OnFolderChange)
  ON_MESSAGE(WM_CTLCOLORSTATIC, &CProfileConfigCtrl::OnCtlColorStatic)
  ON_WM_SIZE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CProfileConfigCtrl::CProfileConfigCtrl()
    : CXTPResizeDialog(IDD),
      m_sink(IID_DQuorinConfigCtrlEvents, [this](DISPID dispid, DISPPARAMS* params) {
        // Other events and unexpected argument counts are dropped before rgvarg is indexed.
        if (dispid != DISPID_QuorinConfigCtrlEvents_NotifyValidationStatus || !params ||
            params->cArgs != 2) {
          return;
        }
        // Arguments in reverse order: the hint, then the validity.
        VARIANT valid, hint;
        VariantInit(&valid);
        VariantInit(&hint);
        // The conversions accept arguments that come in another type or by reference, and make
        // hint a string of its own.
        VariantChangeType(&valid, &params->rgvarg[1], 0, VT_BOOL);
        VariantChangeType(&hint, &params->rgvarg[0], 0, VT_BSTR);
        OnNotifyValidationStatus(valid.boolVal != VARIANT_FALSE, MString::FromBSTR(hint.bstrVal));
        // The converted hint owns its BSTR and must be cleared; a VT_BOOL owns nothing.
        VariantClear(&hint);
      }) {}

CProfileConfigCtrl::~CProfileConfigCtrl() {
  // The bar is only told of the image lists by message; they are created and destroyed by this
  // class.
  if (m_largeImages) ImageList_Destroy(m_largeImages);
  if (m_smallImages) ImageList_Destroy(m_smallImages);
}

BOOL CProfileConfigCtrl::OnInitDialog() {
  FLOW_METHOD(CProfileConfigCtrl, "OnInitDialog");
  CXTPResizeDialog::OnInitDialog();
  RECT place{};
  ::GetWindowRect(::GetDlgItem(m_hWnd, kPlaceholder), &place);
  // The bar is a child of the dialog and takes the placeholder's place, so the screen rectangle is
  // turned into client coordinates first.
  ScreenToClient(&place);
  m_outlookBar = CreateWindowExW(0, WC_OUTLOOKBARW, nullptr, 0x52810000, place.left, place.top,
                                 place.right - place.left, place.bottom - place.top, m_hWnd,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kOutlookBar)),
                                 nullptr, nullptr);
  if (!m_outlookBar) return TRUE;
  // The pairs anchor the top-left and bottom-right corners to fractions of the dialog's size. {0,
  // 0}, {0, 1} keeps the bar's width and lets its bottom follow the dialog; the warning text, {0,
  // 1}, {1, 1}, moves with the bottom edge and widens.
  SetResize(kOutlookBar, {0, 0}, {0, 1});
  SetResize(kPlaceholder, {0, 0}, {0, 1});
  SetResize(kWarningText, {0, 1}, {1, 1});
  SetResize(kWarningIcon, {0, 1}, {0, 1});
  SetResize(kGroupBox, {0, 0}, {1, 1});
  InitializeOutlookBar();
  ::SendDlgItemMessage(m_hWnd, kWarningIcon, STM_SETICON,
                       reinterpret_cast<WPARAM>(LoadIcon(nullptr, MAKEINTRESOURCE(IDI_WARNING))), 0);
  // The warning starts hidden, as no page is selected yet.
  UpdateValidationWarningText(false, MString());
  return TRUE;
}

void CProfileConfigCtrl::InitializeOutlookBar() {
  m_largeImages = ImageList_Create(48, 48, ILC_COLOR24 | ILC_MASK, 2, 1);
  m_smallImages = ImageList_Create(32, 32, ILC_COLOR24 | ILC_MASK, 2, 1);
  // Each list takes the icon's picture of its own size.
  for (int id = kFirstIcon; id < kFirstIcon + kIconCount; ++id) {
    // Both lists are filled in id order, so one index picks the same icon in either size; AddItem
    // relies on this. LR_SHARED icons belong to the system and are not destroyed here.
    for (const auto& [list, size] : {std::pair{m_largeImages, 48}, std::pair{m_smallImages, 32}}) {
      ImageList_AddIcon(list, reinterpret_cast<HICON>(LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(id),
                                                           IMAGE_ICON, size, size, LR_SHARED)));
    }
  }
  ::SendMessage(m_outlookBar, OBM_SETIMAGELIST, OBIL_LARGE, reinterpret_cast<LPARAM>(m_largeImages));
  ::SendMessage(m_outlookBar, OBM_SETIMAGELIST, OBIL_SMALL, reinterpret_cast<LPARAM>(m_smallImages));
  ::SendMessage(m_outlookBar, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
  ::SendMessage(m_outlookBar, OBM_SETNOTIFYWINDOW, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

// Each folder is added with its flag as folder data, by which GetFolder finds it again. The
// qualification folder comes only when both other flags are set, and its single item is added at
// once, without a settings map.
void CProfileConfigCtrl::CreateFolders(UINT flags) {
  FLOW_METHOD(CProfileConfigCtrl, "CreateFolders");
  const CString localiser = LoadModuleText(kLocaliserCaption);
  const CString scanner = LoadModuleText(kScannerCaption);
  if (flags & kLocaliserFolder) {
    ::SendMessage(m_outlookBar, OBM_ADDFOLDER, kLocaliserFolder, reinterpret_cast<LPARAM>(localiser.GetString()));
  }
  if (flags & kScannerFolder) {
    ::SendMessage(m_outlookBar, OBM_ADDFOLDER, kScannerFolder, reinterpret_cast<LPARAM>(scanner.GetString()));
  }
  if ((flags & kLocaliserFolder) && (flags & kScannerFolder)) {
    const CString qualification = LoadModuleText(kQualificationCaption);
    ::SendMessage(m_outlookBar, OBM_ADDFOLDER, kQualificationFolder,
                  reinterpret_cast<LPARAM>(qualification.GetString()));
    AddItem(ItemTypeQualification, kQualificationItemCaption, nullptr, kQualificationProgId,
            kQualificationIcon);
  }
}

// Turns a folder's flag into its current position in the bar, or -1 when it was not added.
// Positions depend on which folders exist, so callers look them up each time.
int CProfileConfigCtrl::GetFolder(LPARAM data) const {
  const int count = static_cast<int>(::SendMessage(m_outlookBar, OBM_GETFOLDERCOUNT, 0, 0));
  for (int folder = 0; folder < count; ++folder) {
    if (::SendMessage(m_outlookBar, OBM_GETFOLDERDATA, folder, 0) == data) return folder;
  }
  return -1;
}

// The group box in client coordinates, less the margin on each side: a box from x 200 to 600
// leaves 210 to 590 for the page. It is read afresh at each call because the box moves with the
// dialog.
RECT CProfileConfigCtrl::PageArea() const {
  RECT area{};
  ::GetWindowRect(::GetDlgItem(m_hWnd, kGroupBox), &area);
  ScreenToClient(&area);
  InflateRect(&area, -kPageMargin, -kPageMargin);
  return area;
}

bool CProfileConfigCtrl::AddItem(ProfileConfigControlItemType itemType, LONG captionId,
                                 IUnknown* settingsObjectMap, const MString& controlProgId,
                                 LONG iconId) {
  FLOW_METHOD(CProfileConfigCtrl, "AddItem");
  // The low byte of an item type is the flag of the folder it belongs to; without that folder
  // nothing is created.
  const int folder = GetFolder(itemType & 0xFF);
  if (folder < 0) return false;
  stItemRecord record;
  record.progId = controlProgId;
  record.itemType = itemType;
  if (itemType == ItemTypeQualification) {
    // A page that can't be created leaves through FLOW_THROW_ERROR before the item gets an id, so
    // neither m_items nor the bar refers to it.
    CreateQualControl(record);
  } else {
    CreateControl(record, settingsObjectMap);
  }
  const int id = ++m_lastItemId;
  // Moving the record moves only the owning pointer. The page object stays where it is, so
  // record.page remains valid.
  m_items.emplace(id, std::move(record));
  const CString caption = LoadModuleText(static_cast<UINT>(captionId));
  // The id goes into the bar as item data and leads OnShortcutBarNotify back to the record. The
  // caption is only pointed to, so it must last until the message returns.
  OUTBARITEM item{caption.GetString(), static_cast<int>(iconId - kFirstIcon), id};
  ::SendMessage(m_outlookBar, OBM_ADDITEM, folder, reinterpret_cast<LPARAM>(&item));
  return true;
}

void CProfileConfigCtrl::CreateControl(stItemRecord& record, IUnknown* settingsObjectMap) {
  FLOW_METHOD(CProfileConfigCtrl, "CreateControl");
  auto page = std::make_unique<CDQuorinConfigCtrl>();
  if (FAILED(page->Create(record.progId, m_hWnd, PageArea()))) FLOW_THROW_ERROR("ErrorCreatingControl");
  // record.page is a plain pointer for calls through the interface; record.control owns the
  // object. The qualification page works the same way with record.qualification.
  record.page = page.get();
  record.control = std::move(page);
  PreparePage(record, record.control->GetPageWindow(), settingsObjectMap);
}

void CProfileConfigCtrl::CreateQualControl(stItemRecord& record) {
  FLOW_METHOD(CProfileConfigCtrl, "CreateQualControl");
  // This page is a dialog of the module itself, so it is made directly and the record's ProgID
  // isn't used to create it.
  auto page = std::make_unique<CQualificationDlg>();
  if (!page->Create(CQualificationDlg::IDD, this)) FLOW_THROW_ERROR("ErrorCreatingControl");
  const RECT area = PageArea();
  page->SetWindowPos(nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
  ::InvalidateRect(page->m_hWnd, nullptr, TRUE);
  record.page = page.get();
  record.qualification = std::move(page);
  PreparePage(record, record.qualification->m_hWnd, nullptr);
}

void CProfileConfigCtrl::PreparePage(stItemRecord& record, HWND window, IUnknown* settingsObjectMap) {
  // WS_EX_CONTROLPARENT lets the dialog's Tab navigation go into the page's own controls.
  if (window) SetWindowLong(window, GWL_EXSTYLE, GetWindowLong(window, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
  const RECT area = PageArea();
  if (m_selected) m_selected->SetSize(area.right - area.left, area.bottom - area.top);
  // The settings go in before the status is asked for, so that the first status can reflect them.
  record.page->SetSettingsObjectMap(settingsObjectMap);
  VARIANT_BOOL valid = VARIANT_FALSE;
  BSTR hint = nullptr;
  // A page whose status call fails counts as invalid. The hint is dropped here, because
  // SetSelectedCtrl asks again when the page is shown.
  record.valid = SUCCEEDED(record.page->GetValidationStatus(&valid, &hint)) && valid != VARIANT_FALSE;
  SysFreeString(hint);
}

// The two kinds of page give their window in different ways, so the concrete type decides; null,
// or a page of another type, gives null.
HWND CProfileConfigCtrl::PageWindow(IQuorinConfigCtrl* page) {
  if (auto* qualification = dynamic_cast<CQualificationDlg*>(page)) return qualification->m_hWnd;
  if (auto* control = dynamic_cast<CDQuorinConfigCtrl*>(page)) return control->GetPageWindow();
  return nullptr;
}

// Takes a bit number, not a position: 2 looks for the folder whose flag is 4. The range 0 to 30
// bounds the shift, and a folder that was not added is ignored.
void CProfileConfigCtrl::SelectFolder(LONG folder) {
  if (folder < 0 || folder > 30) return;
  const int index = GetFolder(LPARAM{1} << folder);
  if (index < 0) return;
  ::SendMessage(m_outlookBar, OBM_SETSELFOLDER, index, 0);
  // Called directly, so the folder's first page is already selected when this returns.
  OnFolderChange(index, 0);
}

LRESULT CProfileConfigCtrl::OnFolderChange(WPARAM folder, LPARAM) {
  // While this is set, OnShortcutBarNotify ignores folder changes, so the messages sent below
  // can't start another round.
  m_folderChanging = true;
  ::SendMessage(m_outlookBar, OBM_SETSELITEM, 0, 0);
  char16_t text[256] = {};
  OUTBARTEXT read{0, text, 256};
  ::SendMessage(m_outlookBar, OBM_GETITEMTEXT, folder, reinterpret_cast<LPARAM>(&read));
  // Acts as a click on the folder's first item, so a folder change and a real click select a page
  // by the same path.
  OUTBARINFO info{0, text, false};
  // It must be sent, not posted: info and text are locals that the handler reads through pointers.
  SendMessage(OBWM_NOTIFY, OBN_ITEMCLICK, reinterpret_cast<LPARAM>(&info));
  m_folderChanging = false;
  return 0;
}

LRESULT CProfileConfigCtrl::OnShortcutBarNotify(WPARAM code, LPARAM infoParam) {
  const auto* info = reinterpret_cast<const OUTBARINFO*>(infoParam);
  if (code == OBN_ITEMCLICK && info) {
    // The click tells only the item's index, so the folder is asked from the bar; the two together
    // give the item data, which is the key in m_items.
    const WPARAM folder = static_cast<WPARAM>(::SendMessage(m_outlookBar, OBM_GETSELFOLDER, 0, 0));
    const int id = static_cast<int>(::SendMessage(m_outlookBar, OBM_GETITEMDATA, folder, info->index));
    if (const auto found = m_items.find(id); found != m_items.end()) {
      SetSelectedCtrl(found->second.page);
    }
    SetDlgItemText(kGroupBox, info->text ? info->text : u"");
  } else if (code == OBN_FOLDERCHANGE && info && !m_folderChanging) {
    // Posted, so the bar finishes its own handling before the selection changes. Only the index
    // travels, as the info pointer need not outlive this notification.
    PostMessage(kFolderChangeMessage, static_cast<WPARAM>(info->index));
  }
  return TRUE;
}

void CProfileConfigCtrl::SetSelectedCtrl(IQuorinConfigCtrl* page) {
  FLOW_METHOD(CProfileConfigCtrl, "SetSelectedCtrl");
  // Selecting the current page again must not repeat OnDeselected and OnSelected or connect the
  // sink twice.
  if (page == m_selected) return;
  if (m_selected) {
    ::ShowWindow(PageWindow(m_selected), SW_HIDE);
    // The old page is told while its sink is still attached and m_selected still points to it, so
    // an event it raises now is booked to the right item.
    m_selected->OnDeselected();
    m_selected->DetachEventSink(&m_sink);
  }
  // Set before the sink is attached, because OnNotifyValidationStatus books each event to
  // m_selected.
  m_selected = page;
  if (!page) return;
  page->AttachEventSink(&m_sink);
  page->OnSelected();
  const RECT area = PageArea();
  page->SetSize(area.right - area.left, area.bottom - area.top);
  page->SetQuorinApi(m_api);
  VARIANT_BOOL valid = VARIANT_FALSE;
  BSTR hint = nullptr;
  MString shownHint;
  if (SUCCEEDED(page->GetValidationStatus(&valid, &hint))) {
    shownHint = MString::FromBSTR(hint);
  } else {
    // A failed call may have changed valid, so it is reset; the page then counts as invalid and
    // the module's own text stands in for its hint.
    valid = VARIANT_FALSE;
    shownHint = FromCString(LoadModuleText(kValidationFailedHint));
  }
  SysFreeString(hint);
  // Takes the same path as an event, so item, overall status and warning line are up to date
  // before the page is shown.
  OnNotifyValidationStatus(valid != VARIANT_FALSE, shownHint);
  ::ShowWindow(PageWindow(page), SW_SHOW);
}

// Finds the selected page's item id by its pointer; -1, which matches no item, when nothing is
// selected.
int CProfileConfigCtrl::CtrlPtrToId() const {
  for (const auto& [id, record] : m_items) {
    if (record.page == m_selected) return id;
  }
  return -1;
}

// The event doesn't name its page; it is taken as the selected one's, as only that page has the
// sink attached. m_notify gets the status of all pages, the warning only this page's: with the
// shown page valid and another invalid, m_notify gets false and the warning is hidden.
void CProfileConfigCtrl::OnNotifyValidationStatus(bool valid, const MString& hint) {
  if (const auto found = m_items.find(CtrlPtrToId()); found != m_items.end()) {
    found->second.valid = valid;
  }
  if (m_notify) m_notify(CheckFullValidationStatus());
  UpdateValidationWarningText(!valid, hint);
}

// One invalid page makes the whole false; with no items the result is true.
bool CProfileConfigCtrl::CheckFullValidationStatus() const {
  for (const auto& [id, record] : m_items) {
    if (!record.valid) return false;
  }
  return true;
}

void CProfileConfigCtrl::UpdateValidationWarningText(bool show, const MString& hint) {
  const HWND text = ::GetDlgItem(m_hWnd, kWarningText);
  const HWND icon = ::GetDlgItem(m_hWnd, kWarningIcon);
  if (!show) {
    ::ShowWindow(text, SW_HIDE);
    ::ShowWindow(icon, SW_HIDE);
    // The tooltip is switched off but kept, and the next warning reuses it.
    if (m_toolTip) ::SendMessage(m_toolTip, TTM_ACTIVATE, FALSE, 0);
    return;
  }
  MString shown = MString(_T("  ")) + hint + _T("  ");
  ::SetWindowText(text, shown);
  ::ShowWindow(text, SW_SHOW);
  ::ShowWindow(icon, SW_SHOW);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = m_hWnd;
  // The window and this id together name the tool, so a later text update reaches the one added
  // below.
  tool.uId = kWarningText;
  tool.lpszText = const_cast<LPWSTR>(static_cast<const TCHAR*>(shown));
  // The tooltip is created at the first warning; later calls replace only its text.
  if (m_toolTip) {
    ::SendMessage(m_toolTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  } else {
    m_toolTip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0, 0,
                                m_hWnd, nullptr, nullptr, nullptr);
    ::GetWindowRect(text, &tool.rect);
    // The tool is a rectangle in the dialog's client area, not a window, so the tooltip sees the
    // mouse only through the messages that PreTranslateMessage relays.
    ScreenToClient(&tool.rect);
    ::SendMessage(m_toolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    ::SendMessage(m_toolTip, TTM_SETTIPTEXTCOLOR, kWarningColor, 0);
    ::SendMessage(m_toolTip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 65534);
    ::SendMessage(m_toolTip, TTM_SETDELAYTIME, TTDT_INITIAL, 300);
    ::SendMessage(m_toolTip, TTM_SETDELAYTIME, TTDT_RESHOW, 0);
  }
  ::SendMessage(m_toolTip, TTM_ACTIVATE, TRUE, 0);
}

LRESULT CProfileConfigCtrl::OnCtlColorStatic(WPARAM dc, LPARAM control) {
  // The default handling runs first: it supplies the brush to return and may set colours itself,
  // which would overwrite a text colour set before it.
  const LRESULT brush = Default();
  if (reinterpret_cast<HWND>(control) == ::GetDlgItem(m_hWnd, kWarningText)) {
    SetTextColor(reinterpret_cast<HDC>(dc), kWarningColor);
  }
  return brush;
}

BOOL CProfileConfigCtrl::PreTranslateMessage(MSG* msg) {
  if (m_toolTip) {
    ::SendMessage(m_toolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
    if (msg->message == WM_LBUTTONDOWN || msg->message == WM_RBUTTONDOWN) {
      ::SendMessage(m_toolTip, TTM_UPDATE, 0, 0);
    }
    if (msg->message == WM_RBUTTONUP) {
      // Once the tooltip exists, a right button release is dispatched as a mouse move. The target
      // window never sees the release, from which default handling would make a context menu
      // request.
      msg->message = WM_MOUSEMOVE;
      return FALSE;
    }
  }
  return CXTPResizeDialog::PreTranslateMessage(msg);
}

void CProfileConfigCtrl::OnSize(UINT type, int cx, int cy) {
  // The base class moves the group box first, as PageArea measures it. Only the selected page is
  // resized here; the others get their size when they are selected.
  CXTPResizeDialog::OnSize(type, cx, cy);
  if (m_selected) {
    const RECT area = PageArea();
    m_selected->SetSize(area.right - area.left, area.bottom - area.top);
  }
}

void CProfileConfigCtrl::OnDestroy() {
  // The sink is detached while the page still exists, and m_selected is cleared before m_items
  // destroys the pages, so it never points to a deleted one. The API is released last, after the
  // pages that were given it.
  if (m_selected) m_selected->DetachEventSink(&m_sink);
  m_selected = nullptr;
  m_items.clear();
  m_api.Release();
}
