// KDynRefSettings (class 903): the server's dynamic reference settings, carried unchanged.
// "AutoDynamicReferenceActive" and "ActivePartialRef" (with their access levels) are optional
// on reading. Codes: 90300 read, 90301 write.
#pragma once

#include "localisers/QuorinOcmmDriver/orbis/kmembersettings.h"

class KDynRefSettings : public KMemberSettings {
  K_DECLARE_CLASS(KDynRefSettings)

 public:
  KDynRefSettings();
};
