// The client's locale for a configuration control library, which is not told it directly: read
// from the API (the one the controls initialiser holds when a control is made, the one the host
// hands over later), then the library's satellite resources loaded for it.
#pragma once

#include "framework/core/mlocalisation.h"
#include "platform/com/unknown.h"

class MControlLocale {
 public:
  // At a control's construction: the locale of the API that QuorinCtrls' controls initialiser
  // holds, loaded by a temporary helper (the satellite stays the module's resource source).
  // Nothing happens when there is no initialiser or no API; every failure is ignored.
  static void LoadFromControlsInitialiser();
  // At SetQuorinApi: the API's locale loaded by the library's own helper. False, with nothing
  // changed, for a null argument or one that is not the API; a failure to read the locale or
  // to load it keeps the current resources and still answers true.
  static bool LoadFromApi(MLocalisationHelper& helper, IUnknown* api);
};
