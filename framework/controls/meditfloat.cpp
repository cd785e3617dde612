/*
 * Keeps an edit's text a decimal number while the user types and normalises it afterwards. OnChar
 * passes an accepted key on with Default and drops the others, and leaving the edit runs the text
 * through GetValue and SetValue, which both clamp to the range.
 */
#include "framework/controls/meditfloat.h"

#include <cwctype>

BEGIN_MESSAGE_MAP(MEditFloat, CEdit)
  ON_WM_CHAR()
  ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

bool MEditFloat::SetRange(double minimum, double maximum) {
  if (minimum > maximum) return false;
  m_minimum = minimum;
  m_maximum = maximum;
  m_rangeCheck = true;
  return true;
}

double MEditFloat::Clamp(double value) const {
  if (!m_rangeCheck) return value;
  if (value < m_minimum) return m_minimum;
  if (value > m_maximum) return m_maximum;
  return value;
}

double MEditFloat::GetValue() const {
  const CString text = GetWindowTextString();
  double value = 0.0;
  if (!m_locale.StringToDouble(text.GetString(), &value)) value = 0.0;
  return Clamp(value);
}

void MEditFloat::SetValue(double value) {
  const MString text = m_locale.FormatDouble(Clamp(value), m_decimals, false);
  // Unchanged text is not set again, which would move the caret.
  if (CString(text) != GetWindowTextString()) SetWindowText(text);
}

void MEditFloat::OnChar(UINT ch, UINT, UINT) {
  const CString text = GetWindowTextString();
  const int separator = text.Find(m_separator);
  int start = 0, end = 0;
  GetSel(start, end);
  if (ch == _T('\b')) {
    Default();
  } else if (ch == static_cast<UINT>(m_separator)) {
    if (separator < 0 && m_decimals > 0) Default();
  } else if (std::iswdigit(static_cast<wint_t>(ch))) {
    // With 2 decimals, "12.34" takes no further digit behind the separator (5 - 2 - 1 = 2), but
    // still one before it or over a selection.
    if (separator < 0 || start <= separator || text.GetLength() - separator - 1 < m_decimals ||
        start != end) {
      Default();
    }
  } else if (ch == _T('-')) {
    if (text.Find(_T('-')) < 0 && (!m_rangeCheck || !(m_minimum > 0.0))) {
      // The sign goes to the front wherever the caret is, so the selection moves along by one.
      SetWindowText(CString(_T("-")) + text);
      SetSel(start + 1, end + 1);
    }
  } else if (ch == _T('+')) {
    if (text.Find(_T('-')) >= 0) {
      SetWindowText(text.Mid(1));
      SetSel(start > 0 ? start - 1 : 0, end > 0 ? end - 1 : 0);
    }
  }
}

void MEditFloat::OnKillFocus(CWnd*) {
  SetValue(GetValue());
  Default();
}
