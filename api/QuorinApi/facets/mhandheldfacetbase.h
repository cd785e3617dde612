// MHandheldFacetBase: the common base of the measurement facets. It binds the facet to its API
// root object (by context id, through MApiContextRegistry) and to the measurement device,
// follows the device's state, leaves the device's measurement when the facet goes away, turns
// caught errors into log records and API error objects, and passes the errors and crashes of
// the facet's worker threads on to the root object. The device calls Activate when it accepts
// the facet's Initialise and Revoke when the run ends; in between the facet is its active facet.
#pragma once

#include "api/QuorinApi/device/devicehandlers.h"
#include "api/QuorinApi/device/devicestate.h"
#include "api/QuorinApi/device/ihandheldmeasurementdevice.h"
#include "api/QuorinApi/facets/imeasurementcontext.h"
#include "framework/core/finalerrorhandler.h"
#include "framework/core/mexception.h"
#include "framework/core/mstring.h"

// The API's error object (defined with the root object's interfaces).
struct IQuorinApiError;

class MHandheldFacetBase : public IHandheldFacet,
                           public IStateChangeHandler,
                           public IThreadErrorHandler {
 public:
  // Makes the API error object for a chain (with one reference for the caller, or null); the
  // API module sets it at start-up.
  using ErrorObjectCreator = IQuorinApiError* (*)(const MException& chain);
  static void SetErrorObjectCreator(ErrorObjectCreator creator);

  MHandheldFacetBase() = default;
  // UnhookDeviceStateChange.
  ~MHandheldFacetBase() override;
  MHandheldFacetBase(const MHandheldFacetBase&) = delete;
  MHandheldFacetBase& operator=(const MHandheldFacetBase&) = delete;

  // Binds the facet to the root object entered under contextId and hooks OnStateChange into
  // the device's StateChange when there is a device.
  virtual void HookDeviceStateChange(DWORD contextId);
  // Fire the facet's OnStateChange and OnStatusMessage events (on its outgoing event
  // scheduler's thread).
  virtual void RaiseEventStateChange(DeviceState state) = 0;
  virtual void RaiseEventStatusMessage(const MString& text) = 0;

  // "ContextNotSet" before the binding; empty when the root object is gone. The root object
  // stays while the result lives.
  MApiContextRegistry::Lookup GetApiContext();
  MDeviceRef GetMeasurementDevice();
  // The current profile's settings document of the type: "ContextNotSet", "ApiUnavailable"
  // when the root object is gone, or the root object's NotConnected.
  MString GetCurrentProfileXmlInfo(LONG settingsType);
  // Ready, Interrupted and Measuring are Busy unless this facet owns the run.
  DeviceState TranslateDeviceState(DeviceState state);
  // The device's state as this facet reports it; Disconnected when the root object is gone
  // or the facet is not bound.
  DeviceState GetFacetState();
  // Leaves the device's measurement when this facet owns it: Ready or Measuring disable the
  // device (which revokes the facet); Interrupted raises "Interrupted". Any error comes back
  // as "Execute" over its chain. The id only goes to the flow log.
  void Cleanup(LONG measurementId);
  // One error record in the module's log: the chain's message and its error codes.
  void LogErrorEvent(const MException& exception);
  // LogErrorEvent, then a new error object for the chain in error (when given).
  void HandleException(const MException& exception, IQuorinApiError** error);

  // To the root object, and from it to the device; dropped when the root object is gone.
  void OnSpontaneousError(const MException& exception) override;
  // To the root object's crash handling; skipped when the root object is gone.
  void OnUnhandledException(EXCEPTION_POINTERS* exception) override;

  DWORD GetContextId() const { return m_contextId; }

 protected:
  // No OnStateChange reaches the facet from then on (one in progress has finished); a facet
  // whose handler uses its own members calls it before they go.
  void UnhookDeviceStateChange();

  // The body of a facet's COM method: error set to null first; an MException becomes E_FAIL
  // with a log record and an error object; any other exception goes to the root object's
  // crash handling first and then on its way.
  template <class Body>
  HRESULT GuardComMethod(IQuorinApiError** error, Body body) {
    if (error != nullptr) *error = nullptr;
    try {
      return body();
    } catch (const MException& exception) {
      HandleException(exception, error);
      return E_FAIL;
    } catch (...) {
      OnUnhandledException(nullptr);
      throw;
    }
  }

 private:
  DWORD m_contextId = 0;
};
