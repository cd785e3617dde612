// IMeasurementContext: what a facet asks of its API root object, and MApiContextRegistry, the
// process-wide map in which a facet finds its root object again by the context id it was bound
// with. A facet keeps no pointer to its root object: every use looks the id up, so a facet that
// outlives its root object finds nothing, and a root object does not go while a use holds it.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

#include "api/QuorinApi/device/devicehandlers.h"
#include "api/QuorinApi/device/ihandheldmeasurementdevice.h"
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
  // A root object found by its id. While a lookup of it lives, the root object's Unregister
  // waits, so that the root object and its device stay; a lookup is held for one operation
  // and never across a call out to the client.
  class Lookup {
   public:
    Lookup() = default;
    Lookup(Lookup&& other) noexcept;
    Lookup& operator=(Lookup&& other) noexcept;
    ~Lookup();

    IMeasurementContext* Get() const { return m_context; }
    IMeasurementContext* operator->() const { return m_context; }
    explicit operator bool() const { return m_context != nullptr; }

   private:
    friend class MApiContextRegistry;
    Lookup(DWORD contextId, IMeasurementContext* context)
        : m_contextId(contextId), m_context(context) {}
    void Release();

    DWORD m_contextId = 0;
    IMeasurementContext* m_context = nullptr;
  };

  // Enters context under a new id; the root object calls it when it is constructed.
  static DWORD Register(IMeasurementContext* context);
  // The root object calls it before it goes: later lookups find nothing, and it returns once
  // the lookups still held have gone.
  static void Unregister(DWORD contextId);
  // The root object of the id, empty when it is gone or going (or id 0).
  static Lookup Find(DWORD contextId);

 private:
  struct Entry {
    IMeasurementContext* context;
    int lookups;
    bool going;
  };

  static MApiContextRegistry& Instance();

  std::mutex m_lock;
  std::condition_variable m_released;
  std::map<DWORD, Entry> m_contexts;
  DWORD m_lastId = 0;
};

// The measurement device of a root object, which stays while this lives (a lookup of the root
// object); empty when the root object is gone.
class MDeviceRef {
 public:
  MDeviceRef() = default;
  explicit MDeviceRef(MApiContextRegistry::Lookup context)
      : m_context(std::move(context)),
        m_device(m_context ? m_context->GetMeasurementDevice() : nullptr) {}

  IHandheldMeasurementDevice* Get() const { return m_device; }
  IHandheldMeasurementDevice* operator->() const { return m_device; }
  explicit operator bool() const { return m_device != nullptr; }

 private:
  MApiContextRegistry::Lookup m_context;
  IHandheldMeasurementDevice* m_device = nullptr;
};
