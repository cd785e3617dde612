// CImageCtrl: a static that shows a picture centred and as large as fits without distortion,
// on the button-face colour.
#pragma once

#include <memory>

#include "framework/controls/cgdiplusbitmap.h"
#include "platform/ui/mfc/afxctrls.h"

class CImageCtrl : public CStatic {
 public:
  CImageCtrl();
  ~CImageCtrl() override;

  // The picture shown from the next paint on (null: none); the control owns it.
  void SetBitmap(std::unique_ptr<CGdiPlusBitmap> bitmap);
  CGdiPlusBitmap* GetBitmap() const { return m_bitmap.get(); }

 protected:
  void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  ULONG_PTR m_gdiplusToken = 0;
  std::unique_ptr<CGdiPlusBitmap> m_bitmap;
};
