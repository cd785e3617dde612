// The dynamic reference settings' table.
#include "localisers/QuorinOcmmDriver/orbis/kdynrefsettings.h"

namespace {

// Supplies the rows from which the base class builds, writes and reads this object; the class adds
// no archive code of its own. The type of each default fixes the stored type, so 0.2 makes a
// DOUBLE row and 16 an INT access level.
constexpr KField kDynRefFields[] = {
    {"MappingCondition", 4, 16},
    {"MaxResidu", 0.2, 32},
    {"MaxMovement", 0.1, 32},
    {"AutoDynamicReferenceActive", false, 32, KFieldRead::Optional},
    {"ActivePartialRef", 0, 16, KFieldRead::Optional},
    {"ShapeSizeLimit", 0.25, 16},
    {"AveragingLengthSec", 1.0, 64},
    {"AveragingPctInvisiblesAllowed", 0.2, 64},
    {"AveragingActive", false, 64},
};

constexpr KFieldTable kDynRefTable{kDynRefFields, 90300, 90301};

}  // namespace

K_REGISTER_CLASS(KDynRefSettings, KAnyObject, kClassKDynRefSettings);

KDynRefSettings::KDynRefSettings() : KMemberSettings(kDynRefTable) {}
