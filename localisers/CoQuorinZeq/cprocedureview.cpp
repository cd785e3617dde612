/*
 * Draws a picture with a tilt needle and capture marks through off-screen buffers. A paint loads
 * the picture into the background buffer if it changed, composes a copy with the marks, draws the
 * needle where the view has one, and copies the result to the window in one step, which avoids
 * flicker. The derived views replace Compose or Paint to add their own layers and cache the costly
 * ones until a mark or the background changes. Marking and SetBitmap only record state; SetTilt is
 * what requests a repaint here.
 */
#include "localisers/CoQuorinZeq/cprocedureview.h"

#include <cmath>

#include "platform/ui/paint.h"
#include "platform/ui/render.h"

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr DWORD kMaskRop = 0x00B8074A;  // black source pixels take the brush, white keep the picture

// PS_INSIDEFRAME keeps the pen's width within an arc's bounding box, and it needs a geometric pen.
HPEN FramePen(int width, COLORREF color) {
  LOGBRUSH brush{BS_SOLID, color, 0};
  return ExtCreatePen(PS_GEOMETRIC | PS_INSIDEFRAME | PS_ENDCAP_FLAT, static_cast<DWORD>(width), &brush, 0, nullptr);
}

void Line(HDC dc, POINT from, POINT to) {
  MoveToEx(dc, from.x, from.y, nullptr);
  LineTo(dc, to.x, to.y);
}

}  // namespace

BEGIN_MESSAGE_MAP(CProcedureView, CWnd)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CProcedureView::~CProcedureView() {
  if (m_background) {
    // The original bitmap is selected back first because GDI does not delete a bitmap that is
    // still selected into a device context.
    SelectObject(m_background, m_backgroundOld);
    DeleteDC(m_background);
  }
  if (m_compose) {
    SelectObject(m_compose, m_composeOld);
    DeleteDC(m_compose);
  }
  if (m_backgroundBitmap) DeleteObject(m_backgroundBitmap);
  if (m_composeBitmap) DeleteObject(m_composeBitmap);
}

// Zero degrees points straight up and positive angles turn clockwise, since y grows downwards: 90
// degrees lies radius pixels to the right of the pivot. Fractions of a pixel are cut off.
POINT CProcedureView::At(double degrees, double radius) {
  const double theta = degrees * kRadiansPerDegree;
  return POINT{static_cast<LONG>(kPivotX + radius * std::sin(theta)),
               static_cast<LONG>(kPivotY - radius * std::cos(theta))};
}

void CProcedureView::SetTilt(double degrees) {
  m_tilt = degrees;
  if (m_hWnd) Invalidate(FALSE);
}

void CProcedureView::SetBitmap(WORD id) {
  m_bitmapId = id;
  m_bitmapChanged = true;
}

bool CProcedureView::EnsureBuffers(HDC dc) {
  // Later paints reuse the buffers, so their size stays that of the client area at the first
  // paint.
  if (m_background && m_compose) return true;
  if (!m_hWnd || !dc) return false;
  RECT client{};
  GetClientRect(&client);
  m_width = client.right;
  m_height = client.bottom;
  m_background = CreateCompatibleDC(dc);
  m_compose = CreateCompatibleDC(dc);
  m_backgroundBitmap = CreateCompatibleBitmap(dc, m_width, m_height);
  m_composeBitmap = CreateCompatibleBitmap(dc, m_width, m_height);
  if (!m_background || !m_compose || !m_backgroundBitmap || !m_composeBitmap) return false;
  m_backgroundOld = SelectObject(m_background, m_backgroundBitmap);
  m_composeOld = SelectObject(m_compose, m_composeBitmap);
  return true;
}

