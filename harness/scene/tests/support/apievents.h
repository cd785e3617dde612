// A client's sink of the API root object's events: its connection-state changes and its
// spontaneous errors, for the tests that lose a device.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "api/interfaces/quorinapi.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/connectionpoint.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/testing/stubs.h"

namespace apievents {

using Clock = std::chrono::steady_clock;

// The root object's connection-state changes and spontaneous errors, as a client's sink takes
// them.
class ApiEvents : public CComObjectRootEx<CComMultiThreadModel>,
                  public stubs::NoTypeInfo<IDispatch> {
 public:
  BEGIN_COM_MAP(ApiEvents)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY_IID(DIID__IQuorinApiEvents, IDispatch)
  END_COM_MAP()

  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    std::lock_guard lock(m_lock);
    if (dispid == DISPID_QuorinApi_OnConnectionStateChange && params->cArgs == 1 &&
        params->rgvarg[0].vt == VT_I4 && params->rgvarg[0].lVal == ConnectionStateError) {
      m_errorState = true;
    }
    if (dispid == DISPID_QuorinApi_OnSpontaneousError && params->cArgs == 1 &&
        params->rgvarg[0].vt == VT_UNKNOWN && params->rgvarg[0].punkVal) {
      CComQIPtr<IQuorinApiError> error(params->rgvarg[0].punkVal);
      CComBSTR message, details;
      if (error && error->GetDetails(&message, &details) == S_OK && message) {
        m_error = static_cast<const char16_t*>(message);
      }
    }
    m_changed.notify_all();
    return S_OK;
  }

  // Whether the error state's event and a spontaneous error with its object came by `until`.
  bool WaitForLoss(Clock::time_point until) {
    std::unique_lock lock(m_lock);
    return m_changed.wait_until(lock, until, [&] { return m_errorState && !m_error.empty(); });
  }
  std::u16string error() {
    std::lock_guard lock(m_lock);
    return m_error;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_errorState = false;
  std::u16string m_error;
};

// The sink advised on an API while it lives (or until Unadvise).
class Subscription {
 public:
  ~Subscription() { Unadvise(); }
  void Advise(IQuorinApi* api) {
    CComObject<ApiEvents>* made = nullptr;
    ASSERT_EQ(CComObject<ApiEvents>::CreateInstance(&made), S_OK);
    m_sink = made;
    CComQIPtr<IConnectionPointContainer> container(api);
    ASSERT_TRUE(container);
    ASSERT_EQ(container->FindConnectionPoint(DIID__IQuorinApiEvents, &m_point), S_OK);
    ASSERT_EQ(m_point->Advise(m_sink->GetUnknown(), &m_cookie), S_OK);
  }
  void Unadvise() {
    if (m_point) m_point->Unadvise(m_cookie);
    m_point.Release();
  }
  ApiEvents* sink() { return m_sink; }

 private:
  CComPtr<ApiEvents> m_sink;
  CComPtr<IConnectionPoint> m_point;
  DWORD m_cookie = 0;
};

}  // namespace apievents
