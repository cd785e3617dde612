// CLinearCoverageIndicatorCtrl: the plate qualification wizard's vertical coverage bar. Each
// cell is an interval of the plate, 0 at the bottom and 1 at the top; a covered one is a green
// band with a grey outline, on a dark background.
#pragma once

#include <vector>

#include "api/interfaces/quorinapifacets.h"
#include "platform/ui/mfc/afxctrls.h"

class CLinearCoverageIndicatorCtrl : public CStatic {
 public:
  static constexpr COLORREF kBackground = RGB(32, 32, 32);
  static constexpr COLORREF kFill = RGB(0, 255, 0);
  static constexpr COLORREF kOutline = RGB(96, 96, 96);

  CLinearCoverageIndicatorCtrl() = default;
  ~CLinearCoverageIndicatorCtrl() override = default;

  // Copies of the first count cells (none for count 0 or less); invalidates the bar.
  void SetCells(int count, const QualificationLinearCoverageCell* cells);

 protected:
  void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  std::vector<QualificationLinearCoverageCell> m_cells;
};
