// Internal: which VARTYPEs a VARIANT or SAFEARRAY may hold, and their element sizes.
#pragma once

#include "platform/oleaut/variant.h"

namespace platform::oleaut {

// True when vt is a base type a VARIANT may hold, possibly with VT_ARRAY or VT_BYREF (VT_RECORD
// only in arrays).
bool IsValidVariantType(VARTYPE vt);

// Size of one SAFEARRAY element of base type vt; 0 when such arrays are not supported.
ULONG ArrayElementSize(VARTYPE vt);

}  // namespace platform::oleaut
