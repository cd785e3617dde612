// For the plate qualification wizard's tests: the picture its picture control shows, and a
// comparison of two pictures.
#pragma once

#include "api/QuorinCtrls/cimagectrl.h"
#include "api/QuorinCtrls/cqualificationplatedlg.h"
#include "platform/ui/mfc/afxmodule.h"

namespace plate_test {

// The picture the wizard's picture control holds, or null.
inline Gdiplus::Bitmap* Picture(HWND dialog) {
  auto* control =
      dynamic_cast<CImageCtrl*>(CWnd::FromHandlePermanent(GetDlgItem(dialog, CQualificationPlateDlg::kPicture)));
  CGdiPlusBitmap* bitmap = control ? control->GetBitmap() : nullptr;
  return bitmap ? static_cast<Gdiplus::Bitmap*>(*bitmap) : nullptr;
}

// Whether the two pictures have the same size and the same pixels on a grid of every fifth.
inline bool SamePixels(Gdiplus::Bitmap* a, Gdiplus::Bitmap* b) {
  if (a->GetWidth() != b->GetWidth() || a->GetHeight() != b->GetHeight()) return false;
  for (UINT y = 0; y < a->GetHeight(); y += 5) {
    for (UINT x = 0; x < a->GetWidth(); x += 5) {
      Gdiplus::Color p, q;
      a->GetPixel(static_cast<INT>(x), static_cast<INT>(y), &p);
      b->GetPixel(static_cast<INT>(x), static_cast<INT>(y), &q);
      if (p.GetValue() != q.GetValue()) return false;
    }
  }
  return true;
}

}  // namespace plate_test
