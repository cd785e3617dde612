/*
 * Draws the picture in memory and copies it to the window in one step, so that a repaint does not
 * flicker. OnSize makes the memory DC, the bitmap and the drawing rectangle for the new client
 * area; OnPaint selects the bitmap, lets Draw fill it from that rectangle and the two percentages,
 * and copies it out. Without a resize to a non-empty area there is no buffer and nothing is
 * painted.
 */
#include "api/KeskDScannerCtrls/croidisplayctrl.h"

#include <cmath>

#include "platform/ui/mfc/afxgdi.h"
#include "platform/ui/render.h"

namespace {

// Halves away from zero.
int Round(double value) { return static_cast<int>(std::lround(value)); }

// The polygon filled with fill and framed 2 by 2 pixels in the frame colour.
void FillAndFrame(HDC dc, const POINT (&corners)[4], COLORREF fill) {
  const HRGN region = ::CreatePolygonRgn(corners, 4, ALTERNATE);
  const HBRUSH inside = ::CreateSolidBrush(fill);
  const HBRUSH frame = ::CreateSolidBrush(CRoiDisplayCtrl::kFrameColor);
  ::FillRgn(dc, region, inside);
  ::FrameRgn(dc, region, frame, 2, 2);
  ::DeleteObject(frame);
  ::DeleteObject(inside);
  ::DeleteObject(region);
}

void Line(HDC dc, int x1, int y1, int x2, int y2) {
  ::MoveToEx(dc, x1, y1, nullptr);
  ::LineTo(dc, x2, y2);
}

void Label(HDC dc, int x, int y, const TCHAR* text) { ::TextOut(dc, x, y, text, 1); }

}  // namespace

BEGIN_MESSAGE_MAP(CRoiDisplayCtrl, CWnd)
  ON_WM_SIZE()
  ON_WM_PAINT()
END_MESSAGE_MAP()

CRoiDisplayCtrl::~CRoiDisplayCtrl() { DeleteBackBuffer(); }

void CRoiDisplayCtrl::DeleteBackBuffer() {
  // The DC goes first, because a bitmap cannot be deleted while a DC has it selected.
  if (m_memoryDC) {
    ::SelectObject(m_memoryDC, nullptr);
    ::DeleteDC(m_memoryDC);
    m_memoryDC = nullptr;
  }
  if (m_buffer) {
    ::DeleteObject(m_buffer);
    m_buffer = nullptr;
  }
}

RECT CRoiDisplayCtrl::DrawingRect(int width, int height, bool keepProportions) {
  RECT rect{0, 0, width, height};
  if (keepProportions) {
    // 400 by 100 gives x 100 to 300 and, after the shift, y 20 to 120; 200 by 300 gives the full
    // width and y 120 to 220.
    if (width > 2 * height) {
      rect = {(width - 2 * height) / 2, 0, (width - 2 * height) / 2 + 2 * height, height};
    } else {
      rect = {0, (height - width / 2) / 2, width, (height - width / 2) / 2 + width / 2};
    }
  }
  rect.top += 20;
  rect.bottom += 20;
  return rect;
}

void CRoiDisplayCtrl::OnSize(UINT, int cx, int cy) {
  Default();
  DeleteBackBuffer();
  if (cx != 0 && cy != 0) {
    m_bufferWidth = cx;
    m_bufferHeight = cy;
    const HDC window = ::GetDC(m_hWnd);
    m_memoryDC = ::CreateCompatibleDC(window);
    // Made from the window's DC: a new memory DC holds a monochrome bitmap and would give a buffer
    // without colours.
    m_buffer = ::CreateCompatibleBitmap(window, cx, cy);
    ::ReleaseDC(m_hWnd, window);
  }
  m_drawingRect = DrawingRect(cx, cy, m_keepProportions);
}

void CRoiDisplayCtrl::OnPaint() {
  // Needed even without a buffer: it validates the update region, or Windows would keep sending
  // WM_PAINT.
  CPaintDC paint(this);
  if (!m_memoryDC || !m_buffer) return;
  const HGDIOBJ former = ::SelectObject(m_memoryDC, m_buffer);
  Draw(m_memoryDC);
  ::BitBlt(paint.m_hDC, 0, 0, m_bufferWidth, m_bufferHeight, m_memoryDC, 0, 0, SRCCOPY);
  ::SelectObject(m_memoryDC, former);
}

