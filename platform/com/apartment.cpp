// Apartments counted per thread, and the implicit multithreaded apartment.
#include <atomic>

#include "platform/com/objbase.h"

namespace {

// Counts threads, not calls: a thread that initializes twice adds one.
std::atomic<int> g_multithreadedThreads{0};

struct ThreadApartment {
  int count = 0;
  bool multithreaded = false;

  // Takes back the thread's share when it ends without balancing its CoInitializeEx calls.
  ~ThreadApartment() {
    if (count > 0 && multithreaded) g_multithreadedThreads.fetch_sub(1);
  }
};

thread_local ThreadApartment t_apartment;

// COINIT_MULTITHREADED is 0, so it has no bit to list here.
constexpr DWORD kKnownFlags =
    COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;

}  // namespace

HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
  if (pvReserved || (dwCoInit & ~kKnownFlags)) return E_INVALIDARG;
  bool multithreaded = (dwCoInit & COINIT_APARTMENTTHREADED) == 0;
  ThreadApartment& apartment = t_apartment;
  if (apartment.count > 0) {
    // The refused call leaves the count alone and must not be paired with CoUninitialize; the
    // S_FALSE case below must be.
    if (apartment.multithreaded != multithreaded) return RPC_E_CHANGED_MODE;
    ++apartment.count;
    return S_FALSE;
  }
  apartment.count = 1;
  apartment.multithreaded = multithreaded;
  if (multithreaded) g_multithreadedThreads.fetch_add(1);
  return S_OK;
}

HRESULT CoInitialize(LPVOID pvReserved) {
  return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize() {
  ThreadApartment& apartment = t_apartment;
  if (apartment.count == 0) return;
  // Only the outermost call leaves the apartment: a count of 2 needs two calls.
  if (--apartment.count == 0 && apartment.multithreaded) g_multithreadedThreads.fetch_sub(1);
}

namespace platform {

bool ThreadHasApartment() {
  // While any thread is multithreaded, threads that never initialized count as members of the
  // implicit apartment.
  return t_apartment.count > 0 || g_multithreadedThreads.load() > 0;
}

}  // namespace platform
