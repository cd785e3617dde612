// Firing a dispatch event to the sinks of a connection point, one sink after the other in
// connection order, outside the owner's lock. A sink whose client has gone is disconnected, so
// one dropped client does not cost the others anything on later events.
#pragma once

#include <initializer_list>

#include "platform/com/connectionpoint.h"
#include "platform/oleaut/variant.h"

// The value (VT_I4) the last answering sink placed in its result; 0 without one. With
// clientsGone, the number of sinks found gone and disconnected.
LONG FireEvent(IConnectionPoint* point, DISPID dispid, std::initializer_list<VARIANT> args,
               int* clientsGone = nullptr);

// A VT_I4 argument.
inline VARIANT LongArgument(LONG value) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}
