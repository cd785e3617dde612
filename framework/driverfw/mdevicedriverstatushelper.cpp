/*
 * Raises the three refusals of a driver command, recognises them again in a caught chain, and
 * turns a command's status into an HRESULT. Raising and recognising are linked by the error's full
 * name: each Raise function throws under its own function name, and the matching Is function
 * compares that name with the chain's first error. ConvertStatus works on the status number alone.
 */
#include "framework/driverfw/mdevicedriverstatushelper.h"

#include "api/interfaces/localiserdriver.h"
#include "framework/core/merrorformatter.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MDeviceDriverStatusHelper);

namespace {

// These spell class.method:error as the Raise functions below produce it, for example RaiseBlocked
// with "InUse". Changing a function's name or error string there without its constant here would
// make the matching Is function return false.
constexpr TCHAR kBlocked[] = _T("MDeviceDriverStatusHelper.RaiseBlocked:InUse");
constexpr TCHAR kFailedPreviously[] =
    _T("MDeviceDriverStatusHelper.RaiseFailedPreviously:ErrorOccurredEarlier");
constexpr TCHAR kPrecondition[] =
    _T("MDeviceDriverStatusHelper.RaisePrecondition:CommandNotAvailableInCurrentState");

// Later errors of the chain are not looked at, and a chain without a first error matches nothing.
bool FirstErrorIs(const MException& chain, const TCHAR* name) {
  const MError* first = chain.GetError(0);
  return first && first->GetName() == name;
}

}  // namespace

void MDeviceDriverStatusHelper::RaiseBlocked() {
  FLOW_STATIC_METHOD(MDeviceDriverStatusHelper, "RaiseBlocked");
  FLOW_THROW_ERROR("InUse");
}

void MDeviceDriverStatusHelper::RaiseFailedPreviously() {
  FLOW_STATIC_METHOD(MDeviceDriverStatusHelper, "RaiseFailedPreviously");
  FLOW_THROW_ERROR("ErrorOccurredEarlier");
}

void MDeviceDriverStatusHelper::RaisePrecondition() {
  FLOW_STATIC_METHOD(MDeviceDriverStatusHelper, "RaisePrecondition");
  FLOW_THROW_ERROR("CommandNotAvailableInCurrentState");
}

bool MDeviceDriverStatusHelper::IsBlocked(const MException& chain) {
  return FirstErrorIs(chain, kBlocked);
}

bool MDeviceDriverStatusHelper::IsFailedPreviously(const MException& chain) {
  return FirstErrorIs(chain, kFailedPreviously);
}

bool MDeviceDriverStatusHelper::IsPrecondition(const MException& chain) {
  return FirstErrorIs(chain, kPrecondition);
}

void MDeviceDriverStatusHelper::RegisterErrorMessages(int blockedId, int failedPreviouslyId,
                                                      int preconditionId) {
  MErrorFormatterResource::GetInstance()->RegisterErrorMessages({
      {kBlocked, nullptr, nullptr, blockedId},
      {kFailedPreviously, nullptr, nullptr, failedPreviouslyId},
      {kPrecondition, nullptr, nullptr, preconditionId},
  });
}

HRESULT ConvertStatus(int status, const TCHAR* comClassName) {
  switch (status) {
    case DeviceDriverStatus_Success:
      return S_OK;
    case DeviceDriverStatus_Blocked:
      return LOCALISER_E_BLOCKED;
    case DeviceDriverStatus_Precondition:
      return LOCALISER_E_PRECONDITION;
    case DeviceDriverStatus_InvalidArgument:
      return LOCALISER_E_INVALIDARG;
    case DeviceDriverStatus_Failed:
      return LOCALISER_E_FAILED;
    // Reached by a value outside the enum, such as 5, which raises instead of passing for a known
    // result.
    default:
      ThrowError(comClassName, _T("ConvertStatus"), _T("UnexpectedStatus"));
  }
}
