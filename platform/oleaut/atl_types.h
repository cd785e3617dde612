// The ATL-style automation wrappers: CComBSTR, CComVariant, CComSafeArray<T>.
#pragma once

#include "platform/oleaut/ccombstr.h"
#include "platform/oleaut/ccomsafearray.h"
#include "platform/oleaut/ccomvariant.h"
