/*
 * Loads string table entries from a module kept in one process-wide atomic pointer, falling back
 * to the main module while none is set. A failing Windows call ends in an exception carrying the
 * last error code.
 */
#include "framework/core/mresourcelocale.h"

#include <atomic>
#include <vector>

#include "framework/core/merror.h"
#include "framework/core/mexception.h"
#include "platform/resources/module.h"
#include "platform/resources/resources.h"
#include "platform/time/last_error.h"

namespace {

std::atomic<HMODULE> g_resourceModule{nullptr};

[[noreturn]] void RaiseWithLastError(const TCHAR* error) {
  MError raised(_T("MResourceLocale"), _T("LoadStringResource"), error);
  raised.AddParameter(_T("win32ErrorCode"), static_cast<ULONG>(GetLastError()));
  ThrowException(MException(raised));
}

}  // namespace

MString MResourceLocale::LoadStringResource(int id) {
  HMODULE module = g_resourceModule.load(std::memory_order_acquire);
  if (!module) module = GetModuleHandle(nullptr);
  if (!module) RaiseWithLastError(_T("GetModuleHandle"));
  int size = 256;
  for (;;) {
    std::vector<TCHAR> buffer(static_cast<std::size_t>(size));
    const int n = LoadString(module, static_cast<UINT>(id), buffer.data(), size);
    if (n == 0) RaiseWithLastError(_T("LoadString"));
    // LoadString cuts the text to size - 1 characters, so a result that long may be incomplete.
    // With 300 characters the first pass returns 255 and is repeated with 512, where 300 is
    // accepted.
    if (n < size - 1) return MString(buffer.data());
    size *= 2;
  }
}

void MResourceLocale::SetResourceModule(HMODULE module) {
  g_resourceModule.store(module, std::memory_order_release);
}

HMODULE MResourceLocale::GetResourceModule() {
  return g_resourceModule.load(std::memory_order_acquire);
}
