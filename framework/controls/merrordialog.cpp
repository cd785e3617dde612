/*
 * Shows an exception chain in a box that fits its text. The constructor prepares title, message
 * and details before any window exists, and OnInitDialog fills the controls. Layout then does all
 * the sizing from m_text, and runs again when OnDetails has lengthened that text.
 */
#include "framework/controls/merrordialog.h"

#include <algorithm>

#include "framework/controls/merrorwnd.h"
#include "platform/ui/gdi/wingdi.h"
#include "platform/ui/mfc/afxmodule.h"
#include "platform/ui/paint.h"
#include "platform/ui/render.h"

namespace {

constexpr int kMinWidth = 200;
constexpr int kMinHeight = 30;
constexpr int kMaxWidth = 1000;
constexpr int kMaxHeight = 700;
constexpr int kScrollAllowance = 20;

}  // namespace

BEGIN_MESSAGE_MAP(MErrorDialog, CDialog)
  ON_BN_CLICKED(MErrorDialog::kDetailsId, &MErrorDialog::OnDetails)
END_MESSAGE_MAP()

MErrorDialog::MErrorDialog(const MException& error, CWnd* parent)
    : CDialog(kTemplateId, parent) {
  const TCHAR* app = AfxGetAppName();
  m_title = CString(app ? app : _T("")) + _T(" - Error");
  MString codes;
  m_message = CString(static_cast<const TCHAR*>(FormatErrorChain(error, &codes)));
  m_details = CString(_T("Error codes:\n")) + static_cast<const TCHAR*>(codes);
  m_text = m_message;
}

void MErrorDialog::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDOK, m_ok);
  DDX_Control(dx, kDetailsId, m_detailsButton);
  DDX_Control(dx, kIconId, m_icon);
  DDX_Control(dx, kTextId, m_edit);
}

BOOL MErrorDialog::OnInitDialog() {
  // The base call runs DoDataExchange, which binds the control members; they have no window before
  // it.
  CDialog::OnInitDialog();
  SetWindowText(m_title);
  m_detailsButton.EnableWindow(!m_details.IsEmpty());
  Layout();
  return TRUE;
}

void MErrorDialog::OnDetails() {
  // The details can be added only once, so the button goes off with the first click.
  m_detailsButton.EnableWindow(FALSE);
  m_text = m_details.IsEmpty() ? m_message : m_message + _T("\n\n") + m_details;
  Layout();
}

MErrorDialog::TextSize MErrorDialog::MeasureText(HWND edit, const CString& text) {
  HDC dc = ::GetDC(edit);
  // The text must be measured in the edit's own font; the old one is selected back before the DC
  // is released.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessage(edit, WM_GETFONT, 0, 0)));
  int width = 0, height = 0;
  const std::basic_string<TCHAR>& all = text.str();
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find(_T('\n'), start);
    if (end == std::basic_string<TCHAR>::npos) end = all.size();
    std::basic_string<TCHAR> line = all.substr(start, end - start);
    if (!line.empty() && line.back() == _T('\r')) line.pop_back();
    // An empty string has no height, so a blank line is measured as a space.
    if (line.empty()) line = _T(" ");
    const DWORD extent =
        GetTabbedTextExtent(dc, line.c_str(), static_cast<int>(line.size()), 0, nullptr);
    width = std::max(width, static_cast<int>(LOWORD(extent)));
    height += HIWORD(extent);
    start = end + 1;
  }
  SelectObject(dc, old);
  ::ReleaseDC(edit, dc);
  // The width is settled first, because a horizontal scroll bar adds to the height. A text of 1200
  // by 690 becomes 1000 by 710, which is above 700, so it ends as 1020 by 700 with both scroll
  // bars.
  TextSize size{std::max(width, kMinWidth), std::max(height, kMinHeight), false, false};
  if (size.width > kMaxWidth) {
    size.width = kMaxWidth;
    size.height += kScrollAllowance;
    size.horizontalScroll = true;
  }
  if (size.height > kMaxHeight) {
    size.height = kMaxHeight;
    size.width += kScrollAllowance;
    size.verticalScroll = true;
  }
  return size;
}

void MErrorDialog::Layout() {
  // The converted text is both shown and measured, so the size belongs to what the edit holds.
  const CString shown(static_cast<const TCHAR*>(
      ToEditLineBreaks(MString(m_text.GetString()))));
  m_edit.SetWindowText(shown);
  m_icon.SetIcon(LoadIcon(nullptr, MAKEINTRESOURCE(IDI_ERROR)));
  const TextSize size = MeasureText(m_edit.m_hWnd, shown);
  ShowScrollBar(m_edit.m_hWnd, SB_HORZ, size.horizontalScroll);
  ShowScrollBar(m_edit.m_hWnd, SB_VERT, size.verticalScroll);
  m_edit.SetWindowPos(nullptr, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER);

  RECT ok{}, details{};
  m_ok.GetWindowRect(&ok);
  m_detailsButton.GetWindowRect(&details);
  // Only differences of the screen rectangles are used, so they need no conversion to client
  // coordinates.
  const int okWidth = ok.right - ok.left, detailsWidth = details.right - details.left;
  // Centres the two buttons, 10 apart, over the box width: for an edit 200 wide and buttons of 75,
  // left is (350 - 160) / 2 = 95.
  const int left = (size.width + 150 - (okWidth + 10 + detailsWidth)) / 2;
  const int top = size.height + 30;
  m_ok.SetWindowPos(nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  m_detailsButton.SetWindowPos(nullptr, left + okWidth + 10, top, 0, 0,
                               SWP_NOSIZE | SWP_NOZORDER);
  SetWindowPos(nullptr, 0, 0, size.width + 150, size.height + 110, SWP_NOMOVE | SWP_NOZORDER);
}
