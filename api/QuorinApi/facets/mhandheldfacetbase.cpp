/*
 * Ties a facet to its device and API root object through m_contextId, which is looked up anew in
 * MApiContextRegistry when needed, so a root object that has gone shows up as an empty result and
 * not as a dangling pointer. HookDeviceStateChange has to come first: until then the id is 0 and
 * GetMeasurementDevice raises ContextNotSet. States read from the device pass through
 * TranslateDeviceState, which hides another facet's run. At the end ReleaseFacet leaves the run,
 * unhooks and waits for the threads in a fixed order. Caught errors end in HandleException, while
 * worker errors go on to the root object.
 */
#include "api/QuorinApi/facets/mhandheldfacetbase.h"

#include <atomic>

#include "api/QuorinApi/pipeline/ccompositionsource.h"
#include "api/QuorinApi/pipeline/comerror.h"
#include "framework/core/mdiagnosticsatl.h"
#include "framework/core/merrorformatter.h"
#include "framework/core/mlogger.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MHandheldFacetBase);

namespace {

std::atomic<MHandheldFacetBase::ErrorObjectCreator> g_errorObjectCreator{nullptr};

// The current profile's settings documents of a scanning run.
constexpr LONG kScannerMeasurementSettings = 258;
constexpr LONG kLocaliserMeasurementSettingsForScanning = 514;
constexpr LONG kLocaliserReadySettingsForScanning = 520;

// The formatter's message, then the error codes with their parameters.
MString ErrorEventText(const MException& exception) {
  MString codes;
  MErrorFormatter* formatter = GetErrorFormatter();
  // Format fills codes as well as returning the message. Without a formatter the message is empty
  // and FormatCodes supplies the codes, so the record still names the error.
  const MString message = formatter ? formatter->Format(exception, &codes) : MString();
  if (!formatter) codes = MErrorFormatter::FormatCodes(exception);
  return message + _T("\nError codes:\n") + codes;
}

}  // namespace

void MHandheldFacetBase::SetErrorObjectCreator(ErrorObjectCreator creator) {
  g_errorObjectCreator.store(creator);
}

MHandheldFacetBase::~MHandheldFacetBase() { UnhookDeviceStateChange(); }

// Without the test for 0 GetMeasurementDevice would raise ContextNotSet, and this also runs in the
// destructor, where an escaping exception ends the process. m_contextId stays set, so after
// ReleaseFacet the destructor makes both device calls again if the device is still there.
void MHandheldFacetBase::UnhookDeviceStateChange() {
  if (m_contextId == 0) return;
  if (const MDeviceRef device = GetMeasurementDevice()) {
    device->__RemoveEventHandler_StateChange(this);
    device->ForgetFacet(this);
  }
}

// Cleanup comes first, while the facet is still hooked and its channels exist; its MException is
// only logged, so the later steps run anyway. Channels let go on a worker thread or under the
// activation lock are deleted on release threads, which WaitForAll waits for. The scheduler is
// disabled last, because a channel may queue events until its thread has stopped.
void MHandheldFacetBase::ReleaseFacet(LONG measurementId, MDesyncEventScheduler& scheduler) {
  FLOW_METHOD(MHandheldFacetBase, "FinalRelease");
  try {
    Cleanup(measurementId);
  } catch (const MException& error) {
    LogErrorEvent(error);
  }
  UnhookDeviceStateChange();
  DeleteChannels();
  m_channelReleases.WaitForAll();
  scheduler.Disable();
}

