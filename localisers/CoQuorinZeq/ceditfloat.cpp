/*
 * Controls typing by choosing whether a key reaches the standard edit: Default() lets it through,
 * and returning without it drops the key. Reformat reads the text through Value and writes it back
 * in normal form.
 */
#include "localisers/CoQuorinZeq/ceditfloat.h"

#include <cstdlib>
#include <cwctype>
#include <string>

#include "framework/core/mtextfile.h"

BEGIN_MESSAGE_MAP(CEditFloat, CEdit)
  ON_WM_CHAR()
  ON_WM_KILLFOCUS()
  ON_WM_PAINT()
END_MESSAGE_MAP()

double CEditFloat::Value() const {
  const std::string text = MTextFile::EncodeUtf8(std::u16string(GetWindowTextString()));
  return std::strtod(text.c_str(), nullptr);
}

void CEditFloat::Reformat() {
  double value = Value();
  if (rangeCheck) {
    if (value < minimum) value = minimum;
    if (value > maximum) value = maximum;
  }
  // The format is itself formatted: decimals = 2 gives "%.2f", so 3.14159 becomes "3.14".
  CString format, text;
  format.Format(_T("%%.%df"), decimals);
  text.Format(format, value);
  // Writing only on a difference matters because OnPaint calls this: setting the text repaints the
  // edit, which would otherwise never settle.
  if (text != GetWindowTextString()) SetWindowText(text);
}

void CEditFloat::OnChar(UINT ch, UINT, UINT) {
  const CString text = GetWindowTextString();
  const int point = text.Find(_T('.'));
  int start = 0, end = 0;
  GetSel(start, end);
  if (ch == _T('\b')) {
    Default();
  } else if (ch == _T('.')) {
    if (point < 0 && decimals > 0) Default();
  } else if (std::iswdigit(static_cast<wint_t>(ch))) {
    // With two decimals, "1.25" refuses a digit at its end but takes one before the point or over
    // a selection.
    if (point < 0 || start <= point || text.GetLength() - point - 1 < decimals || start != end) Default();
  } else if (ch == _T('-')) {
    if (text.Find(_T('-')) < 0 && (!rangeCheck || !(minimum > 0.0))) {
      // The sign goes in front wherever the caret is, and the selection moves along by one.
      SetWindowText(CString(_T("-")) + text);
      SetSel(start + 1, end + 1);
    }
  } else if (ch == _T('+')) {
    if (text.Find(_T('-')) >= 0) {
      SetWindowText(text.Mid(1));
      const int length = GetWindowTextLength();
      SetSel(length, length);
      SetSel(start > 0 ? start - 1 : 0, end > 0 ? end - 1 : 0, TRUE);
    }
  }
}

void CEditFloat::OnKillFocus(CWnd*) {
  Reformat();
  Default();
}

void CEditFloat::OnPaint() {
  Reformat();
  Default();
}
