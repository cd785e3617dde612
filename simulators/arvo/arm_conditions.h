// Conditions of the arm under which the Arvo driver opens its windows, as the simulator
// programs take them on their command line (kArmConditionsUsage).
#pragma once

#include <string>

#include "simulators/arvo/arm_model.h"

namespace arvosim {

struct ArmConditions {
  bool notHomed = false;      // no joint referenced
  int overwoundTurns = 0;     // whole turns added to joint 1
  double probeChangeAt = -1;  // seconds on the simulator's clock; below 0: no change
};

extern const char kArmConditionsUsage[];

// Takes the condition argv[*i] names (and its value, moving *i past it): 1 when taken, 0 when
// argv[*i] is no condition, -1 when its value is missing or malformed.
int TakeArmCondition(int argc, char** argv, int* i, ArmConditions* conditions);

// Sets the conditions on the arm: unreferenced joints, joint 1 wound, and from its time on a
// mounted probe whose serial number follows the arm's own probe's (in no probe database the
// simulators write).
void ApplyArmConditions(const ArmConditions& conditions, ArmModel& model);

}  // namespace arvosim
