/*
 * Edits one probe in a modal dialog, working on copies and writing to the caller's probe only on
 * OK. The constructor copies the fields and Fill puts them into the controls. A user's change then
 * runs Validate, which reads the controls back into the members and decides whether OK is enabled.
 * OnOK validates once more before it copies the members out.
 */
#include "localisers/QuorinArvoProbeSettings/cprobeinfoedit.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/chars/utf.h"
#include "platform/ui/mfc/afxmodule.h"
#include "platform/ui/paint.h"

namespace {

constexpr UINT kProbeIcon = 233;
constexpr UINT kNotAvailable = 28;

struct TypeButton {
  int button;
  LONG type;
};
// The ids equal kRenishaw, kHard and kFloating of the class, whose message map reports the clicks.
// A type added here needs a handler entry there as well.
constexpr TypeButton kTypeButtons[] = {{1010, kProbeRenishaw}, {1011, kProbeHard}, {1012, kProbeFloating}};

MString WindowText(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  // The extra character takes the terminating null that GetWindowTextW writes; the resize below
  // cuts it off again.
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  ::GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  return MString(text.c_str());
}

// A positive finite number and nothing else but blanks around it.
bool ReadDiameter(const MString& text, double& value) {
  const std::string ansi = platform::Utf16ToUtf8(std::u16string_view(text, text.GetLength()));
  const char* begin = ansi.c_str();
  char* end = nullptr;
  errno = 0;
  const double parsed = std::strtod(begin, &end);
  // Fails when no number was found or when it lies outside the range of double, such as 1e999.
  if (end == begin || errno == ERANGE) return false;
  while (*end == ' ' || *end == '\t') ++end;
  // strtod also accepts "inf" and "nan", hence the isfinite test. "12.5 " gives 12.5, while
  // "12.5mm" stops at the m and fails, leaving value untouched.
  if (*end != '\0' || !std::isfinite(parsed) || parsed <= 0.0) return false;
  value = parsed;
  return true;
}

// Moves the window, unsized, so that it lies inside the work area as far as it fits.
void KeepInsideWorkArea(HWND window) {
  RECT work{}, r{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  ::GetWindowRect(window, &r);
  // The min pulls the right edge in, and the max comes last so that the left edge wins when the
  // window is too wide. In a work area from 0 to 1920, a window 400 wide at 1700 moves to 1520,
  // and one at -50 moves to 0.
  const LONG x = std::max(work.left, std::min(r.left, work.right - (r.right - r.left)));
  const LONG y = std::max(work.top, std::min(r.top, work.bottom - (r.bottom - r.top)));
  if (x != r.left || y != r.top) ::SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// The dialog keeps a reference to `probe`, which must therefore outlive it. A type without a
// button leaves m_selected at 0: Fill then checks no button, and Validate fails until one is
// checked.
CProbeInfoEdit::CProbeInfoEdit(MArvoProbe& probe, std::vector<MString> takenNames, std::vector<LONG> takenSerials,
                               bool editableIdentity, bool topmost)
    : m_probe(probe),
      m_takenNames(std::move(takenNames)),
      m_takenSerials(std::move(takenSerials)),
      m_editableIdentity(editableIdentity),
      m_topmost(topmost),
      m_name(probe.Name),
      m_diameter(probe.Diameter),
      m_debounceMs(probe.Debounce * 1000.0),
      m_serial(static_cast<LONG>(probe.SerialNo)) {
  for (const TypeButton& entry : kTypeButtons) {
    if (entry.type == probe.TypeInfo) {
      m_selected = entry.button;
      break;
    }
  }
}

CProbeInfoEdit::~CProbeInfoEdit() {
  if (m_icon) DestroyIcon(m_icon);
}

LRESULT CProbeInfoEdit::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  m_icon = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(kProbeIcon));
  ::SendMessage(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
  ::SendDlgItemMessage(m_hWnd, kSerial, EM_SETREADONLY, m_editableIdentity ? FALSE : TRUE, 0);
  for (const TypeButton& entry : kTypeButtons) ::EnableWindow(::GetDlgItem(m_hWnd, entry.button), m_editableIdentity);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), FALSE);
  CenterWindow(::GetParent(m_hWnd));
  KeepInsideWorkArea(m_hWnd);
  Fill();
  if (m_topmost) ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return TRUE;
}

