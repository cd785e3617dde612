// The arm a simulator plays: identity, encoders, addresses, kinematic parameters and zones.
// Loaded from a text file of "key value..." lines (see Load), and written out as the files
// the driver reads for the arm (WriteArmFiles).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace arvosim {

struct Zone {
  int axis;  // 0 for axis 1
  double lower, upper;
};

struct ArmDescription {
  int serial = 1234;
  int machine = 7;          // -1: the key is left out of the configuration file
  int axes = 6;
  std::string encoderConfiguration = "8Z";
  bool doubleEncoder = false;
  std::array<int, 7> pulses{{36000, 36000, 36000, 36000, 36000, 36000, 36000}};
  std::string renishaw = "1D", button1 = "2D", button2 = "4", button3 = "3D";
  std::string button4, button5;  // empty: left out
  std::string externalTrigger = "4D";
  int streamLatch = 4;
  std::array<int, 3> firmware{{3, 4, 5}};
  int touchProbeMask = 1;
  std::array<std::array<double, 4>, 5> probes{};  // x, y, z, radius
  double temperatureOffset1 = 0, temperatureOffset2 = 0;
  std::vector<std::array<double, 40>> blocks;  // block j belongs to axis axes - j
  std::vector<Zone> zones;
  int temperature1 = 200, temperature2 = 200;  // tenths of a degree
  int probeSerial = 0;
  int probeType = 0;
  double coeffDil = 0;

  ArmDescription();
  bool sevenAxisModel() const { return axes == 7; }
  // Encoder words in stream frames.
  int words() const;
  // 0 for machine types 6, 10 and 11, else 3.
  int extension() const;
  // The input bit that reports the arm's button (0 to 3, as the driver numbers them: the
  // addresses button3, button2, button4 and button5) and whether a pressed button sets it
  // ("D") or clears it ("U"); false for a button without an address.
  bool ButtonInput(int button, int* bit, bool* setWhenPressed) const;

  // Lines "key value ..." with '#' comments: serial, machine, axes, encoder, double, pulses
  // (seven), address <name> <value>, latch, firmware (three), probemask, probe <k> x y z r,
  // offsets t1 t2, block <j> <m> <value>, zone axis lower upper, temperatures t1 t2, dilation.
  // False with a reason for a line it does not take.
  bool Load(const std::string& path, std::string* reason);
};

// "NNNNNN.ini", "NNNNNN.par" (or "NNNNNNLocal.par" when local), "NNNNNN.oor" and
// "Arvo_Configuration.ini" (port, baud rate, the dilation coefficient, time-out) in folder.
bool WriteArmFiles(const ArmDescription& arm, const std::string& folder, bool local = false);
bool WriteLinkConfiguration(const std::string& folder, int port, int baudRate, double coeffDil,
                            int timeoutMs, int logLevel = 1);

}  // namespace arvosim
