// IMeasurementContext: what a facet asks of its API root object, and MApiContextRegistry, the
// process-wide map in which a facet finds its root object again by the context id it was bound
// with. A facet keeps no pointer to its root object: every use looks the id up, so a facet that
// outlives its root object finds nothing.
#pragma once

#include <map>

#include "api/QuorinApi/device/devicehandlers.h"
#include "api/QuorinApi/device/ihandheldmeasurementdevice.h"
#include "framework/core/mmutex.h"
#include "framework/core/mstring.h"

// The root object's crash handling and locale (its context toward the measurement device), its
// handler of the facets' worker-thread errors (which it forwards to the measurement device),
// the persistence path, the current profile and the measurement device.
class IMeasurementContext : public IQuorinApiContext, public IMeasurementFacetEventHandler {
 public:
  // The full persistence path of the settings in use, ending in a separator.
  virtual MString GetPersistencePath() = 0;
  // The settings document of the given type in the current connection's profile; raises
  // NotConnected when there is no connection.
  virtual MString GetCurrentProfileXmlInfo(LONG settingsType) = 0;
  virtual IHandheldMeasurementDevice* GetMeasurementDevice() = 0;

 protected:
  ~IMeasurementContext() = default;
};

// Guarded by its own lock, since facets on client and worker threads read it while root
// objects come and go. Ids are non-zero and never reused within the process.
class MApiContextRegistry {
 public:
  // Enters context under a new id; the root object calls it when it is constructed.
  static DWORD Register(IMeasurementContext* context);
  // The root object calls it before it goes.
  static void Unregister(DWORD contextId);
  // The root object of the id, null when it is gone (or id 0).
  static IMeasurementContext* Find(DWORD contextId);

 private:
  static MApiContextRegistry& Instance();

  MMutex m_lock;
  std::map<DWORD, IMeasurementContext*> m_contexts;
  DWORD m_lastId = 0;
};
