// Firing an event at the sinks of a connection point. The sinks connected when the firing
// begins are called one after the other in connection order, outside the point's lock (from a
// snapshot, so a sink may Advise or Unadvise during its call), and each of them is called.
// The one rule for a failing sink: the event source names the answers that drop a sink (a
// client gone, a sink that refused the event: each source's own choice), and a dropped sink is
// unadvised at once, so that it costs the others nothing on later events.
#pragma once

#include <functional>

#include "platform/com/connectionpoint.h"

namespace platform {

// Calls call(sink) for each sink of point; a sink whose answer hr makes drops(hr) true is
// unadvised. The number of sinks dropped; nobody is called when the connections cannot be had.
int FireSinks(IConnectionPoint* point, const std::function<HRESULT(IUnknown* sink)>& call,
              const std::function<bool(HRESULT)>& drops);

// The rule of a source that keeps every sink, whatever it answers.
inline bool KeepsSink(HRESULT) { return false; }

}  // namespace platform
