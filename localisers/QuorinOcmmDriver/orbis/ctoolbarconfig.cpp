// The toolbar configuration's table.
#include "localisers/QuorinOcmmDriver/orbis/ctoolbarconfig.h"

namespace {

// The rows stand in the order of the Row enum, EnableStart at 0 to EnableToolbar at 12, and the
// setters name them by that enum. A row added or moved here needs the same change there.
constexpr KField kToolbarFields[] = {
    {"EnableStart", 1, 32},
    {"EnableProbeCal", 1, 32},
    {"EnableKReference", 1, 32},
    {"EnableInitMarkers", 1, 32},
    {"EnableJump", 1, 32},
    {"EnablePreTouch", 0, 32},
    {"EnableDynRef", 1, 32},
    {"EnableWorkPiece", 1, 32},
    {"EnableImageMode", 1, 32},
    {"EnableAssistant", 1, 32},
    {"EnableSettings", 1, 32},
    {"EnableExit", 1, 32},
    {"EnableToolbar", true, kNoAccessLevel, KFieldRead::Reset},
};

constexpr KFieldTable kToolbarTable{kToolbarFields, 91400, 91401};

}  // namespace

K_REGISTER_CLASS(CToolbarConfig, KAnyObject, kClassCToolbarConfig);

CToolbarConfig::CToolbarConfig() : KMemberSettings(kToolbarTable) {}
