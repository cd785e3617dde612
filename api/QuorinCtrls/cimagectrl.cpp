/*
 * Paints a GDI+ picture scaled into a static control. Each control starts GDI+ for itself and
 * shuts it down after its picture is gone.
 */
#include "api/QuorinCtrls/cimagectrl.h"

#include <algorithm>

#include "platform/ui/mfc/afxgdi.h"

BEGIN_MESSAGE_MAP(CImageCtrl, CStatic)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CImageCtrl::CImageCtrl() {
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&m_gdiplusToken, &input, nullptr);
}

CImageCtrl::~CImageCtrl() {
  // The bitmap must go before GdiplusShutdown; left to the member's own destructor it would be
  // deleted after it.
  m_bitmap.reset();
  Gdiplus::GdiplusShutdown(m_gdiplusToken);
}

void CImageCtrl::SetBitmap(std::unique_ptr<CGdiPlusBitmap> bitmap) { m_bitmap = std::move(bitmap); }

void CImageCtrl::OnPaint() {
  CPaintDC paint(this);
  const HDC dc = paint;
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
  Gdiplus::Bitmap* image = m_bitmap ? static_cast<Gdiplus::Bitmap*>(*m_bitmap) : nullptr;
  if (!image || image->GetWidth() == 0 || image->GetHeight() == 0) return;
  const int width = client.right - client.left, height = client.bottom - client.top;
  // The smaller ratio lets the whole picture fit. A 400 by 100 picture in a 200 by 100 client
  // gives min(0.5, 1) = 0.5, so it is drawn 200 by 50 at (0, 25).
  const double scale = std::min(static_cast<double>(width) / image->GetWidth(),
                                static_cast<double>(height) / image->GetHeight());
  const int w = static_cast<int>(image->GetWidth() * scale);
  const int h = static_cast<int>(image->GetHeight() * scale);
  Gdiplus::Graphics graphics(dc);
  graphics.DrawImage(image, width / 2 - w / 2, height / 2 - h / 2, w, h);
}
