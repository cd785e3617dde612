// IUnknown and the compile-time interface identifier (the role of __uuidof).
#pragma once

#include <type_traits>

#include "platform/types/hresult.h"

// Interfaces declare their IID with QUORIN_DEFINE_IID after the declaration; `__uuidof(I)` and
// `quorin_uuidof<I>()` then give it at compile time, and IID_I names it too.
template <class T>
struct QuorinInterfaceId;

template <class T>
constexpr const IID& quorin_uuidof() {
  return QuorinInterfaceId<std::remove_cv_t<std::remove_pointer_t<std::remove_cvref_t<T>>>>::iid;
}
#define __uuidof(T) quorin_uuidof<T>()

#define QUORIN_DEFINE_IID(I, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)               \
  template <>                                                                        \
  struct QuorinInterfaceId<I> {                                                      \
    static constexpr IID iid = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}};        \
  };                                                                                 \
  inline constexpr const IID& IID_##I = QuorinInterfaceId<I>::iid

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};
QUORIN_DEFINE_IID(IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

using LPUNKNOWN = IUnknown*;
