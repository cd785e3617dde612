// The client a scanner control or a capture run serves, named by the lifetick the client gave
// its scanner control: when the watchdog finds that lifetick gone, the stores drop the runs of
// that client. The service's own objects only.
#pragma once

#include "platform/com/unknown.h"
#include "scanserver/interfaces/scannerservice.h"

struct IRunClient : IUnknown {
  // The client's lifetick (a new reference), or null when none is known; S_OK either way.
  virtual HRESULT GetClientLifetick(ILifetick** lifetick) = 0;

 protected:
  ~IRunClient() = default;
};
QUORIN_DEFINE_IID(IRunClient, 0x8E2B5C41, 0x6A0D, 0x4E37, 0xB1, 0x9C, 0x2F, 0x74, 0xD0, 0x5A,
                  0x13, 0xE8);