void CProcedureView::LoadBackground() {
  if (!m_background || !m_bitmapChanged) return;
  // Cleared before loading, so a picture that fails to load leaves a white background and is not
  // tried again until SetBitmap is called. The version number tells cached copies that they are
  // outdated.
  m_bitmapChanged = false;
  ++m_backgroundVersion;
  RECT all{0, 0, m_width, m_height};
  FillRect(m_background, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HBITMAP picture = LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(m_bitmapId));
  if (!picture) return;
  BITMAP size{};
  GetObjectW(picture, sizeof size, &size);
  HDC source = CreateCompatibleDC(m_background);
  HGDIOBJ old = SelectObject(source, picture);
  BitBlt(m_background, 0, 0, size.bmWidth, size.bmHeight, source, 0, 0, SRCCOPY);
  SelectObject(source, old);
  DeleteDC(source);
  DeleteObject(picture);
}

// Creates an extra buffer for a derived view on first use, as large as the compose buffer. The
// handles belong to the caller, which must select the old bitmap back before deleting them.
bool CProcedureView::MakeBuffer(HDC& dc, HBITMAP& bitmap, HGDIOBJ& old) const {
  if (dc) return true;
  if (!m_compose) return false;
  dc = CreateCompatibleDC(m_compose);
  bitmap = CreateCompatibleBitmap(m_compose, m_width, m_height);
  if (!dc || !bitmap) return false;
  old = SelectObject(dc, bitmap);
  return true;
}

void CProcedureView::CopyBackground(HDC to) const {
  BitBlt(to, 0, 0, m_width, m_height, m_background, 0, 0, SRCCOPY);
}

void CProcedureView::Compose() {
  BitBlt(m_compose, 0, 0, m_width, m_height, m_background, 0, 0, SRCCOPY);
}

void CProcedureView::Present(HDC dc) {
  BitBlt(dc, 0, 0, m_width, m_height, m_compose, 0, 0, SRCCOPY);
}

void CProcedureView::DrawTilt() {
  HPEN pen = CreatePen(PS_SOLID, 4, RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(m_compose, pen);
  Line(m_compose, POINT{kPivotX, kPivotY}, At(m_tilt, kRadius));
  SelectObject(m_compose, old);
  DeleteObject(pen);
}

void CProcedureView::Paint() {
  LoadBackground();
  Compose();
  DrawTilt();
}

void CProcedureView::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  // BeginPaint and EndPaint run even without buffers; otherwise the window would stay invalid and
  // keep receiving paint messages.
  if (EnsureBuffers(dc)) {
    Paint();
    Present(dc);
  }
  EndPaint(m_hWnd, &ps);
}

bool CMethodCONEStatPtView::Inside(int row, int column) const {
  return !m_cells.empty() && row >= 0 && row < m_rows && column >= 0 && column < m_columns;
}

CMethodCONEStatPtView::~CMethodCONEStatPtView() {
  if (m_arcs) {
    SelectObject(m_arcs, m_arcsOld);
    DeleteDC(m_arcs);
  }
  if (m_arcsBitmap) DeleteObject(m_arcsBitmap);
}

void CMethodCONEStatPtView::SetGridSize(int rows, int columns) {
  // An unchanged size keeps the marks, while a new one clears them. A size of zero or less leaves
  // no cells, and Inside then rejects every index.
  if (!m_cells.empty() && rows == m_rows && columns == m_columns) return;
  m_arcsDirty = true;
  m_rows = rows;
  m_columns = columns;
  m_cells.assign(static_cast<size_t>(rows > 0 && columns > 0 ? rows * columns : 0), Cell{});
}

void CMethodCONEStatPtView::MarkCell(int row, int column) {
  if (!Inside(row, column)) return;
  Cell& cell = m_cells[static_cast<size_t>(row * m_columns + column)];
  // Stores the tilt of this moment, so SetTilt must come before the mark. Cells lie row by row:
  // with 8 columns, row 2 and column 1 is index 17. Marking again replaces the angle.
  cell.angle = GetTilt();
  cell.captured = true;
  m_arcsDirty = true;
}

