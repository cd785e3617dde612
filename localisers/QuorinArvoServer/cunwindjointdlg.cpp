/*
 * Other threads only leave data for the dialog: a position under m_positionLock, a close request
 * in an atomic flag, or a posted WM_CLOSE. The dialog's timer picks these up, so pictures change
 * and the dialog ends on its own thread. Initialisation loads every marker hidden, and each Poll
 * turns the latest position into one code per joint. That code is also the id of the marker to
 * show, which ties the numbering in LoadPictures to the codes Poll receives.
 */
#include "localisers/QuorinArvoServer/cunwindjointdlg.h"

#include <cstdlib>
#include <string>

#include "localisers/QuorinArvoServer/arvoresourcestrings.h"
#include "platform/resources/module.h"
#include "platform/resources/resources.h"
#include "platform/ui/mfc/afxmodule.h"
#include "platform/ui/paint.h"

namespace {

constexpr UINT kUnwindTimer = 1;
constexpr UINT kUnwindPoll = 100;  // ms
constexpr int kUnwindPicture = 201;
constexpr UINT kUnwindIcon = 228;
constexpr UINT kPromptTextId = 232;
constexpr Gdiplus::ARGB kGreen = 0xFF00FF00u, kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;

// The arm resource library's ids for one arm kind.
struct UnwindLayout {
  UINT background;
  UINT positions[2];  // strings: the marker positions of the first and second direction
  UINT flags;         // string: the direction flags of the endless joints
  UINT promptPosition;
  UINT promptFont;
  int endless;                 // endless joints: 1, 3, 5 (and 7)
  UINT pictures[4][2][3];      // per endless joint, direction, severity 1 to 3
};

// Example: joint 3 is row 1, so its second direction at severity 2 is pictures[1][1][1], resource
// 273.
constexpr UnwindLayout kUnwindSevenAxes = {
    217, {400, 401}, 402, 406, 407, 4,
    {{{252, 245, 238}, {282, 275, 268}},
     {{250, 243, 236}, {280, 273, 266}},
     {{248, 241, 234}, {278, 271, 264}},
     {{246, 239, 232}, {276, 269, 262}}}};
// The empty fourth row is never read, because the loops stop at endless, here 3.
constexpr UnwindLayout kUnwindSixAxes = {
    225, {403, 404}, 405, 408, 409, 3,
    {{{298, 295, 292}, {307, 304, 301}},
     {{297, 294, 291}, {306, 303, 300}},
     {{296, 293, 290}, {305, 302, 299}},
     {}}};

}  // namespace

// The axis count is clamped to the size of the per-joint arrays that Poll indexes with it.
CUnwindJointDlg::CUnwindJointDlg(int axes, double overwindZone, const TCHAR* resources)
    : m_axes(axes < 0 ? 0 : axes > kJointSlots ? kJointSlots : axes), m_zone(overwindZone) {
  InitializeCriticalSection(&m_positionLock);
  if (resources) m_resources = LoadLibraryEx(resources, nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

CUnwindJointDlg::~CUnwindJointDlg() {
  if (m_icon) DestroyIcon(m_icon);
  if (m_resources) FreeLibrary(m_resources);
  DeleteCriticalSection(&m_positionLock);
}

void CUnwindJointDlg::OnPosition(const stArvoPos& position) {
  cScopedLock lock(m_positionLock);
  // The whole structure is copied under the lock, so Poll cannot read a half-written position.
  m_position = position;
}

void CUnwindJointDlg::OnButtonEvent(const ArvoButtonEvent& event) {
  const bool release = event.type == ButtonEvent_ShortUp || event.type == ButtonEvent_LongUp ||
                       event.type == ButtonEvent_DoubleUp;
  // m_inRange is the result of the last Poll and false before the first one, so a release while a
  // joint is still out of range is ignored. The timer does the closing.
  if (release && m_inRange.load()) m_close.store(true);
}

void CUnwindJointDlg::EndDialog() {
  // Posted rather than called, as the caller may be on another thread. Before WM_INITDIALOG and
  // after WM_DESTROY the handle is null and nothing happens.
  if (HWND window = m_window.load()) ::PostMessage(window, WM_CLOSE, 0, 0);
}

void CUnwindJointDlg::RunModal() { DoModal(::GetActiveWindow()); }

std::u16string CUnwindJointDlg::ResourceString(UINT id) const {
  if (!m_resources) return {};
  char16_t text[512] = {};
  // The buffer holds 511 characters and the terminator; a longer string is cut. A missing string
  // comes back empty.
  const int length = LoadStringW(m_resources, id, text, 512);
  return std::u16string(text, length > 0 ? static_cast<std::size_t>(length) : 0);
}

LRESULT CUnwindJointDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  m_window.store(m_hWnd);
  {
    cScopedLock lock(m_positionLock);
    // Drops a position that arrived before the window was initialised.
    m_position = stArvoPos{};
  }
  m_icon = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(kUnwindIcon));
  ::SendMessage(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
  ::SendMessage(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
  m_picture.SubclassWindow(::GetDlgItem(m_hWnd, kUnwindPicture));
  LoadPictures();
  const SIZE size = m_picture.GetBackgroundSize();
  // Without a background picture the size is 0 and the dialog keeps its template size. Otherwise
  // the client area is made as large as the picture, with the frame added around it.
  if (size.cx > 0 && size.cy > 0) {
    ::SetWindowPos(m_picture.m_hWnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    RECT frame{0, 0, size.cx, size.cy};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_EXSTYLE)));
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
  }
  // Centred only now, because the resizing above keeps the top left corner in place.
  CenterWindow(::GetParent(m_hWnd));
  ::SetTimer(m_hWnd, kUnwindTimer, kUnwindPoll, nullptr);
  return TRUE;
}

