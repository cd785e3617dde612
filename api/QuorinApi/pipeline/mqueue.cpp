/*
 * Keeps the queue template's traced error in a single non-template function.
 */
#include "api/QuorinApi/pipeline/mqueue.h"

#include "framework/core/tracing.h"

FLOW_CLASS(MQueue);

namespace MPipeline {

void ThrowQueueRunning() {
  FLOW_STATIC_METHOD(MQueue, "SetSink");
  FLOW_THROW_ERROR("ThreadRunning");
}

}  // namespace MPipeline
