// The scanner probe settings' table.
#include "localisers/QuorinOcmmDriver/orbis/vexscanprobesettings.h"

namespace {

// A short name that keeps the table rows on one line. Rows that carry it may be missing from a
// document; the others use KField's default handling.
constexpr KFieldRead kVexscanOptional = KFieldRead::Optional;

// clang-format off
constexpr KField kVexscanFields[] = {
    {"C1Tolerance_mappingResiduGreenOrange", 170.0, 16},
    {"C2Tolerance_mappingResiduGreenOrange", 5.0, 16},
    {"C3Tolerance_mappingResiduGreenOrange", 6.0, 16},
    {"C1Tolerance_mappingResiduOrangeRed", 200.0, 16},
    {"C2Tolerance_mappingResiduOrangeRed", 5.0, 16},
    {"C3Tolerance_mappingResiduOrangeRed", 6.0, 16},
    {"ExternalTriggerCyclePeriod_us", 25000, 16},
    {"InternalTriggerCyclePeriod_us", 100000, 16},
    {"UseInternalTriggers", false, 64},
    {"ProbeVolume", 1, 16},
    {"Filtering", false, 16},
    {"Passband_Hz", 7.0, 16},
    {"Stopband_Hz", 10.0, 16},
    {"Attenuation_dB", 50.0, 16},
    {"MonitoringRetention", 0.7, 16},
    {"MonitoringWarningLevel", 5000.0, 16},
    {"MonitoringCutoffLevel", 10000.0, 16},
    {"MinimumTotalWeight", 3.0, 16, kVexscanOptional},
    {"ReflectionTolerancePrimaryFactor", 4.0, 16, kVexscanOptional},
    {"ReflectionTolerancePrimaryDivider", 0.2, 16, kVexscanOptional},
    {"ReflectionToleranceSecondaryFactor", 2.0, 16, kVexscanOptional},
    {"ReflectionToleranceSecondaryDivider", 0.2, 16, kVexscanOptional},
};
// clang-format on

constexpr KFieldTable kVexscanTable{kVexscanFields, 92200, 92201};

}  // namespace

K_REGISTER_CLASS(VexscanProbeSettings, KAnyObject, kClassVexscanProbeSettings);

// The header's Row values are positions in this table: kUseInternalTriggers is 8, the ninth row.
// Both lists must change together and in the same order, or the getters and setters reach the
// wrong row. The type of a row's default must also fit its accessor, as with 25000 for the int
// trigger period and false for the bool choice.
VexscanProbeSettings::VexscanProbeSettings() : KMemberSettings(kVexscanTable) {}
