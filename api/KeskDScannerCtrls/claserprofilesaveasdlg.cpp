/*
 * Runs a modal dialog until the user gives a usable name or cancels. Opening it puts a free
 * default name, fully selected, into the edit box. OK reads and trims the text and closes the
 * dialog only if the checks pass; otherwise the text is selected again for another try. The
 * profile list is only consulted, and may be null.
 */
#include "api/KeskDScannerCtrls/claserprofilesaveasdlg.h"

#include "framework/controls/moduletext.h"
#include "platform/ui/controls.h"

namespace {

constexpr UINT kNewProfileId = 3;
constexpr UINT kOverwriteId = 4;
constexpr UINT kReservedId = 5;
constexpr UINT kCustomProfileId = 6;
constexpr UINT kDefaultProfileId = 7;
constexpr UINT kEmptyNameId = 8;

}  // namespace

BOOL CLaserProfileSaveAsDlg::OnInitDialog() {
  CXTPResizeDialog::OnInitDialog();
  SetResize(kNameId, XTP_ANCHOR_TOPLEFT, XTP_ANCHOR_TOPRIGHT);
  for (int id : {IDOK, IDCANCEL}) SetResize(id, CXTPResizePoint{0.5, 1}, CXTPResizePoint{0.5, 1});
  m_name = MakeDefaultName();
  UpdateData(FALSE);
  SelectName();
  // FALSE tells the dialog manager that the focus was already set, by SelectName.
  return FALSE;
}

void CLaserProfileSaveAsDlg::DoDataExchange(CDataExchange* dx) { DDX_Text(dx, kNameId, m_name); }

CString CLaserProfileSaveAsDlg::MakeDefaultName() const {
  CString name;
  // With numbers 1 and 2 taken, the loop returns at n = 3. The text resource must contain the
  // number placeholder, or a taken name would repeat forever.
  for (int n = 1;; ++n) {
    name.Format(LoadModuleText(kNewProfileId), n);
    if (!m_list || !m_list->Contains(MString(static_cast<const TCHAR*>(name)))) return name;
  }
}

void CLaserProfileSaveAsDlg::SelectName() {
  const HWND edit = ::GetDlgItem(m_hWnd, kNameId);
  ::SetFocus(edit);
  ::SendMessage(edit, EM_SETSEL, 0, -1);
}

void CLaserProfileSaveAsDlg::OnOK() {
  if (ValidateName()) {
    // Closes directly, because another UpdateData would overwrite the trimmed m_name with the raw
    // text.
    EndDialog(IDOK);
  } else {
    SelectName();
  }
}

bool CLaserProfileSaveAsDlg::ValidateName() {
  if (!UpdateData(TRUE)) return false;
  m_name.Trim();
  if (m_name.IsEmpty()) {
    ::MessageBox(m_hWnd, LoadModuleText(kEmptyNameId), nullptr, MB_ICONERROR | MB_OK);
    return false;
  }
  const CString custom = LoadModuleText(kCustomProfileId);
  const CString deflt = LoadModuleText(kDefaultProfileId);
  const MString name(static_cast<const TCHAR*>(m_name));
  // The translated display names are refused too, since such a profile would look like a built-in
  // one in the list.
  if (m_name.CompareNoCase(custom) == 0 || m_name.CompareNoCase(deflt) == 0 ||
      MLaserProfileSettingsList::IsReserved(name)) {
    CString text;
    text.Format(LoadModuleText(kReservedId), static_cast<const TCHAR*>(deflt), static_cast<const TCHAR*>(custom));
    ::MessageBox(m_hWnd, text, nullptr, MB_ICONERROR | MB_OK);
    return false;
  }
  if (m_list && m_list->Contains(name)) {
    CString text;
    text.Format(LoadModuleText(kOverwriteId), static_cast<const TCHAR*>(m_name));
    return ::MessageBox(m_hWnd, text, nullptr, MB_ICONQUESTION | MB_YESNO) == IDYES;
  }
  return true;
}
