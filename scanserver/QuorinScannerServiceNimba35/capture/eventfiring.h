// Firing a dispatch event to the sinks of a connection point, one sink after the other in
// connection order. A sink whose client has gone is disconnected, so one dropped client does
// not cost the others anything on later events.
//
// The rule every event of the scanner service keeps: it is fired while no lock is held that a
// method of its owner takes, so that a sink may call back into the owner, from its own thread
// or from another one it waits for, without waiting on the firing.
// - Stores (registration added and removed) and runs (OnStopped): no lock at all.
// - Runs' line and image events: no lock; the store's one delivery thread offers the items,
//   so the events keep the items' order.
// - Captured data's line events: the notification thread, no lock.
// - Captured image data's events: its firing lock only, which keeps them in the order of the
//   additions and which none of its methods takes.
// So a sink may still be called from a firing that began before its Unadvise returned: what a
// sink touches must live as long as its own reference count, not as long as its connection.
#pragma once

#include <initializer_list>

#include "platform/com/connectionpoint.h"
#include "platform/oleaut/variant.h"
#include "platform/oleaut/variantargs.h"

// The value (VT_I4) the last answering sink placed in its result; 0 without one. With
// clientsGone, the number of sinks found gone and disconnected.
LONG FireEvent(IConnectionPoint* point, DISPID dispid, std::initializer_list<VARIANT> args,
               int* clientsGone = nullptr);

