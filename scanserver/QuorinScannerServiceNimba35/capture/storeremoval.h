// The stores' own removals of runs, for a run's forced stop (by the run's identity) and for the
// runs of a client that has gone (by the client's lifetick); the service's objects only, never
// a position a caller names.
#pragma once

#include "platform/com/unknown.h"
#include "scanserver/interfaces/scannerservice.h"

struct ICaptureStoreRemoval : IUnknown {
  // Removes the registration that holds run, if there is one; S_OK either way.
  virtual HRESULT RemoveRegistrationOf(IUnknown* run) = 0;
  // Drops every run registered for the client of lifetick (see MCaptureStoreCore::Drop); S_OK.
  virtual HRESULT DropRunsOf(ILifetick* lifetick) = 0;

 protected:
  ~ICaptureStoreRemoval() = default;
};
QUORIN_DEFINE_IID(ICaptureStoreRemoval, 0x5C1E7A3D, 0x2B94, 0x4F61, 0x9A, 0x0E, 0x71, 0xD3,
                  0x48, 0xC2, 0x96, 0x1B);
