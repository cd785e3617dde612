// CStaticFontScaler: a static that paints its text itself, word-wrapped in the largest of a
// fixed list of font heights that fits its client area (the smallest when none fits).
#pragma once

#include "platform/ui/mfc/afxctrls.h"

class CStaticFontScaler : public CStatic {
 public:
  // Cell heights tried, largest first.
  static constexpr int kHeights[] = {64, 56, 48, 40, 36, 32, 28, 24, 20, 18, 16, 14, 12, 8, 6};

  CStaticFontScaler() = default;
  ~CStaticFontScaler() override = default;

  // text null: the window text; width 0 or less: the client rectangle. The height drawn with.
  int DrawTextScaled(HDC dc, const TCHAR* text, int width, int height);

 protected:
  // The button-face colour, then the window text scaled into the client rectangle.
  void OnPaint();
  DECLARE_MESSAGE_MAP()
};
