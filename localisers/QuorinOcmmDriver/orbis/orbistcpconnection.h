// OrbisTCPConnection, the optical-CMM driver's interface to the server program: blocking,
// code-returning operations (connect, disconnect, start, stop, trigger, resume, get and set
// the settings document) over one OrbisTCPConnectionClient, and handler registries through which
// state changes, settings changes, button presses, hardware changes and the cycles of each
// output channel group reach their handlers. It has no thread: messages are handled inside
// HandleEvents and the waits of the blocking requests, on the caller's thread; not thread-safe.
//
// Handlers are borrowed, never deleted. Registration adds to a pending list, which becomes
// active at the next HandleEvents outside dispatch; unregistration nulls the entry, removed at
// the next clean-up (a group's last cycle handler gone unsubscribes the group then). A cycle's
// values belong to the connection: handlers read them during the call, and they are freed after
// dispatch whether a handler took them or not; a cycle of a group without handlers is dropped
// and counted. One request is awaited at a time; its id is armed before the request goes out,
// so a result that comes with its acknowledgement counts. A request's wait for its result ends
// at its limit however fast the server's messages come: the limit is looked at between them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/k/kstopwatch.h"
#include "localisers/QuorinOcmmDriver/k/kvalue.h"
#include "localisers/QuorinOcmmDriver/orbis/clientidentity.h"
#include "localisers/QuorinOcmmDriver/orbis/orbisnetworksettings.h"
#include "localisers/QuorinOcmmDriver/orbis/orbishardwareconfiguration.h"
#include "localisers/QuorinOcmmDriver/orbis/orbissettings.h"

class OrbisTCPConnectionClient;

class OrbisStateChangeHandler {
 public:
  virtual void OnStateChange(int state) = 0;

 protected:
  ~OrbisStateChangeHandler() = default;
};

class OrbisSettingsChangeHandler {
 public:
  virtual void OnSettingsChange(ORBISSettings* settings) = 0;

 protected:
  ~OrbisSettingsChangeHandler() = default;
};

class OrbisButtonEventHandler {
 public:
  virtual void OnButtonEvent(int button) = 0;

 protected:
  ~OrbisButtonEventHandler() = default;
};

class OrbisHardwareConfigChangeHandler {
 public:
  virtual void OnHardwareConfigChange(OrBisHardwareConfiguration* configuration) = 0;

 protected:
  ~OrbisHardwareConfigChangeHandler() = default;
};

class OrbisCycleHandler {
 public:
  // values: the cycle's values, valid during the call only.
  virtual void OnCycle(int group, std::vector<KValue*>* values) = 0;

 protected:
  ~OrbisCycleHandler() = default;
};

// Told of a spontaneous server error while no request is awaited.
class OrbisErrorCallback {
 public:
  virtual void OnOrbisError() = 0;

 protected:
  ~OrbisErrorCallback() = default;
};

class OrbisTCPConnection {
 public:
  static constexpr std::uint32_t kStartWaitMs = 20000;
  static constexpr std::uint32_t kStopWaitMs = 20000;
  static constexpr std::uint32_t kTriggerWaitMs = 10000;
  static constexpr std::uint32_t kResumeWaitMs = 10000;
  static constexpr std::uint32_t kSetSettingsWaitMs = 10000;

  OrbisTCPConnection(const ClientIdentity& identity, OrbisErrorCallback* errorCallback,
                     OrbisNetworkSettings network = {}, KStopwatch::Clock clock = {});
  ~OrbisTCPConnection();
  OrbisTCPConnection(const OrbisTCPConnection&) = delete;
  OrbisTCPConnection& operator=(const OrbisTCPConnection&) = delete;

  int Connect(const std::string& serverAddress);  // 153701
  int Disconnect();                               // 153702
  bool IsConnected() const;
  int GetState() const;
  int HandleEvents();  // 153700

