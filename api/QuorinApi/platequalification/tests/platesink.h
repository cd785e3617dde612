// A client's sink of the plate qualification facet's events for the tests: it records every
// event with its arguments and thread, can answer one event with a failure, and can hold the
// thread that fires one event until released.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/QuorinApi/facets/tests/support/facettest.h"
#include "api/interfaces/quorinapifacets.h"

namespace platetest {

constexpr auto kWait = std::chrono::milliseconds(facettest::kWaitMs);

struct PlateEvent {
  DISPID dispid;
  std::vector<LONG> values;  // the integer arguments in declaration order
  std::u16string text;       // the text argument
  std::thread::id thread;
};

// A client's sink of the facet's events. It records every event; it can answer one event with a
// failure, and hold the thread that fires one event until released.
class PlateSink
    : public facettest::DispatchSink<PlateSink,
                                     &DIID__IMeasurementFacetHandheldPlateQualificationEvents> {
 public:
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    PlateEvent event{dispid, {}, {}, std::this_thread::get_id()};
    for (UINT i = params->cArgs; i-- > 0;) {
      const VARIANT& argument = params->rgvarg[i];
      if (argument.vt == VT_I4) event.values.push_back(argument.lVal);
      if (argument.vt == VT_BSTR) {
        event.text.assign(argument.bstrVal, SysStringLen(argument.bstrVal));
      }
    }
    std::unique_lock lock(m_mutex);
    m_events.push_back(event);
    m_changed.notify_all();
    if (dispid == holdOn) {
      m_held = true;
      m_changed.notify_all();
      m_changed.wait(lock, [&] { return !m_holding; });
    }
    return dispid == failOn ? E_NOTIMPL : S_OK;
  }

  std::vector<PlateEvent> Events(DISPID dispid) {
    std::lock_guard lock(m_mutex);
    std::vector<PlateEvent> of;
    for (const PlateEvent& event : m_events) {
      if (event.dispid == dispid) of.push_back(event);
    }
    return of;
  }
  // True when an event of dispid with these values came within the wait.
  bool WaitFor(DISPID dispid, std::vector<LONG> values = {}) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, kWait, [&] {
      for (const PlateEvent& event : m_events) {
        if (event.dispid == dispid && (values.empty() || event.values == values)) return true;
      }
      return false;
    });
  }
  // True when the event held came within the wait.
  bool WaitHeld() {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, kWait, [&] { return m_held; });
  }
  void Unhold() {
    std::lock_guard lock(m_mutex);
    m_holding = false;
    m_changed.notify_all();
  }
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_events.clear();
  }
  // The text of the last user message; empty when none came.
  std::u16string LastMessage() {
    const std::vector<PlateEvent> messages = Events(DISPID_Plate_OnUserMessage);
    return messages.empty() ? std::u16string() : messages.back().text;
  }

  std::atomic<DISPID> failOn{DISPID_UNKNOWN};
  std::atomic<DISPID> holdOn{DISPID_UNKNOWN};

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<PlateEvent> m_events;
  bool m_held = false;
  bool m_holding = true;
};

}  // namespace platetest
