/*
 * Keeps the line scanner blocked for one run at a time. Initialise records which channels the
 * client asked for and passes the device a position source; Activate reads those flags, builds the
 * channel and takes the block. m_controlHeld, under m_controlLock, records whether this facet
 * holds the scanner: BlockScanner sets it, ReleaseControl clears it, and GetControl and
 * UnblockHeldScanner test it. Disable and FinalRelease therefore unblock first and end the run
 * afterwards.
 */
#include "api/QuorinApi/facets/ccomscannercalibrationfacet.h"

#include "api/QuorinApi/device/bstrtext.h"
#include "framework/core/merrorformatter.h"
#include "framework/core/tracing.h"

FLOW_CLASS(CCoMScannerCalibrationFacet);

namespace {

const bool g_scannerCalibrationFacetMessagesRegistered = MErrorFormatterResource::GetInstance()->RegisterErrorMessages({
    {_T("CCoMScannerCalibrationFacet"), _T("Initialise"), _T("ApiUnavailable"), 1074},
    {_T("CCoMScannerCalibrationFacet"), _T("GetScannerProperties"), _T("ApiUnavailable"), 1075},
    {_T("CCoMScannerCalibrationFacet"), _T("GetControl"), _T("BadState"), 1026},
});

// The chain holds an error of that name (of any class and method).
bool Holds(const MException& chain, const TCHAR* name) {
  // The colon makes the whole last part of the name count: ":AlreadyBlocked" matches a name ending
  // in exactly that, but not one ending in ":NotAlreadyBlocked".
  const MString suffix = MString(_T(":")) + name;
  for (int i = 0; i < chain.GetCount(); ++i) {
    const MString& error = chain.GetError(i)->GetName();
    if (error.GetLength() >= suffix.GetLength() &&
        error.Right(suffix.GetLength()) == suffix) {
      return true;
    }
  }
  return false;
}

}  // namespace

// DISPID_UNKNOWN fills the place of the status event; the empty OnStatusMessage override queues
// none.
CCoMScannerCalibrationFacet::CCoMScannerCalibrationFacet()
    : MEventFacetBase(_T("Outgoing event scheduler for scanner calibration facet"),
                      DISPID_ScannerCalibration_OnStateChange, DISPID_UNKNOWN) {}

CCoMScannerCalibrationFacet::~CCoMScannerCalibrationFacet() {
  // Unhooking comes first, so that no state change is directed at a facet whose channel and
  // control are going.
  UnhookDeviceStateChange();
  DeleteChannel(m_trackingChannel);
  ReleaseControl();
}

void CCoMScannerCalibrationFacet::FinalRelease() {
  FLOW_METHOD(CCoMScannerCalibrationFacet, "FinalRelease");
  try {
    if (GetContextId() != 0) {
      // The device reference lives only for this statement, so the root object is no longer held
      // by it when ReleaseFacet runs.
      if (const MDeviceRef device = GetMeasurementDevice()) UnblockHeldScanner(device.Get());
    }
  } catch (const MException& error) {
    // Caught here so that a failed unblock does not keep ReleaseFacet from running.
    LogErrorEvent(error);
  }
  ReleaseFacet(m_measurementId);
}

HRESULT CCoMScannerCalibrationFacet::GetState(DeviceState* state, IQuorinApiError** error) {
  return MHandheldFacetBase::GetState(state, error);
}

HRESULT CCoMScannerCalibrationFacet::Initialise(ULONG channelListSize, Channel* channelList,
                                                IQuorinApiError** error) {
  FLOW_METHOD(CCoMScannerCalibrationFacet, "Initialise");
  return GuardActivation(error, [&] {
    const MDeviceRef device = RequireDevice(flowScope_);
    const CComPtr<ILocaliserCycleConsumer> consumer = CreatePositionSource(flowScope_, nullptr);
    // Cleared first, so that channels asked for in an earlier Initialise do not carry over.
    m_trackingRequested = false;
    m_triggerRequested = false;
    // A null list counts as empty whatever its size. A list of ScanningTrigger and
    // ScanningTracking sets both flags, and Activate then refuses the run.
    for (ULONG i = 0; channelList != nullptr && i < channelListSize; ++i) {
      if (channelList[i] == ScanningTracking) m_trackingRequested = true;
      if (channelList[i] == ScanningTrigger) m_triggerRequested = true;
    }
    // Comes after the flags are set, because Activate reads them once the device accepts the run.
    InitialiseDeviceForScanning(device.Get(), consumer);
    return S_OK;
  });
}

HRESULT CCoMScannerCalibrationFacet::Disable(IQuorinApiError** error) {
  FLOW_METHOD(CCoMScannerCalibrationFacet, "Disable");
  return GuardActivation(error, [&] {
    // Must precede Cleanup: once a Revoke has cleared m_controlHeld, UnblockHeldScanner does
    // nothing and the scanner would stay blocked.
    if (const MDeviceRef device = GetMeasurementDevice()) UnblockHeldScanner(device.Get());
    Cleanup(m_measurementId);
    return S_OK;
  });
}

