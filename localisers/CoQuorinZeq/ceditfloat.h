// CEditFloat: an edit for a decimal number with a fixed number of decimals. It filters the
// typed keys, takes the sign from the "-" and "+" keys, and shows the value reformatted (and
// clamped to its range when asked) when keyboard input leaves it and at every paint. The
// decimal separator is always ".".
#pragma once

#include "platform/ui/mfc/afxctrls.h"

class CEditFloat : public CEdit {
 public:
  int decimals = 2;
  bool rangeCheck = false;
  double minimum = 0.0;
  double maximum = 0.0;

  // The leading number of the text, 0 when there is none.
  double Value() const;
  void Reformat();

 private:
  DECLARE_MESSAGE_MAP()
  void OnChar(UINT ch, UINT repeat, UINT flags);
  void OnKillFocus(CWnd* next);
  void OnPaint();
};