void CUnwindJointDlg::LoadPictures() {
  if (m_axes != 6 && m_axes != 7) return;
  const UnwindLayout& layout = m_axes == 7 ? kUnwindSevenAxes : kUnwindSixAxes;
  m_picture.SetBackground(layout.background, _T("PNG"), m_resources);
  // The loops below index the flags and the positions up to endless - 1, so both parsers must
  // return at least that many entries.
  const std::vector<int> flags = ParseFlags(ResourceString(layout.flags), layout.endless);
  for (int direction = 0; direction < 2; ++direction) {
    const std::vector<stSkyPoint> at = ParsePositionPairs(ResourceString(layout.positions[direction]), layout.endless);
    for (int e = 0; e < layout.endless; ++e) {
      const int joint = 2 * e + 1;
      for (int severity = 1; severity <= 3; ++severity) {
        // Joint 3, second direction, severity 2 gives 300 + 10 + 2 = 312. The three severities
        // share one position, and all start hidden.
        m_picture.SetImageItem(joint * 100 + 10 * direction + severity, layout.pictures[e][direction][severity - 1],
                               _T("PNG"), m_resources, at[e].x, at[e].y, false);
      }
    }
  }
  // Endless joints are every other one: e = 3 is joint 7, at index 6.
  for (int e = 0; e < layout.endless; ++e) m_direction[2 * e] = flags[e] != 0;
  const stSkyPoint prompt = ParsePromptPosition(ResourceString(layout.promptPosition));
  const stSkyFont font = ParsePromptFont(ResourceString(layout.promptFont));
  CString text;
  text.LoadString(kPromptTextId);
  m_picture.SetTextItem(kPromptItem, text.str(), kGreen, true, kBlack, font.family,
                        static_cast<float>(font.points), prompt.x, prompt.y, false);
}

UINT CUnwindJointDlg::Poll() {
  stArvoPos position;
  {
    cScopedLock lock(m_positionLock);
    // Copied out so that the lock is not held during the picture work below.
    position = m_position;
  }
  // A position with an error changes nothing: markers, prompt and m_inRange keep their last state.
  if (position.errorCode != 0) return kUnwindPoll;
  bool inRange = true;
  int unwound = 0;
  for (int j = 0; j < m_axes; ++j) {
    const DWORD value = position.pulseWords[j];
    const int code = UnwindJointCode(j, value, m_direction[j], m_zone);
    // The last digit is the severity: 311 still counts as in range, 312 does not. This stands
    // before the skip of unchanged values, since every joint must count in each poll.
    if (code % 10 >= 2) inRange = false;
    if (code == 0) ++unwound;
    if (value == m_shown[j]) continue;
    // Only the raw value is remembered; the old code is worked out again from it, to hide the
    // marker that was shown.
    const int previous = UnwindJointCode(j, m_shown[j], m_direction[j], m_zone);
    m_shown[j] = value;
    if (previous != code) {
      if (previous) m_picture.ShowItem(previous, false);
      if (code) m_picture.ShowItem(code, true);
    }
    if (!m_showCounts) continue;
    POINT at{};
    if (code && m_picture.GetItemPosition(code, &at)) {
      // The winding count is the signed upper half of the word: 0xFFFE0123 gives -2, shown as "2".
      const std::string count = std::to_string(std::abs(static_cast<short>(value >> 16)));
      // The count takes the marker's position and an id without the severity: 312 gives 31 + 1000
      // = 1031, so a change of severity keeps the same text item.
      m_picture.SetTextItem(code / 10 + 1000, std::u16string(count.begin(), count.end()), kWhite, true, kBlack, u"", 0,
                            at.x, at.y, true);
    } else if (!code && previous) {
      m_picture.ShowItem(previous / 10 + 1000, false);
    }
  }
  m_inRange.store(inRange);
  m_picture.ShowItem(kPromptItem, inRange);
  if (m_autoClose && unwound == m_axes) {
    m_close.store(true);
    // The delay becomes the next timer interval, and the tick after it closes the dialog.
    return m_autoCloseDelay;
  }
  return kUnwindPoll;
}

// The timer is stopped during the evaluation and set again with the interval Poll returns. A close
// request is seen at the start of a tick, before any further evaluation.
LRESULT CUnwindJointDlg::OnTimer(UINT, WPARAM id, LPARAM, BOOL&) {
  if (id != kUnwindTimer) return 0;
  ::KillTimer(m_hWnd, kUnwindTimer);
  if (m_close.load()) {
    CDialogImpl::EndDialog(IDOK);
    return 0;
  }
  ::SetTimer(m_hWnd, kUnwindTimer, Poll(), nullptr);
  return 0;
}

LRESULT CUnwindJointDlg::OnClose(UINT, WPARAM, LPARAM, BOOL&) {
  CDialogImpl::EndDialog(IDCANCEL);
  return 0;
}

LRESULT CUnwindJointDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  // Cleared so that a later EndDialog from another thread finds no window to post to.
  m_window.store(nullptr);
  ::KillTimer(m_hWnd, kUnwindTimer);
  // Lets the default handling of WM_DESTROY go on.
  handled = FALSE;
  return 0;
}

LRESULT CUnwindJointDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  CDialogImpl::EndDialog(IDCANCEL);
  return 0;
}
