/*
 * Reads arm conditions from the command line and puts them on a simulated arm. TakeArmCondition
 * handles one option per call and collects the results in an ArmConditions; ApplyArmConditions
 * then passes to the model only the settings that differ from their defaults.
 */
#include "simulators/arvo/arm_conditions.h"

#include <cstdlib>
#include <cstring>

namespace arvosim {

namespace {

constexpr int kHardProbe = 64;  // the kind of probe the arm reports when its own has none

}  // namespace

const char kArmConditionsUsage[] =
    "  --not-homed            no joint is referenced: connecting opens the redatum window\n"
    "  --overwound TURNS      joint 1 is wound TURNS whole turns more: past 9 (half the arm's\n"
    "                         limit of 19) the joint-unwinding window opens\n"
    "  --probe-change SECONDS after SECONDS the arm reports another probe, in no probe database:\n"
    "                         a measurement that allows interruption, started after it, opens\n"
    "                         the probe manager window\n";

int TakeArmCondition(int argc, char** argv, int* i, ArmConditions* conditions) {
  const char* option = argv[*i];
  if (!std::strcmp(option, "--not-homed")) {
    conditions->notHomed = true;
    return 1;
  }
  const bool overwound = !std::strcmp(option, "--overwound");
  if (!overwound && std::strcmp(option, "--probe-change")) return 0;
  if (*i + 1 >= argc) return -1;
  const char* value = argv[++*i];
  char* end = nullptr;
  if (overwound) {
    const long turns = std::strtol(value, &end, 10);
    // An end still at value means no digits were read, and a character left at end means trailing
    // text, so "" and "12x" are both malformed.
    if (*end != '\0' || end == value || turns < -1000 || turns > 1000) return -1;
    conditions->overwoundTurns = static_cast<int>(turns);
  } else {
    const double seconds = std::strtod(value, &end);
    // The range test is negated because strtod also accepts "nan", for which every comparison is
    // false.
    if (*end != '\0' || end == value || !(seconds >= 0 && seconds <= 86400)) return -1;
    conditions->probeChangeAt = seconds;
  }
  return 1;
}

void ApplyArmConditions(const ArmConditions& conditions, ArmModel& model) {
  if (conditions.notHomed) model.SetReferenceBits(0x00, 0x00);
  // Joints count from 0 here, so index 0 is joint 1.
  if (conditions.overwoundTurns != 0) model.WindJoint(0, conditions.overwoundTurns);
  if (conditions.probeChangeAt >= 0) {
    const ArmDescription& arm = model.arm();
    // The type falls back to kHardProbe because a type of 0 stands for an arm without a probe.
    model.MountProbe(conditions.probeChangeAt, arm.probeSerial + 1,
                     arm.probeType != 0 ? arm.probeType : kHardProbe);
  }
}

}  // namespace arvosim
