// The sensor device object's setting families: the command call of a direct method, booleans
// between COM and the controller, and the packed values of the settings events.
#pragma once

#include <cstdint>

#include "platform/oleaut/ccomvariant.h"
#include "platform/oleaut/variant.h"

// The direct command of method: "CCoKeskD.<method>:Cmd<method>" on failure, for interface iid.
#define KESKD_COMMAND(iid, method, ...)                                   \
  SendCommand(_T(#method), _T("Cmd" #method), iid,                        \
              [&](IKeskDClientCtrl& ctrl) { return ctrl.Cmd##method(__VA_ARGS__); })

namespace keskdvalues {

// Only VARIANT_TRUE counts as true.
inline bool IsTrue(VARIANT_BOOL value) { return value == VARIANT_TRUE; }
inline VARIANT_BOOL ToVariantBool(std::uint8_t flag) { return flag ? VARIANT_TRUE : VARIANT_FALSE; }

// VT_CY carrying two 32-bit halves, low first.
inline CComVariant Packed(std::uint32_t low, std::uint32_t high) {
  CY value;
  value.Lo = low;
  value.Hi = static_cast<LONG>(high);
  return CComVariant(value);
}

// A window event: x1 | y1 << 16, then x2 | y2 << 16.
inline CComVariant WindowValue(USHORT x1, USHORT y1, USHORT x2, USHORT y2) {
  return Packed(x1 | std::uint32_t{y1} << 16, x2 | std::uint32_t{y2} << 16);
}

// VT_I4 of two 16-bit values, the first in the low half.
inline CComVariant PairValue(USHORT low, USHORT high) {
  return CComVariant(static_cast<LONG>(low | std::uint32_t{high} << 16));
}

inline CComVariant I4(std::uint32_t value) { return CComVariant(static_cast<LONG>(value)); }

}  // namespace keskdvalues
