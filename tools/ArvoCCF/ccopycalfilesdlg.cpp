/*
 * Copies calibration and probe files from a folder the user picks into a fixed folder under the
 * common application data. The source folder is typed or chosen in the tree dialog, and UpdateData
 * moves it between the edit field and m_sourceFolder. OK starts a run: the target is created, the
 * source becomes the current directory, and each pattern is searched and its matches copied one by
 * one. The run collects a count and a list of failures, which are reset at its start and shown in
 * one message at its end.
 */
#include "tools/ArvoCCF/ccopycalfilesdlg.h"

#include "platform/files/fileapi.h"
#include "platform/files/find.h"
#include "platform/files/shell_folders.h"
#include "platform/resources/message.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"
#include "platform/ui/menu.h"
#include "platform/ui/mfc/afxgdi.h"
#include "platform/ui/mfc/afxmodule.h"
#include "platform/ui/paint.h"
#include "tools/ArvoCCF/arvoccfresources.h"
#include "tools/ArvoCCF/caboutdlg.h"
#include "tools/ArvoCCF/ctreedialog.h"

namespace {

const TCHAR* const kPatterns[] = {_T("*.ini"), _T("*.oor"), _T("*.par"), _T("*.probes"), _T("*.prb")};

CString CommonAppDataFolder() {
  TCHAR folder[MAX_PATH] = {};
  if (SUCCEEDED(SHGetFolderPath(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) {
    return folder;
  }
  return _T("C:\\Documents and Settings\\All Users\\Application Data");
}

// A directory entry's name is one component: a separator in it (possible on this file system)
// would lead the copy out of the target folder.
bool IsPlainName(const CString& name) {
  // The names "." and ".." are refused too, because they stand for folders and not for an entry.
  return name.Find(_T('\\')) < 0 && name.Find(_T('/')) < 0 && name != _T(".") && name != _T("..");
}

CString SystemText(DWORD error) {
  TCHAR text[512] = {};
  // The inserts are ignored because no arguments are supplied for them. A code without a system
  // text is shown as a number, for example "error 5".
  if (!FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, 512, nullptr)) {
    CString code;
    code.Format(_T("error %u"), static_cast<unsigned>(error));
    return code;
  }
  // System messages end with a line break, which would leave gaps in the list that Report builds.
  return CString(text).TrimRight();
}

}  // namespace

BEGIN_MESSAGE_MAP(CCopyCalFilesDlg, CDialog)
  ON_WM_SYSCOMMAND()
  ON_WM_PAINT()
  ON_MESSAGE(WM_QUERYDRAGICON, &CCopyCalFilesDlg::OnQueryDragIcon)
  ON_BN_CLICKED(IDC_BROWSE, &CCopyCalFilesDlg::OnBrowse)
END_MESSAGE_MAP()

CCopyCalFilesDlg::CCopyCalFilesDlg(const CString& commandLine, CWnd* parent)
    : CDialog(IDD_ARVOCCF_DIALOG, parent),
      m_sourceFolder(_T("C:\\")),
      m_commandLine(commandLine),
      m_targetFolder(CommonAppDataFolder() + _T("\\Quorin\\Arvo")) {
  m_hIcon = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_MAINFRAME));
}

void CCopyCalFilesDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_SOURCE_FOLDER, m_sourceFolder);
}

BOOL CCopyCalFilesDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (HMENU menu = GetSystemMenu(m_hWnd, FALSE)) {
    CString about;
    about.LoadString(IDS_ABOUTBOX);
    if (!about.IsEmpty()) {
      AppendMenu(menu, MF_SEPARATOR, 0, static_cast<const TCHAR*>(nullptr));
      AppendMenu(menu, MF_STRING, IDM_ABOUTBOX, about);
    }
  }
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  // The argument sets the caption of the Cancel button: "/b:Close" gives "Close". The prefix
  // matches in either case but must open the command line, and everything after it is taken as the
  // caption.
  if (m_commandLine.Left(3).CompareNoCase(_T("/b:")) == 0) {
    SetDlgItemText(IDCANCEL, m_commandLine.Mid(3));
  }
  return TRUE;
}

void CCopyCalFilesDlg::OnSysCommand(UINT id, LPARAM) {
  // The system uses the low four bits of a system command itself, so they are masked off before
  // the comparison: 0x0013 still counts as 0x0010.
  if ((id & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg about;
    about.DoModal();
  } else {
    Default();
  }
}

void CCopyCalFilesDlg::OnPaint() {
  if (!IsIconic(m_hWnd)) {
    Default();
    return;
  }
  CPaintDC dc(this);
  RECT client{};
  GetClientRect(&client);
  // The added 1 rounds an odd remainder up: a client width of 37 with an icon of 32 gives (37 - 32
  // + 1) / 2 = 3.
  const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
  dc.DrawIcon(x, y, m_hIcon);
}

LRESULT CCopyCalFilesDlg::OnQueryDragIcon(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_hIcon); }

