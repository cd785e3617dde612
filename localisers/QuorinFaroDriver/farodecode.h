// What the driver reads of FARO's server: the serial-number array of GetSerialNumbers and the
// arguments of its OnPositionUpdate event. Both take whatever the server sends.
#pragma once

#include <vector>

#include "framework/core/mstring.h"
#include "localisers/QuorinFaroDriver/mfarocp.h"
#include "platform/oleaut/dispatch.h"
#include "platform/oleaut/variant.h"

enum class SerialNumbersRead {
  kRead,          // an array of strings, each taken (a null string as an empty one)
  kNotStrings,    // not a one-dimensional VT_ARRAY | VT_BSTR
  kAccessFailed,  // its data could not be accessed
};
SerialNumbersRead ReadSerialNumbers(const VARIANT& value, std::vector<MString>& serialNumbers);

// The position of OnPositionUpdate's 35 arguments (given in DISPPARAMS' reversed order): x, y,
// z and the angles from doubles 1 to 6, the time stamp, status, button and error words from the
// four longs (the position's status type from the status and error words), index 0. False
// when there are not 35 arguments or a used one does not convert to its type.
bool ReadPositionEvent(const DISPPARAMS& params, MFaroCP::stPosData& position, LONG& statusWord);
