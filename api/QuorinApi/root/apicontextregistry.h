// The API context registry: the process-wide map from a context id to the measurement context
// of a live root object, through which facets find their root. Ids are never 0 and never
// reused; the map is guarded, as root objects and facets use it from any thread.
#pragma once

#include "api/QuorinApi/device/devicehandlers.h"
#include "api/QuorinApi/device/ihandheldmeasurementdevice.h"
#include "api/QuorinApi/root/mprofile.h"

// The root object's interface toward its facets.
class IMeasurementContext : public IQuorinApiContext, public IMeasurementFacetEventHandler {
 public:
  // The full persistence path of the settings in use.
  virtual MString GetPersistencePath() = 0;
  // The profile last connected; CCoMQuorinApi.GetCurrentProfile:NotConnected without one.
  virtual const MProfile& GetCurrentProfile() = 0;
  virtual IHandheldMeasurementDevice& GetMeasurementDevice() = 0;

 protected:
  ~IMeasurementContext() = default;
};

// A new id for context.
LONG InsertApiContext(IMeasurementContext* context);
void EraseApiContext(LONG id);
// The context of id, or null.
IMeasurementContext* FindApiContext(LONG id);
