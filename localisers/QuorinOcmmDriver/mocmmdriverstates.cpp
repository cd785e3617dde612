/*
 * Passes the driver's entry into Error on to the communication; only an MException raised there is
 * swallowed.
 */
#include "localisers/QuorinOcmmDriver/mocmmdriverstates.h"

#include "framework/core/tracing.h"

FLOW_CLASS(MOcmmDriverStateError);

void MOcmmDriverStateError::OnStateEntry() {
  FLOW_METHOD(MOcmmDriverStateError, "OnStateEntry");
  try {
    Ocmm().Communication().Fail();
  } catch (const MException&) {
    FLOW_DISMISSED();
  }
}
