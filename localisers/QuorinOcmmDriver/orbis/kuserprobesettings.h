// KUserProbeSettings (class 925): the settings of a user-built probe: the largest residual
// error accepted, the port it is plugged into and its first LED number. Codes: 92501 read,
// 92500 write.
#pragma once

#include "localisers/QuorinOcmmDriver/orbis/kmembersettings.h"

class KUserProbeSettings : public KMemberSettings {
  K_DECLARE_CLASS(KUserProbeSettings)

 public:
  KUserProbeSettings();
};