void CMethodCONEStatPtView::ClearCell(int row, int column) {
  if (!Inside(row, column)) return;
  m_cells[static_cast<size_t>(row * m_columns + column)].captured = false;
  m_arcsDirty = true;
}

const CMethodCONEStatPtView::Cell* CMethodCONEStatPtView::CellAt(int row, int column) const {
  return Inside(row, column) ? &m_cells[static_cast<size_t>(row * m_columns + column)] : nullptr;
}

void CMethodCONEStatPtView::ClearMarks() {
  // Emptying the cells also makes the next SetGridSize allocate afresh, even for the same size.
  m_cells.clear();
  m_rows = m_columns = 0;
  m_arcsDirty = true;
}

void CMethodCONEStatPtView::Compose() {
  // Without the cache buffer the arcs are drawn straight onto the compose buffer at every paint.
  if (!MakeBuffer(m_arcs, m_arcsBitmap, m_arcsOld)) {
    CProcedureView::Compose();
    DrawArcs(m_compose);
    return;
  }
  // The cache holds background and arcs together, so it is rebuilt for a changed mark as well as
  // for a new picture.
  if (m_arcsDirty || m_arcsBackground != m_backgroundVersion) {
    CopyBackground(m_arcs);
    DrawArcs(m_arcs);
    m_arcsDirty = false;
    m_arcsBackground = m_backgroundVersion;
  }
  RECT client{};
  GetClientRect(&client);
  BitBlt(m_compose, 0, 0, client.right, client.bottom, m_arcs, 0, 0, SRCCOPY);
}

void CMethodCONEStatPtView::DrawArcs(HDC dc) const {
  if (!Inside(m_currentRow, 0)) return;
  HPEN black = FramePen(6, RGB(0, 0, 0));
  HPEN open = FramePen(4, RGB(255, 128, 128));
  HPEN done = FramePen(4, RGB(0, 255, 0));
  HGDIOBJ old = SelectObject(dc, open);
  for (int i = 0; i < m_columns; ++i) {
    const Cell& cell = m_cells[static_cast<size_t>(m_currentRow * m_columns + i)];
    // Each column gets a quarter circle from the right round to the top, 3 pixels further in than
    // the one before: column 2 has radius kRadius - 6.
    const int r = kRadius - 3 * i;
    SelectObject(dc, cell.captured ? done : open);
    Arc(dc, kPivotX - r, kPivotY - r, kPivotX + r, kPivotY + r, kPivotX + r, kPivotY, kPivotX,
        kPivotY - r);
  }
  SelectObject(dc, black);
  // A second pass puts the angle ticks over the finished arcs, reaching 30 pixels beyond the outer
  // one.
  for (int i = 0; i < m_columns; ++i) {
    const Cell& cell = m_cells[static_cast<size_t>(m_currentRow * m_columns + i)];
    if (cell.captured) Line(dc, At(cell.angle, kRadius), At(cell.angle, kRadius + 30));
  }
  SelectObject(dc, old);
  DeleteObject(black);
  DeleteObject(open);
  DeleteObject(done);
}

CMethodCONEDinamPtView::~CMethodCONEDinamPtView() {
  if (m_maskDc) {
    SelectObject(m_maskDc, m_maskOld);
    DeleteDC(m_maskDc);
  }
  if (m_mask) DeleteObject(m_mask);
}

void CMethodCONEDinamPtView::ResetSlots(int n) {
  m_slots.assign(static_cast<size_t>(n > 0 ? n : 0), Slot{});
  m_dirty = true;
}

bool CMethodCONEDinamPtView::MarkSlot(int index, double angle) {
  // The first angle for a slot stays; the result tells the caller whether this call filled it.
  if (index < 0 || index >= SlotCount() || m_slots[static_cast<size_t>(index)].captured) return false;
  m_slots[static_cast<size_t>(index)] = Slot{angle, true};
  m_dirty = true;
  return true;
}

