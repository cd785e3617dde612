// The framework-shaped layer over the user-interface platform, for code written for it:
// CString, CWnd and message maps, the drawing classes, CDialog with data exchange, the control classes, the
// resizable dialog, CWinApp and the module state.
#pragma once

#include "platform/ui/mfc/afxctrls.h"
#include "platform/ui/mfc/afxdlg.h"
#include "platform/ui/mfc/afxgdi.h"
#include "platform/ui/mfc/afxmodule.h"
#include "platform/ui/mfc/afxstr.h"
#include "platform/ui/mfc/afxwnd.h"
#include "platform/ui/mfc/xtpresize.h"
