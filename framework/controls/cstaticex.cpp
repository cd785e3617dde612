/*
 * Paints a static control's text from a memory bitmap, with a font whose height is searched for on
 * the way. Each paint fills the background, lets FitFont replace the font when the text or the
 * size has changed, draws, and copies the result to the screen in one step, which avoids flicker.
 * The text lives in m_text and not in the window, so the text messages are answered from that
 * field.
 */
#include "framework/controls/cstaticex.h"

#include <algorithm>

#include "platform/chars/tchar.h"

BEGIN_MESSAGE_MAP(CStaticEx, CStatic)
  ON_WM_CREATE()
  ON_WM_PAINT()
  ON_MESSAGE(WM_GETTEXT, &CStaticEx::OnGetText)
  ON_MESSAGE(WM_GETTEXTLENGTH, &CStaticEx::OnGetTextLength)
  ON_MESSAGE(WM_GETFONT, &CStaticEx::OnGetFont)
END_MESSAGE_MAP()

CStaticEx::CStaticEx()
    : m_colorBackground(GetSysColor(COLOR_BTNFACE)), m_colorText(GetSysColor(COLOR_WINDOWTEXT)) {}

CStaticEx::~CStaticEx() {
  if (m_font) ::DeleteObject(m_font);
}

int CStaticEx::OnCreate(LPCREATESTRUCT) {
  if (Default() == -1) return -1;
  // A window that is subclassed gets no WM_CREATE, so the constructor sets the same colour for
  // that case.
  m_colorBackground = GetSysColor(COLOR_BTNFACE);
  return 0;
}

void CStaticEx::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  CDC memory;
  memory.CreateCompatibleDC(&paint);
  CBitmap buffer;
  buffer.CreateCompatibleBitmap(&paint, client.Width(), client.Height());
  CBitmap* previousBitmap = memory.SelectObject(&buffer);
  {
    CBrush background(m_colorBackground);
    memory.FillRect(&client, &background);
  }
  const int previousMode = memory.SetBkMode(TRANSPARENT);
  POINT size{client.Width(), client.Height()};
  memory.DPtoLP(&size);
  // The former font is put back at the end of the paint, so m_font does not stay selected in this
  // DC when a later fit deletes it.
  HGDIOBJ previousFont = ::SelectObject(memory, m_font ? m_font : ::GetStockObject(SYSTEM_FONT));
  memory.SetTextColor(m_colorText);
  FitFont(memory, CSize(size.x, size.y));
  memory.DrawText(m_text, &client, m_format | DT_SINGLELINE | DT_NOCLIP);
  paint.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
  ::SelectObject(memory, previousFont);
  memory.SetBkMode(previousMode);
  memory.SelectObject(previousBitmap);
}

LOGFONT CStaticEx::CurrentDescription() const {
  LOGFONT font{};
  // A handle that GetObject cannot describe in full is treated like no font, and the defaults
  // below apply.
  if (m_font && ::GetObject(m_font, sizeof font, &font) == sizeof font) return font;
  font = LOGFONT{};
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = ANSI_CHARSET;
  font.lfOutPrecision = OUT_TT_PRECIS;
  font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  font.lfQuality = PROOF_QUALITY;
  font.lfPitchAndFamily = DEFAULT_PITCH;
  _tcscpy_s(font.lfFaceName, LF_FACESIZE, _T("Courier New"));
  return font;
}

CSize CStaticEx::Extent(CDC& dc, LOGFONT description, int height, const CString& text) const {
  description.lfHeight = height;
  HFONT font = ::CreateFontIndirect(&description);
  HGDIOBJ previous = ::SelectObject(dc, font);
  const CSize extent = dc.GetTextExtent(text);
  ::SelectObject(dc, previous);
  ::DeleteObject(font);
  return extent;
}

void CStaticEx::FitFont(CDC& dc, CSize available) {
  // With a sample, the height follows the sample alone, so a changing text keeps a steady size.
  const CString& fitting = m_fitSample.IsEmpty() ? m_text : m_fitSample;
  if (fitting == m_lastFittedText && available.cx == m_lastFittedSize.cx &&
      available.cy == m_lastFittedSize.cy) {
    return;
  }
  m_lastFittedText = fitting;
  m_lastFittedSize = available;
  const LOGFONT description = CurrentDescription();
  const auto fits = [&](CSize e) { return e.cx < available.cx && e.cy < available.cy; };
  int n = m_fontHeight;
  // Climbs or descends until n fits and n + 1 does not. With 40 as the largest fitting height, a
  // start at 72 steps down to 40 and a start at 30 steps up to it. The minimum is taken without
  // being measured, so text too large even at 8 is drawn at 8 and may overflow.
  for (;;) {
    const CSize at = Extent(dc, description, n, fitting);
    const CSize above = Extent(dc, description, n + 1, fitting);
    if (fits(at)) {
      if (!fits(above)) break;
      if (++n >= kMaxFontHeight) {
        n = kMaxFontHeight;
        break;
      }
    } else if (--n <= kMinFontHeight) {
      n = kMinFontHeight;
      break;
    }
    // An empty text has zero width at every height and would otherwise be stepped towards a limit;
    // this leaves after one pass.
    if (at.cx == 0 || at.cy == 0) break;  // nothing to fit
  }
  m_fontHeight = n;
  LOGFONT rebuilt = description;
  rebuilt.lfHeight = n;
  HFONT font = ::CreateFontIndirect(&rebuilt);
  ::SelectObject(dc, font);
  // GDI does not delete a font that is selected into a DC, so the new one is selected before the
  // old one goes.
  if (m_font) ::DeleteObject(m_font);
  m_font = font;
}

LRESULT CStaticEx::OnGetText(WPARAM size, LPARAM buffer) {
  if (size == 0 || !buffer) return 0;
  // The size counts the terminating null: for a text of 10 characters and a size of 5, 4
  // characters and the null are written and 4 is returned.
  const auto n = std::min<std::size_t>(static_cast<std::size_t>(m_text.GetLength()), size - 1);
  auto* out = reinterpret_cast<TCHAR*>(buffer);
  std::copy_n(m_text.GetString(), n, out);
  out[n] = 0;
  return static_cast<LRESULT>(n);
}

LRESULT CStaticEx::OnGetTextLength(WPARAM, LPARAM) { return m_text.GetLength(); }

// The font stays the window's own, and the handle is no longer valid once a later fit replaces it.
LRESULT CStaticEx::OnGetFont(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_font); }
