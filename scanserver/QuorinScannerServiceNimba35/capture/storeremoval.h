// The stores' own removal of a run's registration by the run's identity, for a run's forced
// stop; the service's objects only, never a position a caller names.
#pragma once

#include "platform/com/unknown.h"

struct ICaptureStoreRemoval : IUnknown {
  // Removes the registration that holds run, if there is one; S_OK either way.
  virtual HRESULT RemoveRegistrationOf(IUnknown* run) = 0;

 protected:
  ~ICaptureStoreRemoval() = default;
};
QUORIN_DEFINE_IID(ICaptureStoreRemoval, 0x5C1E7A3D, 0x2B94, 0x4F61, 0x9A, 0x0E, 0x71, 0xD3,
                  0x48, 0xC2, 0x96, 0x1B);
