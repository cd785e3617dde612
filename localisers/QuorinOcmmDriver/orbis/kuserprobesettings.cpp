// The user probe settings' table.
#include "localisers/QuorinOcmmDriver/orbis/kuserprobesettings.h"

namespace {

// Describes the user probe's settings in a constant table, which the constructor hands to
// KMemberSettings; the class adds no other logic here.
constexpr KField kUserProbeFields[] = {
    {"MaxResidualError", 2.0, 32},
    {"PortNumber", 4, 32},
    {"FirstLedNumber", 0, 32},
};

constexpr KFieldTable kUserProbeTable{kUserProbeFields, 92501, 92500};

}  // namespace

K_REGISTER_CLASS(KUserProbeSettings, KAnyObject, kClassKUserProbeSettings);

KUserProbeSettings::KUserProbeSettings() : KMemberSettings(kUserProbeTable) {}