  int RegisterSettingsChangeHandler(OrbisSettingsChangeHandler* handler);              // 153728
  int RegisterHardwareConfigChangeHandler(OrbisHardwareConfigChangeHandler* handler);  // 153732
  int RegisterButtonEventHandler(OrbisButtonEventHandler* handler);                    // 153730
  int RegisterStateChangeHandler(OrbisStateChangeHandler* handler);                    // 153703
  // 153705 when the subscription fails, 153706 when already registered.
  int RegisterCycleHandler(int group, OrbisCycleHandler* handler);
  int UnregisterCycleHandler(int group, OrbisCycleHandler* handler);  // 153707

  int StartMeasurement();  // 153708, time-out 153709
  int StopMeasurement();   // 153712, time-out 153713; a failed result still succeeds
  int Trigger();           // 153710, time-out 153711; a failed result still succeeds
  int Resume();            // 153714, time-out 153715
  int GetSettings(ORBISSettings& settings);                     // 153716
  int SetSettings(const ORBISSettings& settings);               // 153718
  int SetSettingsSynchronously(const ORBISSettings& settings);  // 153734, time-out 153735

  // The client's reports.
  int OnOrbisStateChange(int state);
  int OnSettingsChanged(ORBISSettings* settings);
  int OnButtonEvent(int button);
  int OnHardwareConfigChanged(OrBisHardwareConfiguration* configuration);
  int OnCycle(int group, std::vector<KValue*>* values);
  int OnResult(std::uint16_t requestId, int resultCode);
  int OnError();

  OrbisTCPConnectionClient& GetClient() { return *m_client; }
  std::uint16_t GetRequestCounter() const { return m_requestCounter; }
  // Cycles of a group nobody registered a handler for, dropped on arrival.
  std::uint64_t GetDroppedCycleCount() const { return m_droppedCycles; }

 private:
  template <class Handler>
  struct Registry {
    std::vector<Handler*> active;
    std::vector<Handler*> pending;
  };

  struct BlockingRequest {
    int (OrbisTCPConnectionClient::*send)(std::uint16_t);
    std::uint32_t waitMs;
    int failureCode;
    int timeoutCode;
    bool failedResultFails;
  };

  // Messages until none is pending or limitMs have passed (looked at between messages).
  int HandleEvents(std::uint32_t limitMs);
  int RunBlockingRequest(const BlockingRequest& request);
  int RunBlockingRequest(const BlockingRequest& request, const ORBISSettings* settings);
  template <class Handler>
  int Register(Registry<Handler>& registry, Handler* handler, int code);
  template <class Handler, class... Args>
  void Dispatch(const std::vector<Handler*>& handlers, void (Handler::*callback)(Args...),
                Args... args);
  void MergeHandlerLists();
  int CleanUpHandlerLists();
  int SubscribeToOutputChannelGroup(int group);
  int UnsubscribeFromOutputChannelGroup(int group);
  void ClearAwaitedRequest();

  std::unique_ptr<OrbisTCPConnectionClient> m_client;
  bool m_dispatching = false;
  OrbisErrorCallback* m_errorCallback;
  Registry<OrbisStateChangeHandler> m_stateHandlers;
  Registry<OrbisSettingsChangeHandler> m_settingsHandlers;
  Registry<OrbisButtonEventHandler> m_buttonHandlers;
  Registry<OrbisHardwareConfigChangeHandler> m_hardwareHandlers;
  std::map<int, std::vector<OrbisCycleHandler*>> m_activeCycleHandlers;
  std::map<int, std::vector<OrbisCycleHandler*>> m_pendingCycleHandlers;
  std::uint64_t m_droppedCycles = 0;
  std::uint16_t m_requestCounter = 0;
  std::uint16_t m_awaitedRequestId = 0;
  bool m_waiting = false;
  bool m_resultArrived = false;
  int m_resultCode = 0;
  KStopwatch::Clock m_clock;
  ClientIdentity m_identity;
};
