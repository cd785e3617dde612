// IGetPointer: the in-process interface through which code reaches the native object behind a
// COM object of its own process. It is in no type library and never crosses a process.
#pragma once

#include "platform/com/typelib.h"

struct IGetPointer : IUnknown {
  // The native object behind the interface (its class is the implementer's); E_POINTER for a
  // null argument.
  virtual HRESULT GetPointer(void** object) = 0;

 protected:
  ~IGetPointer() = default;
};
QUORIN_DEFINE_IID(IGetPointer, 0xD558A3A7, 0xBE3F, 0x4ADB, 0xA9, 0x99, 0x4F, 0xAD, 0x6D, 0xA7, 0xDD,
                  0x95);
