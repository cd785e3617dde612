/*
 * Does the two jobs of the control template that need no page type, so its instantiations share
 * one copy: the registry entry and the drawing without a window.
 */
#include "api/KeskDScannerCtrls/caxkeskdconfigctrl.h"

#include <string>

#include "framework/controls/moduletext.h"
#include "platform/ui/olectl/registration.h"

HRESULT UpdateKeskDControlRegistry(const CLSID& clsid, const char16_t* progId, UINT typeNameId,
                                   BOOL bRegister) {
  const std::u16string path = platform::ThisModule().ModulePath();
  const CString userTypeName = LoadModuleText(typeNameId);
  // The locals path and userTypeName must outlive this descriptor, which is given pointers into
  // their text.
  const platform::olectl::ControlClass control{
      clsid, progId, userTypeName.GetString(), path.c_str(), 0x20191, 1,
      LIBID_KeskDScannerCtrlsLib, 1, 0};
  return bRegister ? platform::olectl::RegisterControlClass(control)
                   : platform::olectl::UnregisterControlClass(control);
}

void DrawKeskDControlPlaceholder(HDC dc, const RECT& bounds) {
  HGDIOBJ brush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  Rectangle(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
  Ellipse(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
  // Puts the caller's brush back; the stock brush needs no deleting.
  SelectObject(dc, brush);
}