MHandheldFacetBase::ActivationGuard::ActivationGuard(MHandheldFacetBase& facet)
    : m_facet(facet), m_owner(!facet.HoldsActivation()) {
  if (!m_owner) return;
  m_facet.m_activation.lock();
  m_facet.m_activationOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

MHandheldFacetBase::ActivationGuard::~ActivationGuard() {
  if (!m_owner) return;
  m_facet.m_activationOwner.store(std::thread::id(), std::memory_order_relaxed);
  m_facet.m_activation.unlock();
}

void MHandheldFacetBase::HookDeviceStateChange(DWORD contextId) {
  FLOW_METHOD(MHandheldFacetBase, "HookDeviceStateChange");
  // Stored before the lookup, which reads it.
  m_contextId = contextId;
  if (const MDeviceRef device = GetMeasurementDevice()) {
    device->__AddEventHandler_StateChange(this);
  }
}

MApiContextRegistry::Lookup MHandheldFacetBase::GetApiContext() {
  FLOW_METHOD(MHandheldFacetBase, "GetApiContext");
  if (m_contextId == 0) FLOW_THROW_ERROR("ContextNotSet");
  return MApiContextRegistry::Find(m_contextId);
}

MDeviceRef MHandheldFacetBase::GetMeasurementDevice() {
  FLOW_METHOD(MHandheldFacetBase, "GetMeasurementDevice");
  if (m_contextId == 0) FLOW_THROW_ERROR("ContextNotSet");
  return MDeviceRef(MApiContextRegistry::Find(m_contextId));
}

// The parameter bears the name of the scope object that FLOW_METHOD declares, so the error is
// raised for the caller's method and not for RequireDevice.
MDeviceRef MHandheldFacetBase::RequireDevice(const MFlowTraceScope& flowScope_) {
  MDeviceRef device = GetMeasurementDevice();
  if (!device) FLOW_THROW_ERROR("ApiUnavailable");
  return device;
}

MString MHandheldFacetBase::GetCurrentProfileXmlInfo(LONG settingsType) {
  FLOW_METHOD(MHandheldFacetBase, "GetCurrentProfile");
  if (m_contextId == 0) FLOW_THROW_ERROR("ContextNotSet");
  const MApiContextRegistry::Lookup context = MApiContextRegistry::Find(m_contextId);
  if (!context) FLOW_THROW_ERROR("ApiUnavailable");
  return context->GetCurrentProfileXmlInfo(settingsType);
}

// While another facet scans, Measuring becomes Busy here, whereas Disconnected passes unchanged.
// The id is tested first because GetMeasurementDevice raises for an unbound facet; with no device
// to ask, the state is returned as it came.
DeviceState MHandheldFacetBase::TranslateDeviceState(DeviceState state) {
  if (state != DeviceStateReady && state != DeviceStateInterrupted &&
      state != DeviceStateMeasuring) {
    return state;
  }
  const MDeviceRef device = m_contextId != 0 ? GetMeasurementDevice() : MDeviceRef();
  if (!device) return state;
  return device->IsActiveFacet(this) ? state : DeviceStateBusy;
}

DeviceState MHandheldFacetBase::GetFacetState() {
  const MDeviceRef device = m_contextId != 0 ? GetMeasurementDevice() : MDeviceRef();
  return device ? TranslateDeviceState(device->GetState()) : DeviceStateDisconnected;
}

HRESULT MHandheldFacetBase::GetState(DeviceState* state, IQuorinApiError** error) {
  return GuardOutMethod(state, error, [&] {
    *state = GetFacetState();
    return S_OK;
  });
}

CComPtr<ILocaliserCycleConsumer> MHandheldFacetBase::CreatePositionSource(
    const MFlowTraceScope& scope, CCoMPositionSource** source) {
  // CreateInstance returns an object with a reference count of 0, and QueryInterface takes the
  // first reference. When that fails nobody holds the object, so it has to be deleted by hand.
  CComObject<CCoMPositionSource>* made = nullptr;
  HRESULT hr = CComObject<CCoMPositionSource>::CreateInstance(&made);
  if (FAILED(hr)) {
    static const TCHAR kCreate[] = _T("CreateLocaliserCycleConsumer");
    ThrowComError(scope, __LINE__, kCreate, hr, nullptr);
  }
  CComPtr<ILocaliserCycleConsumer> consumer;
  hr = made->QueryInterface(IID_ILocaliserCycleConsumer, reinterpret_cast<void**>(&consumer));
  if (FAILED(hr)) {
    delete made;
    static const TCHAR kQuery[] = _T("QueryLocaliserCycleConsumer");
    ThrowComError(scope, __LINE__, kQuery, hr, nullptr);
  }
  made->SetThreadErrorHandler(this);
  // A bare pointer without a reference of its own: it is valid only while the consumer, or another
  // reference, keeps the object alive.
  if (source != nullptr) *source = made;
  return consumer;
}

void MHandheldFacetBase::InitialiseDeviceForScanning(IHandheldMeasurementDevice* device,
                                                     ILocaliserCycleConsumer* consumer) {
  // The three documents are fetched before the device is called, so a profile error leaves the
  // device untouched.
  device->Initialise(GetCurrentProfileXmlInfo(kLocaliserReadySettingsForScanning),
                     GetCurrentProfileXmlInfo(kLocaliserMeasurementSettingsForScanning),
                     GetCurrentProfileXmlInfo(kScannerMeasurementSettings), consumer, this);
}

void MHandheldFacetBase::Cleanup(LONG measurementId) {
  FLOW_METHOD_VALUES(MHandheldFacetBase, "Cleanup", measurementId, 0, this);
  if (m_contextId == 0) return;
  try {
    const MDeviceRef device = GetMeasurementDevice();
    if (!device || !device->IsActiveFacet(this)) return;
    switch (device->GetState()) {
      case DeviceStateReady:
      case DeviceStateMeasuring:
        device->Disable();
        break;
      case DeviceStateInterrupted:
        // Caught below like the device's own errors: the caller sees Execute with Interrupted
        // beneath it, and the device is not disabled.
        FLOW_THROW_ERROR("Interrupted");
      default:
        break;
    }
  } catch (const MException& caught) {
    FLOW_THROW_CASCADED_ERROR(caught, "Execute");
  }
}

void MHandheldFacetBase::LogErrorEvent(const MException& exception) {
  if (MLogger* logger = MDiagnosticsAtl::GetLogger()) {
    logger->Log(MLogError, _T(__FILE__), __LINE__, _T("LogErrorEvent()"),
                ErrorEventText(exception));
  }
}

void MHandheldFacetBase::HandleException(const MException& exception, IQuorinApiError** error) {
  LogErrorEvent(exception);
  if (error == nullptr) return;
  // Until a creator is set the caller gets a null error object, and only the log record tells what
  // happened.
  const ErrorObjectCreator creator = g_errorObjectCreator.load();
  *error = creator ? creator(exception) : nullptr;
}

void MHandheldFacetBase::OnSpontaneousError(const MException& exception) {
  FLOW_METHOD(MHandheldFacetBase, "OnSpontaneousError");
  if (const MApiContextRegistry::Lookup context = MApiContextRegistry::Find(m_contextId)) {
    context->OnSpontaneousMeasurementFacetError(exception);
  }
}

// GuardComMethod passes null here for a C++ exception that is not an MException, so exception may
// be null.
void MHandheldFacetBase::OnUnhandledException(EXCEPTION_POINTERS* exception) {
  FLOW_METHOD(MHandheldFacetBase, "OnUnhandledException");
  if (const MApiContextRegistry::Lookup context = MApiContextRegistry::Find(m_contextId)) {
    context->OnUnhandledException(exception);
  }
}
