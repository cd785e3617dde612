// The outgoing event scheduler: an API object's events are wrapped in MDesyncEvent objects and
// fired one at a time, in the order they were scheduled, on the scheduler's own thread, never
// on the thread where they arose.
#pragma once

#include "api/interfaces/devicestate.h"
#include "api/interfaces/localiserdriver.h"
#include "api/interfaces/quorinapi.h"
#include "framework/core/finalerrorhandler.h"
#include "framework/core/mschedulerthread.h"
#include "framework/core/mstring.h"
#include "framework/core/mthreadsafefifo.h"

// A queued event; it owns its payload and is destroyed after firing.
class MDesyncEvent {
 public:
  virtual ~MDesyncEvent() = default;
  // May throw MException.
  virtual void Fire() = 0;
};

// The root object's connection point for its client events.
class IQuorinApiEventSource {
 public:
  virtual HRESULT Fire_OnButtonEvent(LONG buttonId, ButtonEvent event) = 0;
  virtual HRESULT Fire_OnSpontaneousError(IUnknown* error) = 0;
  virtual HRESULT Fire_OnConnectionStateChange(ConnectionState state) = 0;

 protected:
  ~IQuorinApiEventSource() = default;
};

// A facet, which raises its own state-change and status-message events.
class IFacetEventRaiser {
 public:
  virtual void RaiseEventStateChange(DeviceState state) = 0;
  virtual void RaiseEventStatusMessage(const MString& message) = 0;

 protected:
  ~IFacetEventRaiser() = default;
};

class MDesyncEventButtonEvent : public MDesyncEvent {
 public:
  MDesyncEventButtonEvent(IQuorinApiEventSource* receiver, BYTE button, ButtonEvent event)
      : m_receiver(receiver), m_button(button), m_event(event) {}
  void Fire() override { m_receiver->Fire_OnButtonEvent(m_button, m_event); }

 private:
  IQuorinApiEventSource* m_receiver;
  BYTE m_button;
  ButtonEvent m_event;
};

// Holds one reference to the error object until it is destroyed.
class MDesyncEventSpontaneousError : public MDesyncEvent {
 public:
  MDesyncEventSpontaneousError(IQuorinApiEventSource* receiver, IUnknown* error);
  ~MDesyncEventSpontaneousError() override;
  MDesyncEventSpontaneousError(const MDesyncEventSpontaneousError&) = delete;
  MDesyncEventSpontaneousError& operator=(const MDesyncEventSpontaneousError&) = delete;
  void Fire() override { m_receiver->Fire_OnSpontaneousError(m_error); }

 private:
  IQuorinApiEventSource* m_receiver;
  IUnknown* m_error;
};

class MDesyncEventConnectionStateChange : public MDesyncEvent {
 public:
  MDesyncEventConnectionStateChange(IQuorinApiEventSource* receiver, ConnectionState state)
      : m_receiver(receiver), m_state(state) {}
  void Fire() override { m_receiver->Fire_OnConnectionStateChange(m_state); }

 private:
  IQuorinApiEventSource* m_receiver;
  ConnectionState m_state;
};

class MDesyncEventStateChange : public MDesyncEvent {
 public:
  MDesyncEventStateChange(IFacetEventRaiser* receiver, DeviceState state)
      : m_receiver(receiver), m_state(state) {}
  void Fire() override { m_receiver->RaiseEventStateChange(m_state); }

 private:
  IFacetEventRaiser* m_receiver;
  DeviceState m_state;
};

class MDesyncEventStatusMessage : public MDesyncEvent {
 public:
  MDesyncEventStatusMessage(IFacetEventRaiser* receiver, const MString& message)
      : m_receiver(receiver), m_message(message) {}
  void Fire() override { m_receiver->RaiseEventStatusMessage(m_message); }

 private:
  IFacetEventRaiser* m_receiver;
  MString m_message;
};

class MDesyncEventScheduler {
 public:
  // threadErrorHandler (not owned) receives what ends the thread.
  explicit MDesyncEventScheduler(IThreadErrorHandler* threadErrorHandler);
  // Disables (a failure is traced and dropped), then frees the queued events unfired.
  virtual ~MDesyncEventScheduler();
  MDesyncEventScheduler(const MDesyncEventScheduler&) = delete;
  MDesyncEventScheduler& operator=(const MDesyncEventScheduler&) = delete;

  // Starts the thread ("AlreadyRunning" when it runs).
  void Enable();
  // Waits until the thread has fired what it found queued, then stops it; what is queued
  // afterwards waits for the next Enable. Nothing when not running.
  void Disable();
  // Queues event (owned from then on), from any thread; never waits for the firing.
  void ScheduleDesyncEvent(MDesyncEvent* event);

 protected:
  // The scheduler thread's callback: fires queued events until the queue is empty.
  virtual void OnSchedulerEvent();

 private:
  MSchedulerThread m_thread;
  MThreadSafeFifo<MDesyncEvent*> m_queue;
};
