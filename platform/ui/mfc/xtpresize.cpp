/*
 * Moves a dialog's controls as its client area grows or shrinks. Registration stores each
 * control's rectangle and corner fractions; every WM_SIZE then recomputes the positions from the
 * stored values.
 */
#include "platform/ui/mfc/xtpresize.h"

#include <cmath>

BEGIN_MESSAGE_MAP(CXTPResizeDialog, CDialog)
  ON_WM_SIZE()
END_MESSAGE_MAP()

BOOL CXTPResizeDialog::OnInitDialog() {
  const BOOL result = CDialog::OnInitDialog();
  RECT client{};
  GetClientRect(&client);
  start_ = {client.right, client.bottom};
  return result;
}

BOOL CXTPResizeDialog::SetResize(UINT id, CXTPResizePoint topLeft, CXTPResizePoint bottomRight) {
  HWND control = ::GetDlgItem(m_hWnd, static_cast<int>(id));
  if (!control) return FALSE;
  RECT r{};
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
  // Covers registration before OnInitDialog has recorded a size.
  if (start_.cx == 0 && start_.cy == 0) {
    RECT client{};
    GetClientRect(&client);
    start_ = {client.right, client.bottom};
  }
  anchors_.push_back({control, r, topLeft, bottomRight});
  return TRUE;
}

BOOL CXTPResizeDialog::SetResize(UINT id, const CXTPResizeRect& a) {
  return SetResize(id, CXTPResizePoint{a.left, a.top}, CXTPResizePoint{a.right, a.bottom});
}

void CXTPResizeDialog::LayOut() {
  RECT client{};
  GetClientRect(&client);
  const double dx = client.right - start_.cx, dy = client.bottom - start_.cy;
  // Working from the start rectangle keeps rounding errors from adding up. With dx = 100, a left
  // edge at 50 with fraction 0.5 goes to 100, and a right edge at 150 with fraction 1 goes to 250.
  for (const Anchor& a : anchors_) {
    if (!::IsWindow(a.control)) continue;
    const auto at = [](LONG v, double fraction, double growth) { return static_cast<int>(std::lround(v + fraction * growth)); };
    const int left = at(a.start.left, a.topLeft.x, dx), top = at(a.start.top, a.topLeft.y, dy);
    const int right = at(a.start.right, a.bottomRight.x, dx), bottom = at(a.start.bottom, a.bottomRight.y, dy);
    ::MoveWindow(a.control, left, top, right - left, bottom - top, TRUE);
  }
}

void CXTPResizeDialog::OnSize(UINT, int, int) {
  // The previous procedure handles the size first; LayOut reads the client area itself, so the
  // arguments are unused.
  Default();
  LayOut();
}
