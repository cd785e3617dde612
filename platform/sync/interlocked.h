// Interlocked operations: sequentially consistent atomic updates of 32-bit, 64-bit and
// pointer-sized variables. Arithmetic wraps around; Increment, Decrement and Add-style
// results follow the Windows forms (new value, or old value for ExchangeAdd).
#pragma once

#include "platform/types/wintypes.h"

namespace platform::interlocked {

// Returns the value after the addition. Callers that pass a literal name T themselves, because T
// is otherwise deduced from both arguments and the two could disagree.
template <class T>
inline T AddFetch(volatile T* target, T value) {
  return __atomic_add_fetch(target, value, __ATOMIC_SEQ_CST);
}
// Returns the value before the addition: with 10 in the target, adding 5 returns 10 and leaves 15.
template <class T>
inline T FetchAdd(volatile T* target, T value) {
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
template <class T>
inline T Exchange(volatile T* target, T value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
// Stores `exchange` only if the target equals `comparand`, and returns what the target held either
// way. With 5 in the target and a comparand of 5, an exchange of 9 is stored and 5 is returned;
// with 7 in the target nothing is stored and 7 is returned.
template <class T>
inline T CompareExchange(volatile T* target, T exchange, T comparand) {
  // The `false` asks for the strong form, which fails only when the values differ. On failure the
  // builtin writes the value found into the local `comparand`; on success `comparand` already
  // equals it.
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;  // the value found
}

}  // namespace platform::interlocked

// 32-bit, signed and unsigned.
inline LONG InterlockedIncrement(volatile LONG* target) { return platform::interlocked::AddFetch<LONG>(target, 1); }
// Returns the new value, so of several threads counting down to zero exactly one sees 0.
inline LONG InterlockedDecrement(volatile LONG* target) { return platform::interlocked::AddFetch<LONG>(target, -1); }
inline LONG InterlockedExchange(volatile LONG* target, LONG value) {
  return platform::interlocked::Exchange(target, value);
}
inline LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand) {
  return platform::interlocked::CompareExchange(target, exchange, comparand);
}
inline LONG InterlockedExchangeAdd(volatile LONG* target, LONG value) {
  return platform::interlocked::FetchAdd(target, value);
}
inline ULONG InterlockedIncrement(volatile ULONG* target) { return platform::interlocked::AddFetch<ULONG>(target, 1); }
inline ULONG InterlockedDecrement(volatile ULONG* target) {
  // Adding 0xFFFFFFFF subtracts 1 modulo 2^32: 5 becomes 4, and 0 wraps to 0xFFFFFFFF.
  return platform::interlocked::AddFetch<ULONG>(target, 0xFFFFFFFFu);
}
inline ULONG InterlockedExchange(volatile ULONG* target, ULONG value) {
  return platform::interlocked::Exchange(target, value);
}
inline ULONG InterlockedCompareExchange(volatile ULONG* target, ULONG exchange, ULONG comparand) {
  return platform::interlocked::CompareExchange(target, exchange, comparand);
}
inline ULONG InterlockedExchangeAdd(volatile ULONG* target, ULONG value) {
  return platform::interlocked::FetchAdd(target, value);
}

// 64-bit.
inline LONGLONG InterlockedIncrement64(volatile LONGLONG* target) {
  return platform::interlocked::AddFetch<LONGLONG>(target, 1);
}
inline LONGLONG InterlockedDecrement64(volatile LONGLONG* target) {
  return platform::interlocked::AddFetch<LONGLONG>(target, -1);
}
inline LONGLONG InterlockedExchange64(volatile LONGLONG* target, LONGLONG value) {
  return platform::interlocked::Exchange(target, value);
}
inline LONGLONG InterlockedCompareExchange64(volatile LONGLONG* target, LONGLONG exchange, LONGLONG comparand) {
  return platform::interlocked::CompareExchange(target, exchange, comparand);
}
inline LONGLONG InterlockedExchangeAdd64(volatile LONGLONG* target, LONGLONG value) {
  return platform::interlocked::FetchAdd(target, value);
}

// Pointers.
inline void* InterlockedExchangePointer(void* volatile* target, void* value) {
  return platform::interlocked::Exchange(target, value);
}
// The exchange took place exactly when the result equals `comparand`; there is no separate success
// flag.
inline void* InterlockedCompareExchangePointer(void* volatile* target, void* exchange, void* comparand) {
  return platform::interlocked::CompareExchange(target, exchange, comparand);
}
