// A module with a string table of its own, for the resource tests.
#include "platform/resources/module.h"
#include "platform/resources/resources.h"

extern "C" __attribute__((visibility("default"))) HMODULE TestModuleOwnHandle() {
  HMODULE self = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&TestModuleOwnHandle), &self);
  return self;
}

extern "C" __attribute__((visibility("default"))) int TestModuleLoadString(UINT id, char* buffer, int size) {
  return LoadStringA(TestModuleOwnHandle(), id, buffer, size);
}
