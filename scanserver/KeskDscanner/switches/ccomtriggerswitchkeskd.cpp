/*
 * Switches external triggering by passing each request to the sensor's triggering interface, which
 * put_KeskDServer obtains and stores. The public methods run inside AtTriggerSwitchBoundary and
 * return its HRESULT, while the private PutSwitch and GetSwitch do the device calls and throw. No
 * switch state is kept here, so each reading asks the device object. Until a sensor has been
 * accepted, reading and switching fail with "NotInitialised".
 */
#include "scanserver/KeskDscanner/switches/ccomtriggerswitchkeskd.h"

#include "framework/core/merrorcom.h"
#include "framework/core/tracing.h"
#include "scanserver/KeskDscanner/objects/comboundary.h"

const platform::ClassRegistration kTriggerSwitchKeskDRegistration = {
    &CLSID_CoMTriggerSwitchKeskD,
    u"Quorin.KeskDscanner.TriggerSwitchKeskD.3",
    u"Quorin.KeskDscanner.TriggerSwitchKeskD",
    u"CoMTriggerSwitchKeskD Class",
    u"Free",
    nullptr,
    &LIBID_KESKDSCANNERLib,
};

namespace {

FLOW_CLASS(CCoMTriggerSwitchKeskD);

template <class F>
HRESULT AtTriggerSwitchBoundary(const TCHAR* method, const IID& iid, F body) {
  return AtComBoundary(CLSID_CoMTriggerSwitchKeskD, kFlowClass_CCoMTriggerSwitchKeskD, method, iid, body);
}

}  // namespace

HRESULT CCoMTriggerSwitchKeskD::put_KeskDServer(IUnknown* sensor) {
  FLOW_METHOD(CCoMTriggerSwitchKeskD, "PutKeskDServer");
  return AtTriggerSwitchBoundary(_T("PutKeskDServer"), IID_DICoMTriggerSwitchKeskD, [&] {
    if (sensor == nullptr) FLOW_THROW_ERROR("ArgumentNull");
    // Queried into a local pointer first, so a sensor without triggering settings leaves the
    // previous one in use. As null is refused above, a stored sensor can be replaced through this
    // method but not cleared.
    CComPtr<DICoKeskDstsTriggering> triggering;
    const HRESULT hr = sensor->QueryInterface(IID_DICoKeskDstsTriggering, reinterpret_cast<void**>(&triggering));
    if (FAILED(hr)) FLOW_THROW_CASCADED_ERROR(MException(MErrorCom(hr)), "QueryTriggering");
    m_triggering = triggering;
  });
}

HRESULT CCoMTriggerSwitchKeskD::get_KeskDServer(IUnknown** sensor) {
  FLOW_METHOD(CCoMTriggerSwitchKeskD, "GetKeskDServer");
  return AtTriggerSwitchBoundary(_T("GetKeskDServer"), IID_DICoMTriggerSwitchKeskD, [&] {
    if (sensor == nullptr) FLOW_THROW_ERROR("ArgumentNull");
    *sensor = nullptr;
    if (!m_triggering) return;
    // COM gives one IUnknown per object whichever interface is asked, so this is the identity of
    // the sensor passed in, although only its triggering interface is stored.
    const HRESULT hr = m_triggering->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(sensor));
    if (FAILED(hr)) FLOW_THROW_CASCADED_ERROR(MException(MErrorCom(hr)), "QueryUnknown");
  });
}

HRESULT CCoMTriggerSwitchKeskD::put_Switch(VARIANT_BOOL on) {
  return AtTriggerSwitchBoundary(_T("PutSwitch"), IID_DISwitch, [&] { PutSwitch(on == VARIANT_TRUE); });
}

HRESULT CCoMTriggerSwitchKeskD::get_Switch(VARIANT_BOOL* on) {
  FLOW_METHOD(CCoMTriggerSwitchKeskD, "GetSwitch");
  return AtTriggerSwitchBoundary(_T("GetSwitch"), IID_DISwitch, [&] {
    if (on == nullptr) FLOW_THROW_ERROR("ArgumentNull");
    *on = GetSwitch() ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

HRESULT CCoMTriggerSwitchKeskD::ToggleSwitch(VARIANT_BOOL*) {
  // Reading and switching share one body, so a failed reading throws before anything is switched.
  // The argument is ignored and may be null.
  return AtTriggerSwitchBoundary(_T("ToggleSwitch"), IID_DISwitch, [&] { PutSwitch(!GetSwitch()); });
}

HRESULT CCoMTriggerSwitchKeskD::IsSwitchBlocked(VARIANT_BOOL* blocked) {
  FLOW_METHOD(CCoMTriggerSwitchKeskD, "IsSwitchBlocked");
  return AtTriggerSwitchBoundary(_T("IsSwitchBlocked"), IID_DISwitch, [&] {
    if (blocked == nullptr) FLOW_THROW_ERROR("ArgumentNull");
    *blocked = VARIANT_FALSE;
  });
}

// Reports failure by throwing, so call it only from within a boundary body, as put_Switch and
// ToggleSwitch do.
void CCoMTriggerSwitchKeskD::PutSwitch(bool on) {
  FLOW_METHOD(CCoMTriggerSwitchKeskD, "PutSwitch");
  if (!m_triggering) FLOW_THROW_ERROR("NotInitialised");
  const HRESULT hr = m_triggering->SetTriggering(on ? VARIANT_TRUE : VARIANT_FALSE);
  if (FAILED(hr)) FLOW_THROW_CASCADED_ERROR(MException(MErrorCom(hr, m_triggering)), "SetTriggering");
}

bool CCoMTriggerSwitchKeskD::GetSwitch() {
  FLOW_METHOD(CCoMTriggerSwitchKeskD, "GetSwitch");
  if (!m_triggering) FLOW_THROW_ERROR("NotInitialised");
  VARIANT_BOOL on = VARIANT_FALSE;
  const HRESULT hr = m_triggering->GetTriggering(&on);
  if (FAILED(hr)) FLOW_THROW_CASCADED_ERROR(MException(MErrorCom(hr, m_triggering)), "GetTriggering");
  // Only VARIANT_TRUE, which is -1, counts as on; a device object answering 1 would read as off.
  return on == VARIANT_TRUE;
}
