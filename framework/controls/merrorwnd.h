// MErrorWnd: shows an exception chain's message, formatted by the process-wide error
// formatter, in the dialog control it is bound to (on the driver pages, a multi-line
// read-only edit).
#pragma once

#include "framework/core/mexception.h"
#include "platform/ui/mfc/afxctrls.h"

// The formatter's message for chain (codes as well when codes is given); without a
// process-wide formatter, the chain's error codes.
MString FormatErrorChain(const MException& chain, MString* codes = nullptr);
// "\n" becomes "\r\n" when text has a line feed and no carriage return.
MString ToEditLineBreaks(const MString& text);

class MErrorWnd : public CStatic {
 public:
  void Show(const MException& error);
};
