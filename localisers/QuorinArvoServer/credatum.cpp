/*
 * Shows which joints still lack their reference by polling the arm on a window timer. Each Poll
 * hides the markers of the joints found since the last one and sets the timer again. Positions
 * arrive on another thread, which only sets the atomics m_error and m_finished; the next timer
 * tick reads them and closes the window. The handler's links are taken over in the constructor and
 * given back in the destructor.
 */
#include "localisers/QuorinArvoServer/credatum.h"

#include "localisers/QuorinArvoServer/arvoresourcestrings.h"
#include "platform/resources/module.h"
#include "platform/resources/resources.h"
#include "platform/ui/mfc/afxmodule.h"
#include "platform/ui/paint.h"
#include "platform/ui/sound.h"

namespace {

constexpr UINT kRedatumTimer = 1;
constexpr UINT kRedatumPoll = 100;  // ms
constexpr int kRedatumPicture = 201;
constexpr UINT kRedatumIcon = 228;

struct RedatumLayout {
  UINT background;
  UINT positions;  // string: one "x,y" pair per joint
  UINT markers[7];
};
// Markers are listed by joint, starting with joint 1: here joint 1 uses 215 and joint 7 uses 209.
constexpr RedatumLayout kRedatumSevenAxes = {217, 226, {215, 214, 213, 212, 211, 210, 209}};
constexpr RedatumLayout kRedatumSixAxes = {225, 227, {219, 220, 221, 222, 223, 218}};

}  // namespace

// The old links are saved in the initialiser list, before the body replaces them with this
// window's.
CRedatum::CRedatum(UINT finalDelay, cArmHandler* handler, const TCHAR* resources)
    : m_handler(handler), m_axes(handler->GetNumberOfAxes()), m_finalDelay(finalDelay), m_saved(handler->SaveLinks()) {
  // No button events reach the driver while the window exists.
  m_handler->RestoreLinks({this, nullptr, false});
  // Loaded as data only: its resources can be read, but none of its code runs.
  if (resources) m_resources = LoadLibraryEx(resources, nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

CRedatum::~CRedatum() {
  // Comes first, so that the handler no longer points at this window while its members are
  // destroyed.
  m_handler->RestoreLinks(m_saved);
  if (m_icon) DestroyIcon(m_icon);
  if (m_resources) FreeLibrary(m_resources);
}

void CRedatum::OnNewPos(const stArvoPos& position) {
  if (position.errorCode == 0) return;
  int none = 0;
  // Keeps the first error; later ones do not overwrite it. The error is stored before m_finished,
  // so a tick that sees the window finished also sees why.
  if (m_error.compare_exchange_strong(none, position.errorCode)) m_finished.store(true);
}

LRESULT CRedatum::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  m_icon = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(kRedatumIcon));
  ::SendMessage(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
  ::SendMessage(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
  m_picture.SubclassWindow(::GetDlgItem(m_hWnd, kRedatumPicture));
  LoadPictures();
  const SIZE size = m_picture.GetBackgroundSize();
  if (size.cx > 0 && size.cy > 0) {
    ::SetWindowPos(m_picture.m_hWnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    // Grows the picture's size by the window's frame, so that the client area fits the picture
    // exactly.
    RECT frame{0, 0, size.cx, size.cy};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_EXSTYLE)));
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
  }
  CenterWindow(::GetParent(m_hWnd));
  // Silent, because joints already referenced when the window opens should vanish without a beep.
  Poll(false);
  return TRUE;
}

void CRedatum::LoadPictures() {
  // There are layouts for 6 and 7 axes only. With any other number no marker exists, and Poll only
  // waits for the arm to report that all are done.
  if (m_axes != 6 && m_axes != 7) return;
  const RedatumLayout& layout = m_axes == 7 ? kRedatumSevenAxes : kRedatumSixAxes;
  m_picture.SetBackground(layout.background, _T("PNG"), m_resources);
  char16_t text[512] = {};
  const int length = m_resources ? LoadStringW(m_resources, layout.positions, text, 512) : 0;
  const std::vector<stSkyPoint> at =
      ParsePositionPairs(std::u16string_view(text, length > 0 ? static_cast<std::size_t>(length) : 0), m_axes);
  for (int joint = 1; joint <= m_axes; ++joint) {
    m_picture.SetImageItem(joint, layout.markers[joint - 1], _T("PNG"), m_resources, at[joint - 1].x,
                           at[joint - 1].y, true);
  }
}

// Stops the timer and starts it again at the end, so the time spent beeping does not pile up
// ticks. The next tick comes after 100 ms, or after the final delay once all joints are
// referenced.
void CRedatum::Poll(bool sound) {
  ::KillTimer(m_hWnd, kRedatumTimer);
  DWORD mask = 0;
  bool all = false;
  int result = 0;
  // If the state cannot be read, the window ends with that error and the timer stays off.
  if (!m_handler->Cmd_GetJointRedatumState(&mask, &all, &result)) {
    m_error.store(result);
    CDialogImpl::EndDialog(IDCANCEL);
    return;
  }
  if (all) m_finished.store(true);
  for (int joint = 1; joint <= m_axes; ++joint) {
    // Bit 0 stands for joint 1: a mask of 0x05 hides markers 1 and 3. Markers already hidden are
    // skipped, so each joint beeps once.
    if (!(mask & (1u << (joint - 1))) || !m_picture.IsItemVisible(joint)) continue;
    m_picture.ShowItem(joint, false);
    if (sound && m_sounds) {
      Beep(440, 20);
      Beep(660, 20);
      Beep(880, 20);
    }
  }
  ::SetTimer(m_hWnd, kRedatumTimer, all ? m_finalDelay : kRedatumPoll, nullptr);
}

LRESULT CRedatum::OnTimer(UINT, WPARAM id, LPARAM, BOOL&) {
  if (id != kRedatumTimer) return 0;
  // Until something sets m_finished each tick polls again; the tick after that plays the chime and
  // closes the window.
  if (!m_finished.load()) {
    Poll(true);
    return 0;
  }
  ::KillTimer(m_hWnd, kRedatumTimer);
  Beep(522, 100);
  Beep(1046, 300);
  // An arm error seen in OnNewPos also ends here, and turns the result into IDCANCEL.
  CDialogImpl::EndDialog(m_error.load() == 0 ? IDOK : IDCANCEL);
  return 0;
}

LRESULT CRedatum::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  ::KillTimer(m_hWnd, kRedatumTimer);
  // Lets the default handling of WM_DESTROY go on.
  handled = FALSE;
  return 0;
}

LRESULT CRedatum::OnClose(UINT, WPARAM, LPARAM, BOOL&) {
  CDialogImpl::EndDialog(IDCANCEL);
  return 0;
}

LRESULT CRedatum::OnCancel(WORD, WORD, HWND, BOOL&) {
  CDialogImpl::EndDialog(IDCANCEL);
  return 0;
}
