/*
 * Paints a static's text by trying the listed font heights from the largest down, measuring each
 * with word wrap and drawing with the first that fits.
 */
#include "api/QuorinCtrls/cstaticfontscaler.h"

#include <iterator>

#include "platform/ui/mfc/afxgdi.h"

BEGIN_MESSAGE_MAP(CStaticFontScaler, CStatic)
  ON_WM_PAINT()
END_MESSAGE_MAP()

void CStaticFontScaler::OnPaint() {
  CPaintDC paint(this);
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  ::FillRect(paint, &client, ::GetSysColorBrush(COLOR_BTNFACE));
  DrawTextScaled(paint, nullptr, client.right - client.left, client.bottom - client.top);
}

int CStaticFontScaler::DrawTextScaled(HDC dc, const TCHAR* text, int width, int height) {
  CString windowText;
  if (!text) {
    GetWindowText(windowText);
    text = windowText.GetString();
  }
  // Height is replaced together with width, even if the caller gave one.
  if (width <= 0) {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    width = client.right - client.left;
    height = client.bottom - client.top;
  }
  LOGFONT description{};
  // WM_GETFONT returns null for a control on the system font. Only the height of the description
  // changes below; face and weight stay.
  const HGDIOBJ current = reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT));
  ::GetObject(current ? current : ::GetStockObject(DEFAULT_GUI_FONT), sizeof description, &description);
  const int previousMode = ::SetBkMode(dc, TRANSPARENT);
  int drawn = 0;
  for (int fontHeight : kHeights) {
    description.lfHeight = fontHeight;
    const HFONT font = ::CreateFontIndirect(&description);
    const HGDIOBJ previous = ::SelectObject(dc, font);
    RECT measured{0, 0, width, height};
    ::DrawText(dc, text, -1, &measured, DT_WORDBREAK | DT_CALCRECT);
    // With DT_CALCRECT a word wider than the area widens the rectangle, so the width test rejects
    // heights that would cut it.
    const bool fits = measured.right - measured.left <= width && measured.bottom - measured.top <= height;
    if (fits || fontHeight == kHeights[std::size(kHeights) - 1]) {
      RECT area{0, 0, width, height};
      ::DrawText(dc, text, -1, &area, DT_WORDBREAK | DT_LEFT | DT_TOP);
      // Non-zero ends the loop, but only after the font is deselected and deleted.
      drawn = fontHeight;
    }
    ::SelectObject(dc, previous);
    ::DeleteObject(font);
    if (drawn) break;
  }
  ::SetBkMode(dc, previousMode);
  return drawn;
}
