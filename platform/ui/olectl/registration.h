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
// A property page class writes CLSID\{clsid} (user type name), its InprocServer32 (module path,
// ThreadingModel "Apartment"), ProgID, and <ProgID> with its CLSID.
// Results are HRESULT_FROM_WIN32 of the first registry call that failed, else S_OK.
//
// A control library's exports, in one source file of the library:
//   QUORIN_OLE_CONTROL_EXPORTS(LIBID_MyLib, 1, 0, u"MyLib")
// DllRegisterServer registers the type library (SELFREG_E_TYPELIB when that fails) and then
// every class of the module's object map (SELFREG_E_CLASS); DllUnregisterServer removes the
// type library and then the classes, with the same results; DllGetClassObject and
// DllCanUnloadNow answer through the module's class objects.
#pragma once

#include "platform/com/module.h"
#include "platform/com/objectmap.h"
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

struct PageClass {
  CLSID clsid;
  const char16_t* progId;
  const char16_t* userTypeName;
  const char16_t* modulePath;
};

HRESULT RegisterControlClass(const ControlClass& control);
// Removes the class and ProgID keys; keys that are missing already are no failure.
HRESULT UnregisterControlClass(const ControlClass& control);
HRESULT RegisterTypeLibrary(REFGUID libid, WORD major, WORD minor, const char16_t* name,
                            const char16_t* path);
HRESULT UnregisterTypeLibrary(REFGUID libid, WORD major, WORD minor);
HRESULT RegisterPageClass(const PageClass& page);
HRESULT UnregisterPageClass(const PageClass& page);

// The self-registration of a control library's module (the exports' work).
HRESULT RegisterControlLibrary(CAtlModule& module, REFGUID libid, WORD major, WORD minor,
                               const char16_t* name);
HRESULT UnregisterControlLibrary(CAtlModule& module, REFGUID libid, WORD major, WORD minor);

}  // namespace platform::olectl

#define QUORIN_OLE_CONTROL_EXPORTS(libid, major, minor, name)                                  \
  QUORIN_DLL_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {      \
    return ::platform::ThisModule().GetClassObject(rclsid, riid, ppv);                         \
  }                                                                                            \
  QUORIN_DLL_EXPORT HRESULT DllCanUnloadNow() { return ::platform::ThisModule().DllCanUnloadNow(); } \
  QUORIN_DLL_EXPORT HRESULT DllRegisterServer() {                                              \
    return ::platform::olectl::RegisterControlLibrary(::platform::ThisModule(), (libid), (major), \
                                                      (minor), (name));                        \
  }                                                                                            \
  QUORIN_DLL_EXPORT HRESULT DllUnregisterServer() {                                            \
    return ::platform::olectl::UnregisterControlLibrary(::platform::ThisModule(), (libid), (major), \
                                                        (minor));                              \
  }
