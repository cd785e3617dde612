/*
 * Gives the laser objects guarded access to one sensor device object and a uniform way to raise
 * errors. Attach stores the sensor's laser power interface; later calls copy that pointer under
 * the mutex and use the copy after unlocking, so a slow device call never blocks Attach. Failures
 * go through MLaserOperation, which logs and then throws, so code after a failed check does not
 * run. MCommandSequence brackets a group of commands for as long as it is in scope.
 */
#include "scanserver/KeskDscanner/objects/mlaserdevice.h"

#include <algorithm>

#include "framework/core/merror.h"
#include "framework/core/merrorcom.h"

MLaserOperation::MLaserOperation(const TCHAR* className, const TCHAR* method, const void* object)
    : m_scope(0, 0, className, method, object) {}

void MLaserOperation::Fail(const TCHAR* error, int line) const {
  FlowLogError(RootError, error, line, m_scope);
  ThrowError(ClassName(), Method(), error);
}

void MLaserOperation::Fail(const TCHAR* error, const TCHAR* parameter, LONG value,
                           int line) const {
  FlowLogError(RootError, error, line, m_scope);
  MError named(ClassName(), Method(), error);
  named.AddParameter(parameter, value);
  throw MException(named);
}

void MLaserOperation::FailCom(const TCHAR* error, HRESULT hr, IUnknown* callee,
                              int line) const {
  FlowLogError(CascadeError, error, line, m_scope);
  ThrowCascadedError(MException(MErrorCom(hr, callee)), ClassName(), Method(), error);
}

void MLaserDevice::Attach(const MLaserOperation& op, IUnknown* sensor) {
  if (sensor == nullptr) op.Fail(_T("ArgumentNull"));
  CComPtr<DICoKeskDstsLaserPower> laserPower;
  const HRESULT hr =
      sensor->QueryInterface(IID_DICoKeskDstsLaserPower, reinterpret_cast<void**>(&laserPower));
  if (FAILED(hr)) op.FailCom(_T("QueryInterface"), hr);
  // Locked only once the query has succeeded, so a failed Attach leaves the earlier sensor in
  // place.
  std::lock_guard lock(m_mutex);
  m_laserPower = laserPower;
}

void MLaserDevice::GetSensor(const MLaserOperation& op, IUnknown** sensor) const {
  if (sensor == nullptr) op.Fail(_T("ArgumentNull"));
  *sensor = nullptr;
  CComPtr<DICoKeskDstsLaserPower> held;
  {
    std::lock_guard lock(m_mutex);
    // The copy holds its own reference and keeps the object alive if Attach replaces it during the
    // call below.
    held = m_laserPower;
  }
  if (!held) return;
  const HRESULT hr = held->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(sensor));
  if (FAILED(hr)) op.FailCom(_T("QueryIUnknown"), hr);
}

bool MLaserDevice::IsAttached() const {
  std::lock_guard lock(m_mutex);
  return m_laserPower != nullptr;
}

CComPtr<DICoKeskDstsLaserPower> MLaserDevice::Held(const MLaserOperation& op) const {
  CComPtr<DICoKeskDstsLaserPower> held;
  {
    std::lock_guard lock(m_mutex);
    held = m_laserPower;
  }
  if (!held) op.Fail(_T("NotInitialised"));
  return held;
}

CurrentScannerModule MLaserDevice::Module(const MLaserOperation& op) {
  CurrentScannerModule module;
  if (!module) op.Fail(_T("NoScannerModule"));
  return module;
}

LONG MLaserDevice::GetIntensity(const MLaserOperation& op) const {
  CComPtr<DICoKeskDstsLaserPower> held = Held(op);
  USHORT power = 0;
  CheckDevice(op, held->GetLaserPower(&power), held, _T("GetLaserPower"));
  // Drops the lower six bits: 64 to 127 all read as 1, and 4095 reads as 63.
  return power >> 6;
}

void MLaserDevice::PutIntensity(const MLaserOperation& op, LONG intensity) const {
  CComPtr<DICoKeskDstsLaserPower> held = Held(op);
  if (intensity < kLowLimit || intensity > kHighLimit) op.Fail(_T("ArgumentOutOfRange"));
  // Fetched before the power is sent, so without a module the device is left untouched.
  const CurrentScannerModule module = Module(op);
  // The range check above keeps the shifted value at 63 × 64 = 4032 or less, which fits a USHORT.
  CheckDevice(op, held->SetLaserPower(static_cast<USHORT>(intensity << 6)), held,
              _T("SetLaserPower"));
  // Recorded only after the device accepted the power, since CheckDevice throws otherwise.
  module->SetLaserIntensityState(intensity, kAllChannels);
}

LONG MLaserDevice::Clamped(LONG current, LONG amount) {
  // Added in 64 bits because two LONGs could overflow; 60 + 10 is 70 and becomes 63.
  const long long sum = static_cast<long long>(current) + amount;
  return static_cast<LONG>(std::clamp<long long>(sum, kLowLimit, kHighLimit));
}

MCommandSequence::MCommandSequence(const MLaserDevice& device, const MLaserOperation& op) {
  CComPtr<DICoKeskDstsLaserPower> held = device.Held(op);
  if (FAILED(held->QueryInterface(IID_IKeskDCommandSequence,
                                  reinterpret_cast<void**>(&m_sequence)))) {
    // m_sequence stays null, which tells the destructor that there is no sequence to end.
    return;
  }
  m_sequence->BeginCommandSequence();
}

MCommandSequence::~MCommandSequence() {
  // Also runs when an exception leaves the scope, so a sequence that was begun does not stay open.
  if (m_sequence) m_sequence->EndCommandSequence();
}

MString NewestErrorName(const MException& chain) {
  // Errors are added at the end, so the last index is the newest.
  const MError* newest = chain.GetError(chain.GetCount() - 1);
  return newest != nullptr ? newest->GetName() : MString();
}
