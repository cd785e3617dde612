// The files of one arm, named after its six-digit serial number: the configuration ("NNNNNN.ini",
// Italian keys), the kinematic parameters ("NNNNNN.par" or "NNNNNNLocal.par": a 16-byte header
// and 16-byte ASCII fields) and the forbidden joint zones ("NNNNNN.oor": 38-byte records).
#pragma once

#include <string>
#include <vector>

#include "framework/core/mstring.h"
#include "localisers/QuorinArvoServer/arm/arvo_decode.h"

namespace arvo {

// An input or latch address: a mask (-1 when not configured) and a polarity (1 "U", 0 "D").
struct cArvo_Address {
  DWORD mask = 0xFFFFFFFFu;
  int polarity = -1;
  bool Configured() const { return mask != 0xFFFFFFFFu; }
};

// The named form ("1D" 16 ... "4U" 8) or the numeric form (1 << 2n, doubled for "B" second,
// polarity 1 for "U" third); numericOnly takes the numeric form of the first three characters.
cArvo_Address ParseAddress(const std::string& value, bool numericOnly);
// The configuration code of "[Configurazione encoder]".
int ParseEncoderConfiguration(const std::string& value);

struct cArvo_ArmConfig {
  int serial = 0;
  int pulses[kMaxAxes] = {};
  cArvo_Address renishaw, button1, button2, button3, button4, button5, externalTrigger;
  int streamLatch = 4;
  int semafori = 0;
  EncoderLayout encoders;  // double encoders, configuration, resolutions
  bool model7 = false;     // the 7-axis kinematic model
  int axes = 6;
  int machine = -1;
  int words = 6;      // encoder words W of stream frames
  int extension = 3;  // X: 0 for machine types 6, 10 and 11
  bool separateButton1 = true;
};

struct cArvo_Probe {
  double x = 0, y = 0, z = 0, radius = 0;
  bool touchTrigger = false;
};

struct cArvo_Zone {
  BYTE axis;
  double lower, upper;
};

struct cArvo_Parameters {
  static constexpr int kProbes = 5;
  static constexpr int kBlockValues = 40;
  static constexpr int kMaxZones = 9;
  std::vector<double> fields;  // P[0] ...
  int touchProbeMask = 0;
  cArvo_Probe probes[kProbes];
  double temperatureOffset1 = 0, temperatureOffset2 = 0;
  double blocks[kMaxAxes][kBlockValues] = {};  // block j belongs to axis n - j
  std::vector<cArvo_Zone> zones[kMaxAxes];
};

// File names of serial s in folder (which ends with a separator).
MString ArmFileName(const MString& folder, int serial, const TCHAR* suffix);

// Each false (with an ERR log line) when the file or a required key is missing or wrong.
bool ReadArmConfiguration(const MString& path, int serial, cArvo_ArmConfig* config);
bool ReadZones(const MString& path, cArvo_Parameters* parameters);
// The field values and their meanings for `axes` axes (306 fields for 7, else 266).
bool ReadParameters(const MString& path, int axes, cArvo_Parameters* parameters);
// The probe table from P[1] ... P[21].
void BuildProbeTable(cArvo_Parameters* parameters);

}  // namespace arvo
