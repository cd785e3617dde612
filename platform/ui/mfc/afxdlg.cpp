/*
 * Creates dialogs from templates, binds them to their CDialog objects and moves data between
 * controls and variables. Make passes the object to DialogProc, which subclasses the new window
 * and calls OnInitDialog to load the controls; OnOK saves them back. The DDX functions take their
 * direction from m_bSaveAndValidate and record the control in the CDataExchange, so that Fail can
 * return to it and leave the exchange by an exception.
 */
#include "platform/ui/mfc/afxdlg.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/chars/utf.h"

// IsDialogMessage turns Enter and Esc into commands too, so the keys reach the same handlers as
// the buttons.
BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, &CDialog::OnOK)
  ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

namespace {

std::string Narrow(const CString& text) { return platform::ToTString<char>(std::basic_string_view<TCHAR>(text.str())); }
CString Tchars(const std::string& text) { return CString(platform::ToTString<TCHAR>(std::string_view(text))); }

CString Prompt(const char* format, const std::string& low, const std::string& high) {
  std::string text = format;
  const auto put = [&](const char* mark, const std::string& value) {
    const auto at = text.find(mark);
    if (at != std::string::npos) text.replace(at, 2, value);
  };
  put("%1", low);
  put("%2", high);
  return Tchars(text);
}

// Fifteen digits show 0.1 as "0.1"; seventeen would give 0.10000000000000001.
std::string Number(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", v);
  return buffer;
}

// The control's text without blanks around it.
std::string Text(CDataExchange* dx, int id) {
  HWND control = dx->PrepareEditCtrl(id);
  CString text = CWnd::FromHandle(control)->GetWindowTextString();
  return Narrow(text.Trim());
}

void Put(CDataExchange* dx, int id, const std::string& text) {
  ::SetWindowText(dx->PrepareEditCtrl(id), Tchars(text));
}

bool ParseLong(const std::string& text, long long& value) {
  // strtoll would read an empty text as 0 and report no error.
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 10);
  // errno catches overflow, and the end check refuses trailing characters, as in "12a".
  return errno == 0 && *end == '\0';
}

}  // namespace

HWND CDataExchange::PrepareCtrl(int id) {
  m_lastControl = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  m_lastIsEdit = false;
  return m_lastControl;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
  HWND control = PrepareCtrl(id);
  // Must follow PrepareCtrl, which resets the flag.
  m_lastIsEdit = true;
  return control;
}

void CDataExchange::Fail(const TCHAR* prompt) {
  // The box comes first because it takes the focus, which is then given back to the control.
  if (prompt) AfxMessageBox(prompt, MB_ICONEXCLAMATION);
  if (m_lastControl) {
    ::SetFocus(m_lastControl);
    if (m_lastIsEdit) ::SendMessage(m_lastControl, EM_SETSEL, 0, -1);
  }
  throw Failed{};
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
  if (!dx->m_bSaveAndValidate) return Put(dx, id, std::to_string(value));
  long long v = 0;
  // Fail throws, so `value` keeps its old content. 3000000000 parses as a long long but is above
  // INT32_MAX and is refused here.
  if (!ParseLong(Text(dx, id), v) || v < INT32_MIN || v > INT32_MAX) dx->Fail(_T("Please enter an integer."));
  value = static_cast<int>(v);
}

void DDX_Text(CDataExchange* dx, int id, UINT& value) {
  if (!dx->m_bSaveAndValidate) return Put(dx, id, std::to_string(value));
  long long v = 0;
  // Parsing as signed lets "-1" be refused instead of wrapping to 4294967295.
  if (!ParseLong(Text(dx, id), v) || v < 0 || v > UINT32_MAX) dx->Fail(_T("Please enter a positive integer."));
  value = static_cast<UINT>(v);
}

void DDX_Text(CDataExchange* dx, int id, double& value) {
  if (!dx->m_bSaveAndValidate) return Put(dx, id, Number(value));
  const std::string text = Text(dx, id);
  char* end = nullptr;
  errno = 0;
  const double v = text.empty() ? 0 : std::strtod(text.c_str(), &end);
  // For an empty text `end` is still null, so the empty test must come first.
  if (text.empty() || *end != '\0' || errno == ERANGE) dx->Fail(_T("Please enter a number."));
  value = v;
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND control = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    value = CWnd::FromHandle(control)->GetWindowTextString();
  } else {
    ::SetWindowText(control, value);
  }
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    value = static_cast<int>(::SendMessage(control, BM_GETCHECK, 0, 0));
  } else {
    ::SendMessage(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
  }
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // The exchange runs on load and again on save; a control already attached is left alone.
  if (control.m_hWnd) return;
  if (!control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd)) dx->Fail();
}

// Call it right after the DDX_Text for the same control, since Fail returns to the last one
// prepared. Both bounds are allowed values.
void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max) {
  if (dx->m_bSaveAndValidate && (value < min || value > max)) {
    dx->Fail(Prompt("Please enter an integer between %1 and %2.", std::to_string(min), std::to_string(max)));
  }
}

void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT min, UINT max) {
  if (dx->m_bSaveAndValidate && (value < min || value > max)) {
    dx->Fail(Prompt("Please enter an integer between %1 and %2.", std::to_string(min), std::to_string(max)));
  }
}

void DDV_MinMaxDouble(CDataExchange* dx, double const& value, double min, double max) {
  if (dx->m_bSaveAndValidate && (value < min || value > max)) {
    dx->Fail(Prompt("Please enter a number between %1 and %2.", Number(min), Number(max)));
  }
}

INT_PTR CDialog::DialogProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_INITDIALOG) return FALSE;
  auto* dialog = reinterpret_cast<CDialog*>(lParam);
  // From here on messages reach the object; the ones before WM_INITDIALOG get the default
  // handling.
  dialog->SubclassWindow(hwnd);
  return dialog->OnInitDialog();
}

HWND CDialog::Make(UINT templateId, HWND parent) {
  m_nIDHelp = templateId;
  return ::CreateDialogParam(AfxGetResourceHandle(), MAKEINTRESOURCE(templateId), parent, &CDialog::DialogProc,
                             reinterpret_cast<LPARAM>(this));
}

INT_PTR CDialog::DoModal() {
  HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : GetActiveWindow();
  // A child window cannot own a dialog, so its top-level ancestor does.
  if (owner && (::GetWindowLong(owner, GWL_STYLE) & WS_CHILD)) owner = ::GetAncestor(owner, GA_ROOT);
  HWND hwnd = Make(m_nIDHelp, owner);
  if (!hwnd) return -1;
  return platform::ui::RunModalLoop(hwnd, owner, [this](MSG& msg) {
    // Offers the message to the window objects from its target up to the dialog, innermost first,
    // and stops there so that the owner's are not asked.
    for (HWND h = msg.hwnd; h; h = ::GetParent(h)) {
      CWnd* wnd = CWnd::FromHandlePermanent(h);
      if (wnd && wnd->PreTranslateMessage(&msg)) return true;
      if (h == m_hWnd) break;
    }
    return false;
  });
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  m_pParentWnd = parent;
  return Make(templateId, parent ? parent->m_hWnd : nullptr) != nullptr;
}

// The result TRUE lets the system set the first focus; an override that sets it itself returns
// FALSE.
BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // If the check fails, the dialog stays open.
  if (UpdateData(TRUE)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* msg) { return ::IsDialogMessage(m_hWnd, msg); }

void CDialog::GotoDlgCtrl(CWnd* control) {
  // Unlike SetFocus, this message also keeps the default button's state up to date.
  if (control) ::SendMessage(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control->m_hWnd), TRUE);
}