// Paints captured sectors black on white, for Compose to turn into colour. The mask covers just
// the half to the right of the pivot.
void CMethodCONEDinamPtView::DrawMask() {
  constexpr int kWidth = kRadius, kHeight = 2 * kRadius;
  if (!m_maskDc) {
    m_maskDc = CreateCompatibleDC(m_compose);
    m_mask = CreateCompatibleBitmap(m_compose, kWidth, kHeight);
    m_maskOld = SelectObject(m_maskDc, m_mask);
  }
  RECT all{0, 0, kWidth, kHeight};
  FillRect(m_maskDc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // The mask's frame: the pivot at (0, 274).
  auto at = [](double degrees, double radius) {
    POINT p = At(degrees, radius);
    return POINT{p.x - kPivotX, p.y - (kPivotY - kRadius)};
  };
  const POINT centre{0, kRadius};
  HGDIOBJ oldPen = SelectObject(m_maskDc, GetStockObject(BLACK_PEN));
  HGDIOBJ oldBrush = SelectObject(m_maskDc, GetStockObject(BLACK_BRUSH));
  size_t i = 0;
  while (i < m_slots.size()) {
    if (!m_slots[i].captured) {
      ++i;
      continue;
    }
    // Neighbouring captured slots merge into one sector: with 0, 1, 2 and 5 captured, there is one
    // for 0 to 2 and another for 5.
    size_t last = i;
    while (last + 1 < m_slots.size() && m_slots[last + 1].captured) ++last;
    const POINT first = at(m_slots[i].angle, kRadius);
    const POINT end = at(m_slots[last].angle, kRadius);
    // Pie draws a whole ellipse when both of its end points coincide, so a run that shrinks to one
    // pixel is drawn as a line.
    if (first.x == end.x && first.y == end.y) {
      Line(m_maskDc, centre, end);
    } else {
      // Pie runs counterclockwise, so the last angle comes first to fill the narrow sector when
      // angles rise with the index.
      Pie(m_maskDc, -kRadius, 0, kRadius, kHeight, end.x, end.y, first.x, first.y);
    }
    i = last + 1;
  }
  // A white quarter disc wipes the sectors near the pivot, leaving a ring outside kInnerRadius.
  SelectObject(m_maskDc, GetStockObject(WHITE_PEN));
  SelectObject(m_maskDc, GetStockObject(WHITE_BRUSH));
  const int r = kInnerRadius;
  const POINT right = at(90.0, r), top = at(0.0, r);
  Pie(m_maskDc, -r, kRadius - r, r, kRadius + r, right.x, right.y, top.x, top.y);
  SelectObject(m_maskDc, oldPen);
  SelectObject(m_maskDc, oldBrush);
  m_dirty = false;
}

void CMethodCONEDinamPtView::Compose() {
  CProcedureView::Compose();
  if (m_dirty || !m_maskDc) DrawMask();
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  // The raster operation colours black mask pixels with the brush selected in the target, so the
  // green brush must be in place before the copy.
  HGDIOBJ old = SelectObject(m_compose, green);
  BitBlt(m_compose, kPivotX, kPivotY - kRadius, kRadius, 2 * kRadius, m_maskDc, 0, 0, kMaskRop);
  SelectObject(m_compose, old);
  DeleteObject(green);
}

void CMethodCONEDinamPtView::DrawLimits() {
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 32, 255));
  HGDIOBJ old = SelectObject(m_compose, pen);
  const POINT pivot{kPivotX, kPivotY};
  Line(m_compose, pivot, At(m_start, kRadius));
  Line(m_compose, pivot, At(m_end, kRadius));
  SelectObject(m_compose, old);
  DeleteObject(pen);
}

void CMethodCONEDinamPtView::Paint() {
  LoadBackground();
  Compose();
  // The limits come before the needle, which therefore stays visible when it passes over them.
  DrawLimits();
  DrawTilt();
}

// This view draws no needle, so the tilt does not appear in its picture.
void CMethodSPHEREView::Paint() {
  LoadBackground();
  Compose();
}
