// What the two laser objects share: the traced operation that names their errors, and the
// sensor device object as they use it (its laser power interface, queried again for the DLPC
// and capture interfaces on every use), with the intensity steps 0 to 63 of laser power in
// units of 64 and the scanner state the process's scanner module records.
#pragma once

#include <mutex>

#include "framework/core/mexception.h"
#include "framework/core/tracing.h"
#include "platform/com/comptr.h"
#include "scanserver/interfaces/keskdscanner.h"
#include "scanserver/KeskDscanner/support/keskdinprocess.h"

// One traced operation of a laser: its errors are "<class>.<method>:<error>", logged to the
// flow log before they are raised. The texts are static.
class MLaserOperation {
 public:
  MLaserOperation(const TCHAR* className, const TCHAR* method, const void* object);

  [[noreturn]] void Fail(const TCHAR* error,
                         int line = __builtin_LINE()) const;
  [[noreturn]] void Fail(const TCHAR* error, const TCHAR* parameter, LONG value,
                         int line = __builtin_LINE()) const;
  // Above an MErrorCom of hr with the error information callee reported.
  [[noreturn]] void FailCom(const TCHAR* error, HRESULT hr, IUnknown* callee = nullptr,
                            int line = __builtin_LINE()) const;

  const TCHAR* ClassName() const { return m_scope.GetClassName(); }
  const TCHAR* Method() const { return m_scope.GetMethodName(); }

 private:
  MFlowTraceScope m_scope;
};

class MLaserDevice {
 public:
  static constexpr LONG kHighLimit = 63;
  static constexpr LONG kLowLimit = 0;
  static constexpr LONG kAllChannels = 7;

  // Replaces the sensor device object ("ArgumentNull"; "QueryInterface" when it has no laser
  // power interface).
  void Attach(const MLaserOperation& op, IUnknown* sensor);
  // The held object's IUnknown, null while none is held ("ArgumentNull", "QueryIUnknown").
  void GetSensor(const MLaserOperation& op, IUnknown** sensor) const;
  bool IsAttached() const;

  // The laser power read, shifted right by 6 ("NotInitialised", "GetLaserPower").
  LONG GetIntensity(const MLaserOperation& op) const;
  // Checks, in this order, "NotInitialised", "ArgumentOutOfRange" (outside 0 to 63) and
  // "NoScannerModule"; writes intensity × 64 ("SetLaserPower") and records the intensity for
  // channel 0 in the scanner state.
  void PutIntensity(const MLaserOperation& op, LONG intensity) const;
  // amount added to current, clamped to 0 to 63.
  static LONG Clamped(LONG current, LONG amount);

  // A fresh query of the held object ("NotInitialised" when none is held; error on failure).
  template <class Q>
  CComPtr<Q> Query(const MLaserOperation& op, const TCHAR* error) const {
    CComPtr<DICoKeskDstsLaserPower> held = Held(op);
    CComPtr<Q> out;
    const HRESULT hr = held->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(&out));
    if (FAILED(hr)) op.FailCom(error, hr);
    return out;
  }
  CComPtr<DICoKeskDstsLaserPower> Held(const MLaserOperation& op) const;

  // A use of the process's scanner module ("NoScannerModule" when there is none).
  static CurrentScannerModule Module(const MLaserOperation& op);

 private:
  mutable std::mutex m_mutex;  // guards the pointer only, never a call on it
  CComPtr<DICoKeskDstsLaserPower> m_laserPower;
};

// While it lasts, the commands the calling thread sends to the held sensor device object are
// not interleaved with another thread's (nothing is held for a sensor without command
// sequences); "NotInitialised" when none is held.
class MCommandSequence {
 public:
  MCommandSequence(const MLaserDevice& device, const MLaserOperation& op);
  ~MCommandSequence();
  MCommandSequence(const MCommandSequence&) = delete;
  MCommandSequence& operator=(const MCommandSequence&) = delete;

 private:
  CComPtr<IKeskDCommandSequence> m_sequence;
};

// The name of chain's newest error, for a log line.
MString NewestErrorName(const MException& chain);

// A failed device call of op raised as error, above the call's HRESULT and the device's error
// information.
inline void CheckDevice(const MLaserOperation& op, HRESULT hr, IUnknown* device,
                        const TCHAR* error,
                        int line = __builtin_LINE()) {
  if (FAILED(hr)) op.FailCom(error, hr, device, line);
}
