// The progress views of the procedure page: the step bitmap with, drawn over it, the probe's
// current tilt as a red line about a pivot and the points captured so far. Drawn double-buffered
// in one fixed frame: the pivot at (202, 355), tilt 0 up, tilt 90 degrees to the right.
#pragma once

#include <vector>

#include "platform/ui/gdi/wingdi.h"
#include "platform/ui/mfc/afxwnd.h"

class CProcedureView : public CWnd {
 public:
  static constexpr int kPivotX = 202;
  static constexpr int kPivotY = 355;
  static constexpr int kRadius = 274;

  ~CProcedureView() override;

  // The point at tilt `degrees` and radius `radius` of the frame, truncated to pixels.
  static POINT At(double degrees, double radius);

  void SetTilt(double degrees);
  double GetTilt() const { return m_tilt; }
  // The bitmap shown from the next LoadBackground (or the first paint) on.
  void SetBitmap(WORD id);
  WORD GetBitmap() const { return m_bitmapId; }
  void LoadBackground();

  virtual void Compose();
  virtual void ClearMarks() {}
  virtual void Paint();

 protected:
  bool EnsureBuffers(HDC dc);
  void Present(HDC dc);
  void DrawTilt();
  // A buffer of the client's size compatible with the view's; false when it cannot be made.
  bool MakeBuffer(HDC& dc, HBITMAP& bitmap, HGDIOBJ& old) const;
  void CopyBackground(HDC to) const;
  HDC m_compose = nullptr;
  int m_backgroundVersion = 0;  // counts the loads of the background

 private:
  DECLARE_MESSAGE_MAP()
  void OnPaint();

  WORD m_bitmapId = 0;
  bool m_bitmapChanged = true;
  int m_width = 0, m_height = 0;
  HDC m_background = nullptr;
  HBITMAP m_backgroundBitmap = nullptr, m_composeBitmap = nullptr;
  HGDIOBJ m_backgroundOld = nullptr, m_composeOld = nullptr;
  double m_tilt = 0.0;
};

// Static cone: per point of the current direction a quarter arc, green when captured, light red
// otherwise, and a black tick at the angle of each captured point.
class CMethodCONEStatPtView : public CProcedureView {
 public:
  struct Cell {
    double angle = 0.0;
    bool captured = false;
  };

  void SetGridSize(int rows, int columns);
  void MarkCell(int row, int column);
  void ClearCell(int row, int column);
  void SetCurrentRow(int row) {
    m_arcsDirty = m_arcsDirty || row != m_currentRow;
    m_currentRow = row;
  }
  void ClearMarks() override;
  void Compose() override;

  int Rows() const { return m_rows; }
  int Columns() const { return m_columns; }
  const Cell* CellAt(int row, int column) const;
  ~CMethodCONEStatPtView() override;

 private:
  bool Inside(int row, int column) const;
  void DrawArcs(HDC dc) const;

  int m_rows = -1, m_columns = -1, m_currentRow = 0;
  std::vector<Cell> m_cells;
  // The background with the arcs and ticks, drawn again only when they or it change.
  HDC m_arcs = nullptr;
  HBITMAP m_arcsBitmap = nullptr;
  HGDIOBJ m_arcsOld = nullptr;
  bool m_arcsDirty = true;
  int m_arcsBackground = -1;
};

// Dynamic cone: the captured slots of the current sweep as green ring sectors between radius 228
// and 274, with the start and end angles as blue limit lines.
class CMethodCONEDinamPtView : public CProcedureView {
 public:
  static constexpr int kInnerRadius = 228;

  ~CMethodCONEDinamPtView() override;

  void SetLimits(double start, double end) {
    m_start = start;
    m_end = end;
  }
  void ResetSlots(int n);
  bool MarkSlot(int index, double angle);
  void ClearMarks() override { ResetSlots(0); }
  void Compose() override;
  void Paint() override;

  int SlotCount() const { return static_cast<int>(m_slots.size()); }
  bool SlotCaptured(int index) const { return m_slots[static_cast<size_t>(index)].captured; }

 private:
  struct Slot {
    double angle = 0.0;
    bool captured = false;
  };
  void DrawMask();
  void DrawLimits();

  std::vector<Slot> m_slots;
  bool m_dirty = true;
  HDC m_maskDc = nullptr;
  HBITMAP m_mask = nullptr;
  HGDIOBJ m_maskOld = nullptr;
  double m_start = 0.0, m_end = 0.0;
};

// Sphere: the step bitmap alone.
class CMethodSPHEREView : public CProcedureView {
 public:
  void Paint() override;
};
