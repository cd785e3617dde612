// The arm library's process-wide state (one instance; no lock, one caller at a time).
#pragma once

#include <memory>

#include "localisers/QuorinArvoServer/arm/arvo_arm.h"
#include "localisers/QuorinArvoServer/arm/arvo_armfiles.h"
#include "localisers/QuorinArvoServer/arm/arvo_kinematics.h"
#include "localisers/QuorinArvoServer/arm/arvo_library.h"
#include "localisers/QuorinArvoServer/arm/arvo_linkconfig.h"

namespace arvo {

struct StreamState {
  std::int32_t counts[kMaxAxes] = {};
  BYTE rawWords[60] = {};
  signed char latchByte = 0;
  int latchFlags[8] = {};
  BYTE inputBits[4] = {};
  std::uint16_t counter = 0;
  std::uint16_t probeSerial = 0;
  BYTE probeType = 0;
  BYTE reference[2] = {};
  double modelT1 = 20, modelT2 = 20;     // for the kinematic model
  double recordT1 = 20, recordT2 = 20;  // for the position record, with the offsets
};

struct cArvo_Library {
  static cArvo_Library& Instance();

  cArvo_Arm& Arm();
  void ResetArm() { arm.reset(); }
  // One exchange: the reply payload in reply; 0, or the library status of its error.
  int Exchange(const TCHAR* traceName, const BYTE* payload, DWORD length, cArvo_ReplyPacket& reply);
  int Exchange(const TCHAR* traceName, BYTE letter, cArvo_ReplyPacket& reply) {
    return Exchange(traceName, &letter, 1, reply);
  }
  // Status of a failed link operation (after logging its text).
  static int StatusOf(const cArvo_Result& result) { return result.Status(); }

  MString folder = _T("c:\\paramet\\");
  cArvo_LinkConfig link;
  cArvo_ArmConfig config;
  cArvo_Parameters parameters;
  bool filesLoaded = false;
  int mode = 0;  // 0 command, 1 slave stream, 2 automatic stream
  unsigned lastPort = 0;
  int activeProbe = 1;
  bool activeTouchTrigger = false;
  char probeType = static_cast<char>(0xFF);
  int userValue = 0;
  double angles[kMaxAxes] = {};  // degrees after a computation
  std::int32_t counts[kMaxAxes] = {};
  double t1 = 20, t2 = 20;
  std::uint16_t reportedProbeSerial = 0;
  BYTE reportedProbeType = 0;
  StreamState stream;
  stArvoPos position{};

 private:
  std::unique_ptr<cArvo_Arm> arm;
};

// Loads the arm's files for serial number s (status 0 or 11).
int LoadArmFiles(cArvo_Library& lib, int serial);

}  // namespace arvo
