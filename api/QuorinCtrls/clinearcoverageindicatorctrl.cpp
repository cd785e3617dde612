/*
 * Keeps a copy of the coverage cells and paints them as bands of a vertical bar. SetCells replaces
 * the copy and asks for a repaint; OnPaint reads only that copy, so the caller's array need not
 * outlive the call.
 */
#include "api/QuorinCtrls/clinearcoverageindicatorctrl.h"

#include "platform/ui/mfc/afxgdi.h"

BEGIN_MESSAGE_MAP(CLinearCoverageIndicatorCtrl, CStatic)
  ON_WM_PAINT()
END_MESSAGE_MAP()

void CLinearCoverageIndicatorCtrl::SetCells(int count, const QualificationLinearCoverageCell* cells) {
  // A null pointer or a count of 0 or less gives an empty range, which clears the bar.
  m_cells.assign(cells, cells + (count > 0 && cells ? count : 0));
  // Cells may be set before the window exists; the first paint then shows them.
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CLinearCoverageIndicatorCtrl::OnPaint() {
  CPaintDC paint(this);
  const HDC dc = paint;
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  const HBRUSH background = ::CreateSolidBrush(kBackground);
  ::FillRect(dc, &client, background);
  ::DeleteObject(background);
  const HBRUSH fill = ::CreateSolidBrush(kFill);
  const HPEN outline = ::CreatePen(PS_SOLID, 2, kOutline);
  const HGDIOBJ previousBrush = ::SelectObject(dc, fill);
  const HGDIOBJ previousPen = ::SelectObject(dc, outline);
  const float height = static_cast<float>(client.bottom - client.top);
  for (const QualificationLinearCoverageCell& cell : m_cells) {
    // Window y grows downwards, so fractions are subtracted from the bottom. In a client 200 high,
    // a cell from 0.25 to 0.5 spans y 150 up to y 100.
    const int yTo = client.bottom - static_cast<int>(height * cell.to);
    const int yFrom = client.bottom - static_cast<int>(height * cell.from);
    if (cell.covered != 0.0f) ::Rectangle(dc, 0, yTo, client.right, yFrom);
    ::MoveToEx(dc, client.left, client.bottom, nullptr);
    ::LineTo(dc, client.right, client.bottom);
    ::LineTo(dc, client.right, client.top);
    ::LineTo(dc, client.left, client.top);
    ::LineTo(dc, client.left, client.bottom);
  }
  ::SelectObject(dc, previousBrush);
  ::SelectObject(dc, previousPen);
  ::DeleteObject(fill);
  ::DeleteObject(outline);
}
