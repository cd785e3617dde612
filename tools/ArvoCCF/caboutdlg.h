// The About dialog of the copy utility.
#pragma once

#include "platform/ui/mfc/afxdlg.h"

class CAboutDlg : public CDialog {
 public:
  CAboutDlg();

 protected:
  BOOL OnInitDialog() override;
};
