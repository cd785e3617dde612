// Command statuses of a device driver, their HRESULTs, and the three refusals behind them:
// blocked (status 1), precondition (status 2) and failed previously (status 4 without a second
// failure transition).
#pragma once

#include "framework/core/mexception.h"
#include "platform/chars/tchar.h"
#include "platform/types/hresult.h"

// The integer result of every driver command but GetState.
enum DeviceDriverStatus : int {
  DeviceDriverStatus_Success = 0,
  DeviceDriverStatus_Blocked = 1,          // the driver is busy (a calibration handle holds it)
  DeviceDriverStatus_Precondition = 2,     // not available in the current state
  DeviceDriverStatus_InvalidArgument = 3,  // a null pointer, found by the COM layer
  DeviceDriverStatus_Failed = 4,           // the error has been sent as an error event
};

class MDeviceDriverStatusHelper {
 public:
  // Each logs its error to the flow log and raises it, without parameters:
  //   ("MDeviceDriverStatusHelper", "RaiseBlocked", "InUse")
  //   ("MDeviceDriverStatusHelper", "RaiseFailedPreviously", "ErrorOccurredEarlier")
  //   ("MDeviceDriverStatusHelper", "RaisePrecondition", "CommandNotAvailableInCurrentState")
  [[noreturn]] static void RaiseBlocked();
  [[noreturn]] static void RaiseFailedPreviously();
  [[noreturn]] static void RaisePrecondition();

  // True when the first error of chain is exactly that error (case-sensitive).
  static bool IsBlocked(const MException& chain);
  static bool IsFailedPreviously(const MException& chain);
  static bool IsPrecondition(const MException& chain);

  // Registers the three errors with the driver module's message texts (the module's string
  // table ids), as the module's static initialisation does for its other error codes.
  static void RegisterErrorMessages(int blockedId, int failedPreviouslyId, int preconditionId);
};

// The HRESULT of a command status: S_OK and 0x80040301 to 0x80040304. Any other status raises
// (comClassName, "ConvertStatus", "UnexpectedStatus").
HRESULT ConvertStatus(int status, const TCHAR* comClassName);