void CRoiDisplayCtrl::Draw(HDC dc) const {
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  ::SetBkColor(dc, face);
  const HBRUSH background = ::CreateSolidBrush(face);
  const RECT all{0, 0, m_bufferWidth, m_bufferHeight};
  ::FillRect(dc, &all, background);
  ::DeleteObject(background);

  const RECT& r = m_drawingRect;
  // A rectangle 300 wide and 150 high from (0, 20) gives d 100, a top edge from x 100 to 200 at y
  // 16 and a bottom edge from x 50 to 250 at y 120.
  const int d = Round((r.right - r.left) / 3.0);
  const int halfD = static_cast<int>(d * 0.5);
  const POINT field[4] = {{r.left + d, r.top - 4}, {r.right - d, r.top - 4},
                          {r.right - halfD, r.bottom - 50}, {r.left + halfD, r.bottom - 50}};
  FillAndFrame(dc, field, kFieldOfViewColor);

  // A field of view without height has no region to draw.
  const double height = field[3].y - field[0].y;
  // This also keeps the division by height from zero; a drawing rectangle 46 pixels high or less
  // ends here.
  if (height <= 0) return;
  const double z = m_zPercent, y = m_yPercent;
  // In that example z 50 gives height 104, inset 26 and rs 13: y runs from 42 to 94, and the sides
  // follow the slope to x 87 and 213 above, 63 and 237 below.
  const double inset = (height - z * height / 100) * 0.5;
  const int rv = Round(inset);
  const int rs = Round(inset * (d * 0.5) / height);
  const int top = field[0].y + rv, bottom = field[3].y - rv;
  // The region's sides follow the field of view's; then cut to the width.
  const int fieldTopRight = field[1].x + rs, fieldBottomRight = field[2].x - rs;
  int topLeft = field[0].x - rs, topRight = fieldTopRight;
  int bottomLeft = field[3].x + rs, bottomRight = fieldBottomRight;
  // With y 50 a quarter of each edge goes on either side, 32 above and 44 below, which leaves x
  // 119 to 181 and 107 to 193.
  const double cut = (100 - y) / 100;
  const int topInset = Round((topRight - topLeft) * 0.5 * cut);
  const int bottomInset = Round((bottomRight - bottomLeft) * 0.5 * cut);
  topLeft += topInset;
  topRight -= topInset;
  bottomLeft += bottomInset;
  bottomRight -= bottomInset;

  const int zAt = field[2].x;
  Line(dc, zAt + 15, top, zAt + 15, bottom);
  Line(dc, zAt + 10, top, zAt + 20, top);
  Line(dc, zAt + 10, bottom, zAt + 20, bottom);
  Label(dc, zAt + 10, top + (bottom - top) / 2 - 7, _T("Z"));
  const int yAt = field[3].y;
  Line(dc, bottomLeft, yAt + 15, bottomRight, yAt + 15);
  Line(dc, bottomLeft, yAt + 10, bottomLeft, yAt + 20);
  Line(dc, bottomRight, yAt + 10, bottomRight, yAt + 20);
  Label(dc, bottomLeft + (bottomRight - bottomLeft) / 2 - 5, yAt + 8, _T("Y"));

  const POINT region[4] = {{topLeft, top}, {topRight, top}, {bottomRight, bottom}, {bottomLeft, bottom}};
  FillAndFrame(dc, region, kRegionColor);

  const HPEN dotted = ::CreatePen(PS_DOT, 1, kFrameColor);
  const HGDIOBJ formerPen = ::SelectObject(dc, dotted);
  // At 100 there is no gap between region and field to bridge, and at 0 the region has shrunk to a
  // line.
  if (y > 0 && y < 100) {
    Line(dc, bottomLeft, bottom, bottomLeft, yAt);
    Line(dc, bottomRight, bottom, bottomRight, yAt);
  }
  if (z > 0 && z < 100) {
    Line(dc, topRight, top, fieldTopRight, top);
    Line(dc, bottomRight, bottom, fieldBottomRight, bottom);
  }
  ::SelectObject(dc, formerPen);
  ::DeleteObject(dotted);
}
