// CStaticEx: a static-text window that paints its own text, always in the largest font that
// fits its client area, through a back buffer.
//
// The owner (a dialog that subclasses one of its statics) writes the text, the fit sample, the
// colours, the format and, for another face than Courier New, an initial font straight into the
// fields below and then invalidates the window. A font put into m_font is handed over: the
// window deletes it when it fits the next one.
//
// Fitting: the fitting text is the fit sample when there is one, else the text. It is refitted
// only when the fitting text or the client size changed since the last fit, stepping one height
// unit at a time from the last height, between 8 and 128: the largest height whose text extent
// is strictly smaller than the client size in both directions. The new font keeps the current
// font's description (face, weight, character set, quality) with the new height.
//
// The window answers WM_GETTEXT with the text it shows and WM_GETFONT with the font it last
// fitted. Only the window's own thread touches it.
#pragma once

#include "platform/ui/mfc/afxctrls.h"
#include "platform/ui/mfc/afxgdi.h"

class CStaticEx : public CStatic {
 public:
  static constexpr int kMinFontHeight = 8;
  static constexpr int kMaxFontHeight = 128;

  CStaticEx();
  ~CStaticEx() override;

  COLORREF m_colorBackground;
  COLORREF m_colorText;
  HFONT m_font = nullptr;
  CString m_text;
  int m_fontHeight = 72;
  // DrawText flags; DT_SINGLELINE and DT_NOCLIP are always added.
  UINT m_format = DT_CENTER;
  CString m_lastFittedText;
  CString m_fitSample;
  CSize m_lastFittedSize;

 protected:
  int OnCreate(LPCREATESTRUCT create);
  void OnPaint();
  LRESULT OnGetText(WPARAM size, LPARAM buffer);
  LRESULT OnGetTextLength(WPARAM, LPARAM);
  LRESULT OnGetFont(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  void FitFont(CDC& dc, CSize available);
  // The current font's description, or the default one (Courier New) without a font.
  LOGFONT CurrentDescription() const;
  CSize Extent(CDC& dc, LOGFONT description, int height, const CString& text) const;
};
