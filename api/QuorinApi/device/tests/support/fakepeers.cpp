/*
 * Records what the device tells its neighbours and throws where a test asks for it, after
 * recording, so refused calls are seen too.
 */
#include "api/QuorinApi/device/tests/support/fakepeers.h"

#include <algorithm>

namespace devicetest {

bool FakeRoot::OnLocaliserButtonEvent(BYTE button, ButtonEvent event) {
  buttons.Add(ButtonRecord{button, event});
  return true;
}

void FakeRoot::OnSpontaneousError(const MException& error) { errors.Add(error); }

bool FakeFacet::OnLocaliserButtonEvent(BYTE button, ButtonEvent event) {
  buttons.Add(ButtonRecord{button, event});
  return consumeButtons;
}

void FakeFacet::OnStatusMessage(const MString& text) { statusMessages.Add(text); }

void FakeFacet::Activate(LONG measurementId) {
  activations.Add(measurementId);
  if (onActivate) onActivate();
  if (failActivate) ThrowError(_T("FakeFacet"), _T("Activate"), _T("NoQualification"));
}

void FakeFacet::Revoke() {
  revocations.Add(1);
  if (failRevoke) ThrowError(_T("FakeFacet"), _T("Revoke"), _T("Failed"));
}

// Looks through all states so far after each arrival, so one recorded before the call counts. Each
// further arrival is given the full kWaitMs again, and false means that no new one came.
bool StateRecorder::WaitForState(DeviceState state) {
  for (size_t n = 1;; ++n) {
    if (!states.WaitFor(n)) return false;
    const std::vector<DeviceState> seen = states.Values();
    if (std::find(seen.begin(), seen.end(), state) != seen.end()) return true;
  }
}

}  // namespace devicetest
