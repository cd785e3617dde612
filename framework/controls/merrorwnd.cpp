/*
 * Turns an exception chain into text and puts it into a control with the line breaks a Windows
 * edit needs.
 */
#include "framework/controls/merrorwnd.h"

#include "framework/core/merrorformatter.h"

MString FormatErrorChain(const MException& chain, MString* codes) {
  if (MErrorFormatter* formatter = GetErrorFormatter()) return formatter->Format(chain, codes);
  const MString list = MErrorFormatter::FormatCodes(chain);
  if (codes) *codes = list;
  return list;
}

MString ToEditLineBreaks(const MString& text) {
  // One carriage return anywhere marks the text as converted; replacing again would double it.
  if (text.Find(_T('\n')) < 0 || text.Find(_T('\r')) >= 0) return text;
  MString converted = text;
  converted.Replace(_T('\n'), MString(_T("\r\n")));
  return converted;
}

void MErrorWnd::Show(const MException& error) {
  SetWindowText(ToEditLineBreaks(FormatErrorChain(error)));
}
