// Registering ActiveX control classes and their type libraries under HKEY_CLASSES_ROOT, as a
// control library's DllRegisterServer does:
//   CLSID\{clsid}                 user type name
//     InprocServer32              module path; ThreadingModel "Apartment"
//     ProgID, Version, TypeLib    the ProgID, "major.minor", {libid}
//     Control, Programmable       (empty keys)
//     MiscStatus                  "0"; MiscStatus\1 the OLEMISC flags in decimal
//     ToolboxBitmap32             "module path, bitmap id"
//   <ProgID>                      user type name; CLSID {clsid}
//   TypeLib\{libid}\major.minor   name; 0\win32 the path; FLAGS "0"; HELPDIR its folder
// Results are HRESULT_FROM_WIN32 of the first registry call that failed, else S_OK.
#pragma once

#include "platform/types/hresult.h"

namespace platform::olectl {

struct ControlClass {
  CLSID clsid;
  const char16_t* progId;
  const char16_t* userTypeName;
  const char16_t* modulePath;
  DWORD miscStatus;
  int toolboxBitmapId;
  GUID libid;
  WORD major, minor;
};

HRESULT RegisterControlClass(const ControlClass& control);
// Removes the class and ProgID keys; keys that are missing already are no failure.
HRESULT UnregisterControlClass(const ControlClass& control);
HRESULT RegisterTypeLibrary(REFGUID libid, WORD major, WORD minor, const char16_t* name,
                            const char16_t* path);
HRESULT UnregisterTypeLibrary(REFGUID libid, WORD major, WORD minor);

}  // namespace platform::olectl
