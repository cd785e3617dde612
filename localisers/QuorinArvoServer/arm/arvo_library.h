// The arm library: plain functions over one process-wide state, through which the arm
// handler uses an Arvo arm. Every function returns an integer status:
//   0 success of Connect and of an exchange; 1 failure; 2 time-out; 3 reply checksum;
//   4 a stream frame (GetSSModeData); 5 no frame in slave mode; 6 latched position read;
//   7 current position read; 8 success; 9 invalid parameter; 10 the link did not open;
//   11 configuration or parameter files missing or invalid; 12 the arm was not identified.
// The state has no lock: call the functions from one thread at a time. Each exchange blocks
// on the communication thread until its reply or its time-out.
#pragma once

#include <cstdint>

#include "framework/core/mstring.h"
#include "localisers/QuorinArvoServer/arm/arvo_decode.h"

namespace arvo {

// The position record a capture fills.
struct stArvoPos {
  double origin[3];
  double u1[3];
  double u2[3];
  double u3[3];
  double tip[3];
  DWORD frameCounter;
  INT positionValid;
  DWORD reportedProbeSerial;
  BYTE reportedProbeType;
  DWORD rawWords[15];
  double temperatures[2];
};

struct stArvoInfo {
  double one;
  INT serial;
  BYTE firmware[3];
  INT axes;
};

struct stArvoProbeEntry {
  INT touchTrigger;
  double radius, x, y, z;
};

// A detected serial port.
struct stArvoComPort {
  char16_t instanceId[260];
  char16_t portName[260];
  unsigned port;
};

void SetParameterFolder(const TCHAR* path);
MString GetParameterFolder();
int Connect();
int Disconnect();
bool IsConnected();
int Info(stArvoInfo* info);
int getArmType();
double SelectProbe(int index);
int SetCurrentProbeData(double x, double y, double z, double radius, char type, int touchTrigger,
                        int userValue);
int GetProbeData(double* x, double* y, double* z, double* radius, char* type, int* touchTrigger);
void GetProbeTable(stArvoProbeEntry table[5]);
char GetProbeTypeChar();
int GetProbeUserValue();
int GetButtonsState(int buttons[4]);
int GetAngoliEncoder(double angles[kMaxAxes]);
int TestPosition(int flags[kMaxAxes]);
int GetPulses(int flags[kMaxAxes]);
int GetPulsesEx(int* buffer, int count);
int GetSSModeData(int timeoutMs);
int GetPointCaptured(stArvoPos* position);
int GetPointCapturedLocation(stArvoPos* position);
int GetLatchState(int flags[8], int* latchByte);
int ResetAxis(int flags[kMaxAxes]);
int StartSlaveMode(int triggerSource);
int StartStreamMode(int rate);
int StopSSMode();
// The present serial ports (at most capacity; 256 in Connect).
int FindExistingComPorts(stArvoComPort* records, int capacity);

}  // namespace arvo
