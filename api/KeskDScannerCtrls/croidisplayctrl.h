// CRoiDisplayCtrl: the region-of-interest pages' drawing of the scanner's field of view, a
// trapezoid seen from the side (narrow near the scanner at the top, wide at the far end), and
// in it the chosen region with a dimension line and label per axis ("Z" the depth, "Y" along
// the line). It takes no input: the owner writes the two percentages and redraws. Painting
// goes through a back buffer that is made again at each resize only.
#pragma once

#include "platform/ui/mfc/afxwnd.h"

class CRoiDisplayCtrl : public CWnd {
 public:
  static constexpr COLORREF kFieldOfViewColor = RGB(255, 153, 153);
  static constexpr COLORREF kRegionColor = RGB(185, 0, 0);
  static constexpr COLORREF kFrameColor = RGB(128, 0, 0);

  CRoiDisplayCtrl() = default;
  ~CRoiDisplayCtrl() override;

  // The field of view's frame for a client area: with keep proportions the largest centred
  // rectangle twice as wide as high, else the whole area; moved 20 pixels down.
  static RECT DrawingRect(int width, int height, bool keepProportions);

  bool HasBackBuffer() const { return m_buffer != nullptr; }
  const RECT& GetDrawingRect() const { return m_drawingRect; }

  bool m_keepProportions = false;
  float m_yPercent = 0;  // the region's width along the line; 0 draws no region
  float m_zPercent = 0;  // the region's depth; 0 draws no region

 protected:
  void OnSize(UINT type, int cx, int cy);
  void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  void DeleteBackBuffer();
  void Draw(HDC dc) const;

  HDC m_memoryDC = nullptr;
  HBITMAP m_buffer = nullptr;
  int m_bufferWidth = 0;
  int m_bufferHeight = 0;
  RECT m_drawingRect{};
};