void CCopyCalFilesDlg::OnBrowse() {
  // Fetches the typed path first, so that the tree opens at what the user sees in the field.
  UpdateData(TRUE);
  CWaitCursor wait;
  CTreeDialog dialog(this);
  dialog.m_strInitialFolder = m_sourceFolder;
  dialog.m_bViewFiles = m_bViewFiles;
  dialog.DoModal();
  // Without confirmation, both the path and the choice to show files stay as they were.
  if (dialog.m_bOk) {
    m_bViewFiles = dialog.m_bViewFiles;
    m_sourceFolder = dialog.m_strPath;
    UpdateData(FALSE);
  }
  GotoDlgCtrl(GetDlgItem(IDOK));
}

// The base class is not called, since it would close the dialog; the user can go on to copy from
// another folder.
void CCopyCalFilesDlg::OnOK() { CopyFiles(); }

void CCopyCalFilesDlg::CopyFiles() {
  UpdateData(TRUE);
  if (m_sourceFolder.IsEmpty()) {
    ::MessageBox(m_hWnd, _T("Please, enter directory path to Quorin Arvo files."), _T("Error"), MB_ICONWARNING);
    return;
  }
  CWaitCursor wait;
  m_copied = 0;
  m_matched = false;
  m_failures.clear();
  // The target comes before the source check, so it exists afterwards even when the source folder
  // turns out to be inaccessible.
  if (!CreateTargetFolder()) {
    ::MessageBox(m_hWnd, _T("Cannot create ") + m_targetFolder + _T(" folder!"), _T("Error"), MB_ICONERROR);
    return;
  }
  // The patterns carry no folder, so the searches below depend on this change of the current
  // directory.
  if (!SetCurrentDirectory(m_sourceFolder)) {
    ::MessageBox(m_hWnd, _T("Cannot access the specified folder!"), _T("Error"), MB_ICONWARNING);
    return;
  }
  for (const TCHAR* pattern : kPatterns) {
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFile(pattern, &data);
    if (find == INVALID_HANDLE_VALUE) continue;
    // Kept apart from the count, so that Report can tell a folder without matching files from one
    // where nothing was copied.
    m_matched = true;
    do {
      if (CopyOne(data.cFileName)) ++m_copied;
    } while (FindNextFile(find, &data));
    FindClose(find);
  }
  Report();
}

bool CCopyCalFilesDlg::CreateTargetFolder() const {
  // CreateDirectory makes one level at a time. For "C:\A\B" the loop tries "C:" and "C:\A", and
  // the last call makes the full path. Results in the loop are ignored because existing parents
  // fail as well; a real problem shows in the last call.
  for (int slash = m_targetFolder.Find(_T('\\')); slash >= 0; slash = m_targetFolder.Find(_T('\\'), slash + 1)) {
    CreateDirectory(m_targetFolder.Left(slash), nullptr);
  }
  return CreateDirectory(m_targetFolder, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool CCopyCalFilesDlg::CopyOne(const CString& name) {
  if (!IsPlainName(name)) {
    m_failures.push_back({name, static_cast<DWORD>(ERROR_INVALID_NAME)});
    return false;
  }
  const CString source = m_sourceFolder + _T("\\") + name;
  const CString target = m_targetFolder + _T("\\") + name;
  // TRUE makes the copy fail if the target exists, so nothing is replaced before the user has
  // agreed.
  if (CopyFile(source, target, TRUE)) return true;
  DWORD error = GetLastError();
  if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
    const CString question = _T("File '") + target + _T("' already exists.\nWould you like to replace it?");
    // A refusal is the user's choice: it is neither counted as copied nor listed as a failure.
    if (::MessageBox(m_hWnd, question, _T("Confirm File Replace"), MB_ICONWARNING | MB_YESNO) != IDYES) return false;
    if (CopyFile(source, target, FALSE)) return true;
    // The second attempt can fail for another reason, such as a write-protected target, and that
    // is the one to report.
    error = GetLastError();
  }
  m_failures.push_back({name, error});
  return false;
}

void CCopyCalFilesDlg::Report() const {
  if (!m_matched) {
    ::MessageBox(m_hWnd, _T("No Quorin Arvo files were found in the specified folder!"), _T("Result"), MB_ICONWARNING);
    return;
  }
  CString text;
  // This is also reached without any failure, when the user declined each replacement.
  if (m_copied == 0) {
    text = _T("No files were copied!");
  } else {
    text.Format(m_copied == 1 ? _T("%d file was copied.") : _T("%d files were copied."), m_copied);
  }
  for (const Failure& failure : m_failures) {
    text += _T("\n") + failure.name + _T(" was not copied: ") + SystemText(failure.error);
  }
  ::MessageBox(m_hWnd, text, _T("Result"), m_failures.empty() ? MB_ICONINFORMATION : MB_ICONWARNING);
}
