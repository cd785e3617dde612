// The tactile probe settings' table.
#include "localisers/QuorinOcmmDriver/orbis/kprobesettings.h"

namespace {

constexpr KFieldRead kProbeReset = KFieldRead::Reset;

// clang-format off
constexpr KField kProbeFields[] = {
    {"ActiveProbeSerialNumber", "", 16},
    {"ProbeVolume", 1, 16},
    {"ProbeFeedbackAngle", 25.0, 16},
    {"AllowOrangeMeasurements", true, 32},
    {"AllowActiveProbeSwitching", true, 32},
    {"ScanButtonMode", 2, 32},
    {"ScanTriggerMode", 0, 16},
    {"ScanningButtonDelay_ms", 1500, 16},
    {"ScanPositionStep_mm", 1.0, 16},
    {"ScanTimeStep_ms", 1000.0, 16},
    {"PreTouchPointMode", false, 32},
    {"PreTouchpointDelay_ms", 4000, 16},
    {"AlwaysReuse", false, 16, kProbeReset},
    {"ToAutoSetActiveProbe", true, 16},
    {"C1Tolerance_sum3x3mappingResiduGreenOrange", 107.0, 16},
    {"C2Tolerance_sum3x3mappingResiduGreenOrange", 71.5, 16},
    {"C3Tolerance_sum3x3mappingResiduGreenOrange", 3.25, 16},
    {"C1Tolerance_sum3x3mappingResiduOrangeRed", 165.0, 16},
    {"C2Tolerance_sum3x3mappingResiduOrangeRed", 110.0, 16},
    {"C3Tolerance_sum3x3mappingResiduOrangeRed", 5.0, 16},
    {"C1Tolerance_sum1x9mappingResiduGreenOrange", 422.0, 16},
    {"C2Tolerance_sum1x9mappingResiduGreenOrange", -39.0, 16},
    {"C3Tolerance_sum1x9mappingResiduGreenOrange", 45.5, 16},
    {"C1Tolerance_sum1x9mappingResiduOrangeRed", 650.0, 16},
    {"C2Tolerance_sum1x9mappingResiduOrangeRed", -60.0, 16},
    {"C3Tolerance_sum1x9mappingResiduOrangeRed", 70.0, 16},
    {"C1Tolerance_3x3TipMaxDistanceGreenOrange", -29.2, 16},
    {"C2Tolerance_3x3TipMaxDistanceGreenOrange", 156.0, 16},
    {"C3Tolerance_3x3TipMaxDistanceGreenOrange", -9.75, 16},
    {"C1Tolerance_3x3TipMaxDistanceOrangeRed", -45.0, 16},
    {"C2Tolerance_3x3TipMaxDistanceOrangeRed", 240.0, 16},
    {"C3Tolerance_3x3TipMaxDistanceOrangeRed", -15.0, 16},
    {"C1Tolerance_ProbeMaxTipSlipGreenRed", -6.25, 16},
    {"C2Tolerance_ProbeMaxTipSlipGreenRed", 50.0, 16},
    {"C3Tolerance_ProbeMaxTipSlipGreenRed", 6.25, 16},
};
// clang-format on

static_assert(std::size(kProbeFields) ==
              KProbeSettings::kFirstTolerance + KProbeSettings::kToleranceCount);

// The assertion above holds the table to 14 + 21 = 35 rows. It checks the count and not the order,
// so two swapped rows would still compile while the accessors reached the wrong ones.
constexpr KFieldTable kProbeTable{kProbeFields, 90100, 90101};

}  // namespace

K_REGISTER_CLASS(KProbeSettings, KAnyObject, kClassKProbeSettings);

KProbeSettings::KProbeSettings() : KMemberSettings(kProbeTable) {}
