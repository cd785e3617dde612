// MHandheldFacetBase: the common base of the measurement facets. It binds the facet to its API
// root object (by context id, through MApiContextRegistry) and to the measurement device,
// follows the device's state, leaves the device's measurement when the facet goes away, turns
// caught errors into log records and API error objects, and passes the errors and crashes of
// the facet's worker threads on to the root object. The device calls Activate when it accepts
// the facet's Initialise and Revoke when the run ends; in between the facet is its active facet.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "api/QuorinApi/device/devicehandlers.h"
#include "api/interfaces/devicestate.h"
#include "api/QuorinApi/device/ihandheldmeasurementdevice.h"
#include "api/QuorinApi/device/mdesynceventscheduler.h"
#include "api/QuorinApi/facets/imeasurementcontext.h"
#include "api/QuorinApi/facets/mdeferredrelease.h"
#include "api/QuorinApi/facets/mfacetchannel.h"
#include "framework/core/finalerrorhandler.h"
#include "framework/core/menginethread.h"
#include "framework/core/mexception.h"
#include "framework/core/mstring.h"

// The API's error object (defined with the root object's interfaces).
struct IQuorinApiError;
class CCoMPositionSource;
class MFlowTraceScope;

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
  // The device, or "ApiUnavailable" (of the method traced by flowScope) when the root object
  // is gone.
  MDeviceRef RequireDevice(const MFlowTraceScope& flowScope);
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
  // as "Execute" over its chain, but for the device's refusal of a Disable in a state it
  // reached on another thread, which has ended the run already. The id only goes to the flow
  // log.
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

  // The body of every facet's GetState: the state GetFacetState reports; E_POINTER for a null
  // state.
  HRESULT GetState(DeviceState* state, IQuorinApiError** error);

 protected:
  // No OnStateChange reaches the facet from then on (one in progress has finished); a facet
  // whose handler uses its own members calls it before they go.
  void UnhookDeviceStateChange();
  // A new position source for a scanning run (source, when given: its native object), whose
  // workers' errors reach this facet; "CreateLocaliserCycleConsumer" or
  // "QueryLocaliserCycleConsumer" in scope over the COM error.
  CComPtr<ILocaliserCycleConsumer> CreatePositionSource(const MFlowTraceScope& scope,
                                                        CCoMPositionSource** source);
  // The device's Initialise for a scanning run of this facet, with the current profile's
  // scanning settings documents and the run's cycle consumer (null for none).
  void InitialiseDeviceForScanning(IHandheldMeasurementDevice* device,
                                   ILocaliserCycleConsumer* consumer);
  // Serialises the facet's activation calls (Initialise, Disable, Start, Stop, Configure, Arm,
  // Disarm) and the device's calls that change the run (Revoke, button events): the channel
  // wishes, the run's consumer, settings, arming and patch they write. Held across the device's
  // calls (this lock first, then the device's), never while a client's event runs; a channel let
  // go under it goes on a release thread, so that no holder joins a channel's thread, which may
  // be waiting for this lock inside a client's event handler. Nested guards on the holding
  // thread take nothing.
  class ActivationGuard {
   public:
    explicit ActivationGuard(MHandheldFacetBase& facet);
    ~ActivationGuard();
    ActivationGuard(const ActivationGuard&) = delete;
    ActivationGuard& operator=(const ActivationGuard&) = delete;

   private:
    friend class MHandheldFacetBase;
    struct Taken {};
    // Releases a lock the caller has taken.
    ActivationGuard(MHandheldFacetBase& facet, Taken) : m_facet(facet), m_owner(true) {}

    MHandheldFacetBase& m_facet;
    bool m_owner;
  };
  // For the device's calls, which come under the device's lock: now runs under the activation
  // lock when this thread holds it or finds it free. Else the lock's holder, who may be waiting
  // for the device's lock, runs later before it lets the lock go (an error of later is logged).
  void RunActivated(const std::function<void()>& now, std::function<void()> later);
  // The body of the facet's Revoke through RunActivated; one its holder runs later is skipped
  // when the facet has begun another run by then (run, the facet's run id, has changed).
  template <class Body>
  void RunRevoke(const std::atomic<LONG>& run, Body body) {
    const LONG revoked = run.load();
    RunActivated(body, [&run, revoked, body] {
      if (run.load() == revoked) body();
    });
  }
  // GuardComMethod with body under an ActivationGuard.
  template <class Body>
  HRESULT GuardActivation(IQuorinApiError** error, Body body) {
    return GuardComMethod(error, [&] {
      const ActivationGuard guard(*this);
      return body();
    });
  }
  // Deletes the facet's channels; nothing here.
  virtual void DeleteChannels() {}
  // Puts a new channel in the slot and returns it; the one before goes as in DeleteChannel.
  template <class Made, class Channel>
  std::shared_ptr<Made> SetChannel(MFacetChannel<Channel>& slot, std::unique_ptr<Made> channel) {
    std::shared_ptr<Made> shared(channel.release(), ChannelDeleter<Made>{this});
    slot.Exchange(shared);
    return shared;
  }
  // Empties the slot; the channel goes when its last holder lets go. On one of the framework's
  // worker threads (a channel's notification thread among them, inside a client's event
  // handler) or under the facet's activation lock it goes on a release thread of the facet's
  // instead: no thread deletes the channel it runs on, and none waits, under the device's lock
  // or the facet's, for a channel's thread that may be waiting for that lock.
  template <class Channel>
  void DeleteChannel(MFacetChannel<Channel>& slot) {
    slot.Exchange(nullptr);
  }
  // The final release: leaves a Ready or Measuring run this facet owns (an error is logged
  // and dropped), then stops all that calls into the facet, before its destructor begins: the
  // device's state changes, the channels' threads (the channels are deleted and the release
  // thread's are joined) and the facet's outgoing event thread.
  void ReleaseFacet(LONG measurementId, MDesyncEventScheduler& scheduler);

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

  // GuardComMethod for a method with a required out-parameter: E_POINTER, without an error
  // object, when it is null; else it starts empty (null) and body fills it.
  template <class T, class Body>
  HRESULT GuardOutMethod(T* out, IQuorinApiError** error, Body body) {
    if (error != nullptr) *error = nullptr;
    if (out == nullptr) return E_POINTER;
    *out = T{};
    return GuardComMethod(error, body);
  }

 private:
  template <class Channel>
  struct ChannelDeleter {
    MHandheldFacetBase* facet;
    void operator()(Channel* channel) const {
      if (!MEngineThread::IsEngineThread() && !facet->HoldsActivation()) {
        delete channel;
        return;
      }
      facet->m_channelReleases.Post([channel] { delete channel; });
    }
  };

  bool HoldsActivation() const {
    return m_activationOwner.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

  // The activation lock: waits until it is free, then takes it.
  void TakeActivation();
  // Runs the work queued for the holder, then lets the lock go.
  void ReleaseActivation();

  DWORD m_contextId = 0;
  MReleaseThreads m_channelReleases;
  // Guards the lock's holder and the work queued for it.
  std::mutex m_activation;
  std::condition_variable m_activationFree;
  bool m_activationTaken = false;
  std::vector<std::function<void()>> m_activationQueue;
  // The thread in the activation lock (none when free); only the holder writes its own id.
  std::atomic<std::thread::id> m_activationOwner;
};
