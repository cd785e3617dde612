// MEditFloat: an edit for a decimal number with a number of decimals and an optional range.
// It filters the typed keys, takes the sign from the "-" and "+" keys and shows the value
// reformatted when keyboard input leaves it and when the value is set. Reading and writing use
// one locale, the user's default, taken at construction.
#pragma once

#include "framework/core/mlocale.h"
#include "platform/ui/mfc/afxctrls.h"

class MEditFloat : public CEdit {
 public:
  MEditFloat() = default;

  // Refused (false, nothing changes) when minimum is above maximum.
  bool SetRange(double minimum, double maximum);
  void SetDecimals(int decimals) { m_decimals = decimals; }
  TCHAR GetDecimalSeparator() const { return m_separator; }

  // The text read as a number in the edit's locale, 0 when it is none, brought into the range.
  double GetValue() const;
  // Shows value, brought into the range, with the current decimals.
  void SetValue(double value);

 private:
  DECLARE_MESSAGE_MAP()
  void OnChar(UINT ch, UINT repeat, UINT flags);
  void OnKillFocus(CWnd* next);
  double Clamp(double value) const;

  MLocale m_locale;
  TCHAR m_separator = m_locale.GetDecimalPoint();
  int m_decimals = 2;
  bool m_rangeCheck = false;
  double m_minimum = 0.0;
  double m_maximum = 0.0;
};
