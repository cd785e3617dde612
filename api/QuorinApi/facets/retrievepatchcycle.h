// The retrieval of a trigger cycle by patch: with patch 0 the oldest cycle of any patch; with a
// patch number n the cycles of earlier patches are discarded, the oldest of patch n is taken,
// and a waiting cycle of a later patch ends the call without a cycle (it stays queued). The
// time-out covers the whole call. The look at the oldest cycle and its removal are one step
// under the FIFO's lock, so concurrent retrievals never take a cycle that was not checked.
#pragma once

#include "framework/core/mexception.h"
#include "framework/core/mmutex.h"
#include "framework/core/mthreadsafefifo.h"
#include "platform/com/comptr.h"
#include "platform/time/clock.h"

// Raises (className, "RetrieveCycle", "GetPatchNumber") over the COM error when a cycle does
// not give its patch number.
[[noreturn]] void ThrowGetPatchNumberFailed(const TCHAR* className, HRESULT hr, IUnknown* cycle);

template <class Cycle>
CComPtr<Cycle> RetrievePatchCycle(MThreadSafeFifo<CComPtr<Cycle>>& fifo, DWORD timeoutMs,
                                  ULONG patch, const TCHAR* className) {
  const DWORD start = GetTickCount();
  DWORD wait = timeoutMs;
  for (;;) {
    if (!fifo.WaitForData(wait)) return nullptr;
    CComPtr<Cycle> cycle;
    {
      MMutexLock lock(fifo.GetMutex());
      if (!fifo.Peek(cycle)) return nullptr;
      ULONG number = 0;
      const HRESULT hr = cycle->GetPatchNumber(&number);
      if (FAILED(hr)) ThrowGetPatchNumberFailed(className, hr, cycle);
      if (patch != 0 && number > patch) return nullptr;
      fifo.Pop(cycle);
      if (patch == 0 || number == patch) return cycle;
    }
    // A cycle of an earlier patch: dropped; wait for the rest of the time-out.
    if (timeoutMs != INFINITE) {
      const DWORD elapsed = GetTickCount() - start;
      wait = elapsed < timeoutMs ? timeoutMs - elapsed : 0;
    }
  }
}