void CProbeInfoEdit::Fill() {
  // Setting a text raises EN_CHANGE. Without this flag, the diameter's change could make Validate
  // read the serial number from a box not yet filled and overwrite m_serial before it is shown.
  m_filling = true;
  ::SetDlgItemTextW(m_hWnd, kName, m_name);
  char diameter[64];
  // Writes six significant digits, so 1.2345678 shows as 1.23457; Validate takes over the text as
  // shown.
  std::snprintf(diameter, sizeof diameter, "%lg", m_diameter);
  ::SetDlgItemTextW(m_hWnd, kDiameter, platform::Utf8ToUtf16(diameter).c_str());
  // Serial number 0 means that the probe has none. It shows as 0 only where the user can replace
  // it, otherwise as the "not available" text.
  if (m_editableIdentity || m_serial != 0) {
    ::SetDlgItemInt(m_hWnd, kSerial, static_cast<UINT>(m_serial), TRUE);
  } else {
    CString text;
    text.LoadString(kNotAvailable);
    ::SetDlgItemTextW(m_hWnd, kSerial, text);
  }
  for (const TypeButton& entry : kTypeButtons) {
    ::CheckDlgButton(m_hWnd, entry.button, entry.button == m_selected ? BST_CHECKED : BST_UNCHECKED);
  }
  m_filling = false;
}

// Stops at the first invalid entry, with the members before it already replaced. They form a
// consistent set only after a true result.
bool CProbeInfoEdit::Validate() {
  m_name = WindowText(::GetDlgItem(m_hWnd, kName));
  if (m_name.GetLength() == 0 ||
      std::any_of(m_takenNames.begin(), m_takenNames.end(), [&](const MString& taken) { return taken == m_name; })) {
    return false;
  }
  HWND diameter = ::GetDlgItem(m_hWnd, kDiameter);
  if (!diameter || !ReadDiameter(WindowText(diameter), m_diameter)) return false;
  // Text that is not a number reads as 0 and so counts as no serial number. Zero is left out of
  // the duplicate test below, so that several probes can go without one.
  if (m_editableIdentity) m_serial = static_cast<LONG>(::GetDlgItemInt(m_hWnd, kSerial, nullptr, TRUE));
  if (m_serial != 0 && std::find(m_takenSerials.begin(), m_takenSerials.end(), m_serial) != m_takenSerials.end()) {
    return false;
  }
  for (const TypeButton& entry : kTypeButtons) {
    if (::IsDlgButtonChecked(m_hWnd, entry.button) == BST_CHECKED) {
      m_selected = entry.button;
      return true;
    }
  }
  return false;
}

LRESULT CProbeInfoEdit::OnChange(WORD, WORD, HWND, BOOL&) {
  if (!m_filling) ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), Validate());
  return 0;
}

LRESULT CProbeInfoEdit::OnOK(WORD, WORD, HWND, BOOL&) {
  // OK is disabled while the entries are not valid; a default-button press then does nothing.
  if (!Validate()) return 0;
  m_probe.Name = m_name;
  m_probe.Diameter = m_diameter;
  // The debounce time has no control here. It is held in milliseconds and goes back to seconds:
  // 0.005 is held as 5.
  m_probe.Debounce = m_debounceMs / 1000.0;
  if (m_editableIdentity) m_probe.SerialNo = static_cast<DWORD>(m_serial);
  // A default only: after a successful Validate, m_selected is a button of the table and the loop
  // sets the type.
  m_probe.TypeInfo = kProbeHard;
  for (const TypeButton& entry : kTypeButtons) {
    if (entry.button == m_selected) m_probe.TypeInfo = entry.type;
  }
  EndDialog(IDOK);
  return 0;
}

LRESULT CProbeInfoEdit::OnCancel(WORD, WORD, HWND, BOOL&) {
  EndDialog(IDCANCEL);
  return 0;
}
