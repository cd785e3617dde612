// The copy utility's application: runs the main dialog modally with the program's arguments.
#pragma once

#include "platform/ui/mfc/afxmodule.h"

class CCopyCalFilesApp : public CWinApp {
 public:
  explicit CCopyCalFilesApp(const CString& commandLine) : m_commandLine(commandLine) {}
  BOOL InitInstance() override;

  CString m_commandLine;
};
