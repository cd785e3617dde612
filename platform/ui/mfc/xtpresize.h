// The resizable dialog: each registered control's corners follow fractions of the dialog's
// growth since it was laid out first (OnInitDialog), so (0, 0) keeps a corner in place and
// (1, 1) moves it with the bottom-right corner of the client area.
#pragma once

#include <vector>

#include "platform/ui/mfc/afxdlg.h"

struct CXTPResizePoint {
  double x;
  double y;
};

// A control's own rectangle as fractions of the dialog: its corners keep their relative place.
struct CXTPResizeRect {
  double left, top, right, bottom;
};

inline constexpr CXTPResizePoint XTP_ANCHOR_TOPLEFT{0, 0};
inline constexpr CXTPResizePoint XTP_ANCHOR_TOPRIGHT{1, 0};
inline constexpr CXTPResizePoint XTP_ANCHOR_BOTTOMLEFT{0, 1};
inline constexpr CXTPResizePoint XTP_ANCHOR_BOTTOMRIGHT{1, 1};

class CXTPResizeDialog : public CDialog {
 public:
  using CDialog::CDialog;

  // FALSE when the dialog has no control `id`.
  BOOL SetResize(UINT id, CXTPResizePoint topLeft, CXTPResizePoint bottomRight);
  BOOL SetResize(UINT id, const CXTPResizeRect& anchors);
  // Lays the registered controls out for the current client size.
  void LayOut();

 protected:
  BOOL OnInitDialog() override;
  void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  struct Anchor {
    HWND control;
    RECT start;  // client coordinates at the dialog's start size
    CXTPResizePoint topLeft, bottomRight;
  };
  SIZE start_{0, 0};
  std::vector<Anchor> anchors_;
};
