// Test support for the control libraries: a control hosted as a client hosts it (its library
// registered from its file, the control created by its ProgID inside a host window of the
// test's thread) and called by dispid through IDispatch::Invoke, with its result as the
// control gave it.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/com/comptr.h"
#include "platform/oleaut/variant.h"
#include "platform/ui/olectl/controlsite.h"

namespace controls_test {

VARIANT Long(LONG value);
VARIANT Bool(bool value);
VARIANT Double(double value);
VARIANT Byte(BYTE value);
VARIANT Unknown(IUnknown* value);  // not AddRef'd: the caller keeps the object alive
VARIANT Text(const char16_t* value);  // null: a null BSTR; VariantClear it
VARIANT ByRef(ULONG* value);
VARIANT ByRef(VARIANT* value);

// Loads the library and runs its DllRegisterServer, which must succeed; the library stays loaded.
HMODULE RegisterLibrary(const char* libraryPath);

class ControlHost {
 public:
  // Registers the library (its DllRegisterServer must succeed) and shows a host window of the
  // size on the calling thread, in a single-threaded apartment.
  ControlHost(const char* libraryPath, int width, int height);
  ~ControlHost();
  ControlHost(const ControlHost&) = delete;
  ControlHost& operator=(const ControlHost&) = delete;

  // Creates the control by ProgID at `place` in the host window.
  HRESULT Create(const char16_t* progId, const RECT& place);

  // The member's result: the HRESULT the control returned (the exception's code when the call
  // raised one, DISP_E_* when the call could not be made). `args` in natural order.
  HRESULT Call(DISPID dispid, std::initializer_list<VARIANT> args, VARIANT* result = nullptr);
  HRESULT Get(DISPID dispid, VARIANT* result);
  HRESULT Put(DISPID dispid, VARIANT value);

  HWND host() const { return host_; }
  HWND control() const { return site_.GetControlHwnd(); }
  IUnknown* unknown() const { return site_.GetControlUnknown(); }
  COleControlSite& site() { return site_; }
  HMODULE library() const { return library_; }
  // Renders the host window with the control in it; writes it as "<name>.png" when
  // QUORIN_SNAPSHOTS names a folder.
  void Snapshot(const std::string& name) const;

 private:
  HRESULT Invoke(DISPID dispid, WORD flags, std::initializer_list<VARIANT> args, VARIANT* result);

  HMODULE library_ = nullptr;
  HWND host_ = nullptr;
  COleControlSite site_;
};

}  // namespace controls_test