HRESULT CCoMScannerCalibrationFacet::GetControl(IUnknown** scannerMetal, IQuorinApiError** error) {
  FLOW_METHOD(CCoMScannerCalibrationFacet, "GetControl");
  return GuardOutMethod(scannerMetal, error, [&] {
    // The lock keeps ReleaseControl from dropping the control between the test and the copy. The
    // copy adds a reference, which Detach hands to the caller, while the facet keeps its own.
    MMutexLock lock(m_controlLock);
    if (!m_controlHeld) FLOW_THROW_ERROR("BadState");
    *scannerMetal = CComPtr<IUnknown>(m_scannerControl).Detach();
    return S_OK;
  });
}

HRESULT CCoMScannerCalibrationFacet::RetrieveTrackingCycle(ICycleScanning** cycle,
                                                           IQuorinApiError** error) {
  return GuardOutMethod(cycle, error, [&] {
    // Without a tracking channel the result is still S_OK and no cycle is assigned here.
    if (const auto channel = m_trackingChannel.Get()) *cycle = channel->RetrieveCycle(0).Detach();
    return S_OK;
  });
}

HRESULT CCoMScannerCalibrationFacet::GetScannerProperties(BSTR* descriptionXml,
                                                          IQuorinApiError** error) {
  FLOW_METHOD(CCoMScannerCalibrationFacet, "GetScannerProperties");
  return GuardOutMethod(descriptionXml, error, [&] {
    const MDeviceRef device = RequireDevice(flowScope_);
    *descriptionXml = ToBstr(device->GetScannerProperties()).Detach();
    return S_OK;
  });
}

void CCoMScannerCalibrationFacet::Activate(LONG measurementId) {
  FLOW_METHOD_VALUES(CCoMScannerCalibrationFacet, "Activate", measurementId, 0, this);
  // Revoke only disables the channel, so the one from the previous run may still be here.
  DeleteChannel(m_trackingChannel);
  // Refused before the scanner is touched, so there is no block to undo.
  if (m_triggerRequested) FLOW_THROW_ERROR("NoTriggerChannelSupported");
  const MDeviceRef device = RequireDevice(flowScope_);
  if (m_trackingRequested) {
    SetChannel(m_trackingChannel,
               std::make_unique<MHandheldScanningTrackingChannel>(
                   this, device->GetLocaliserTrackingDataConnection(), nullptr, nullptr, this));
  }
  // The block comes last: an error in any earlier step leaves the scanner unblocked.
  BlockScanner(device.Get(), measurementId);
}

void CCoMScannerCalibrationFacet::BlockScanner(IHandheldMeasurementDevice* device,
                                               LONG measurementId) {
  FLOW_METHOD(CCoMScannerCalibrationFacet, "Activate");
  // Kept in a local until the block has succeeded, so a failure leaves the members as they were.
  CComPtr<IUnknown> control;
  try {
    control = device->BlockScanner();
  } catch (const MException& caught) {
    // Another facet's or tool's block is theirs to lift.
    if (!Holds(caught, _T("AlreadyBlocked"))) {
      // Any other failure may have left a block behind, so it is lifted. An error from that
      // attempt is dropped, so that the caller gets the original one.
      try {
        device->UnblockScanner();
      } catch (const MException&) {
        FLOW_DISMISSED();
      }
    }
    FLOW_THROW_CASCADED_ERROR(caught, "BlockScanner");
  }
  m_measurementId = measurementId;
  // Control and flag change under one lock, so GetControl cannot see the flag set before the
  // control is stored.
  MMutexLock lock(m_controlLock);
  m_scannerControl = control;
  m_controlHeld = true;
}

void CCoMScannerCalibrationFacet::Revoke() {
  FLOW_METHOD(CCoMScannerCalibrationFacet, "Revoke");
  RunRevoke(m_measurementId, [this] {
    if (const auto channel = m_trackingChannel.Get()) channel->Disable();
    // From here on Disable and FinalRelease pass 0 instead of the id of a run that has ended.
    m_measurementId = 0;
    // Drops the flag and the reference only; UnblockScanner is not called on this path.
    ReleaseControl();
  });
}

void CCoMScannerCalibrationFacet::UnblockHeldScanner(IHandheldMeasurementDevice* device) {
  // IsControlHeld gives the lock back before the device is called, so GetControl does not wait for
  // the device.
  if (IsControlHeld()) device->UnblockScanner();
}

void CCoMScannerCalibrationFacet::ReleaseControl() {
  // Declared before the lock and so destroyed after it: the reference is released with
  // m_controlLock free, whatever code that release runs.
  CComPtr<IUnknown> released;
  MMutexLock lock(m_controlLock);
  m_controlHeld = false;
  released.Attach(m_scannerControl.Detach());
}

bool CCoMScannerCalibrationFacet::IsControlHeld() {
  MMutexLock lock(m_controlLock);
  return m_controlHeld;
}

void CCoMScannerCalibrationFacet::RaiseEventTrackingCycleAvailable() {
  // The event carries no cycle; a listener fetches it with RetrieveTrackingCycle.
  Events::FireDispatch(DISPID_ScannerCalibration_OnTrackingCycleAvailable, {});
}
