// The diagnostics page of a localiser driver's control library: the driver's calibration
// handle obtained through the API, the properties shown from it, the error window that replaces
// the information controls while the page is in its error state, and the hand-over of the
// driver's trigger limits to the scanner's measurement settings.
//
// Traits give IDD (the template), Handle (the driver's calibration-handle interface, with
// AcquireHandle, ReleaseHandle and GetProperties), kClassName (the page's class in its errors)
// and kErrorWindowId (the hidden multi-line read-only edit over the information area).
//
// The handle is acquired on every selection and released on deselection, each only when it is
// not already so; a successful update clears the error state.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "api/interfaces/localiserdriver.h"
#include "api/interfaces/quorinctrls.h"
#include "framework/controls/commonquorinapieventssink.h"
#include "framework/controls/merrorwnd.h"
#include "framework/controls/mquorinapierrorhelper.h"
#include "framework/core/tracing.h"
#include "framework/driverfw/mdrivercomerror.h"
#include "platform/oleaut/ccombstr.h"

// A driver's triggering values from its static settings file.
struct MTriggerLimits {
  bool activeEdge;
  double maximumFrequency;
  double minimumFrequency;
  ULONG minimumAssertTime_us;
};

// The scanner measurement settings (258) of the map given the limits that readLimits returns
// (nothing: the driver has none), through ITriggerSource's four calls in order. E_INVALIDARG
// for a null map; the map's or the query's failure is returned; E_FAIL when readLimits raises
// or any of the four calls failed.
HRESULT HandOverTriggerLimits(IProfileSettingsObjectMap* map,
                              const std::function<std::optional<MTriggerLimits>()>& readLimits);

// Logs an exception that is dropped.
void LogDroppedPageError(const MException& error);

template <class Traits>
class CDriverDiagnosticsPage : public CommonQuorinApiEventsSink<Traits> {
  using Base = CommonQuorinApiEventsSink<Traits>;

 public:
  using Handle = typename Traits::Handle;

  ~CDriverDiagnosticsPage() override {
    this->Unadvise();
    ReleaseQuietly();
  }

  HRESULT SetQuorinApi(IUnknown* api) {
    CComQIPtr<IQuorinApi> quorinApi(api);
    if (!quorinApi) return E_INVALIDARG;
    this->HoldApi(quorinApi);
    this->AdviseIfSelected();
    const HRESULT hr = Update([this] {
      UpdateCalibrationHandle();
      UpdateDiagnostics();
    });
    RefreshVisibility();
    return hr;
  }

  HRESULT OnSelected() {
    this->Select();
    if (m_handle && !m_acquired) {
      Update([this] {
        AcquireCalibrationHandle();
        UpdateDiagnostics();
      });
      RefreshVisibility();
    }
    return S_OK;
  }

  HRESULT OnDeselected() {
    this->Deselect();
    ReleaseQuietly();
    return S_OK;
  }

  virtual HRESULT SetSettingsObjectMap(IProfileSettingsObjectMap* map) {
    return HandOverTriggerLimits(map, [this] { return ReadTriggerLimits(); });
  }

  bool InErrorState() const { return m_errorState; }
  Handle* GetHandle() const { return m_handle; }
  bool IsHandleAcquired() const { return m_acquired; }

 protected:
  // Reads the handle's properties into the information controls.
  virtual void UpdateDiagnostics() = 0;
  // The controls that the error window replaces.
  virtual std::vector<int> InformationControlIds() const = 0;
  // The driver's static settings read (or generated); nothing for a driver without limits.
  virtual std::optional<MTriggerLimits> ReadTriggerLimits() = 0;

  // The handle's properties document; raises NoConnection or GetProperties.
  CComBSTR GetProperties() {
    if (!m_handle) ThrowError(Traits::kClassName, _T("UpdateDiagnostics"), _T("NoConnection"));
    CComBSTR xml;
    const HRESULT hr = m_handle->GetProperties(&xml);
    if (FAILED(hr)) {
      ThrowComError(hr, m_handle, Traits::kClassName, _T("UpdateDiagnostics"), _T("GetProperties"));
    }
    return xml;
  }

  void OnConnectionStateChangeImpl(ConnectionState state) override {
    Update([this, state] {
      if (state == ConnectionStateDisconnected) {
        ReleaseQuietly();
        m_handle.Release();
      } else if (state == ConnectionStateConnected && !m_handle) {
        UpdateCalibrationHandle();
      }
      UpdateDiagnostics();
    });
    RefreshVisibility();
  }

  BOOL OnInitDialog() override {
    Base::OnInitDialog();
    if (HWND edit = ::GetDlgItem(this->m_hWnd, Traits::kErrorWindowId)) {
      m_errorWnd.SubclassWindow(edit);
    }
    RefreshVisibility();
    return TRUE;
  }

  void UnsubclassChildren() override {
    if (m_errorWnd.m_hWnd) m_errorWnd.UnsubclassWindow();
  }

  void RefreshVisibility() {
    if (!this->m_hWnd) return;
    for (int id : InformationControlIds()) {
      if (HWND control = ::GetDlgItem(this->m_hWnd, id)) {
        ::ShowWindow(control, m_errorState ? SW_HIDE : SW_SHOW);
      }
    }
    if (m_errorWnd.m_hWnd) m_errorWnd.ShowWindow(m_errorState ? SW_SHOW : SW_HIDE);
  }

 private:
  // Runs step; a raise puts the page into its error state and shows it (E_FAIL), success clears
  // the error state.
  template <class Step>
  HRESULT Update(Step step) {
    try {
      step();
      m_errorState = false;
      return S_OK;
    } catch (const MException& error) {
      m_errorState = true;
      if (m_errorWnd.m_hWnd) m_errorWnd.Show(error);
      return E_FAIL;
    }
  }

  void UpdateCalibrationHandle() {
    ReleaseCalibrationHandle();
    m_handle.Release();
    static constexpr const TCHAR* kMethod = _T("UpdateCalibrationHandle");
    if (!this->GetApi()) ThrowError(Traits::kClassName, kMethod, _T("NoApi"));
    CComPtr<IQuorinApiInternal> internal;
    HRESULT hr = this->GetApi()->QueryInterface(IID_IQuorinApiInternal,
                                                reinterpret_cast<void**>(&internal));
    if (FAILED(hr)) {
      ThrowComError(hr, nullptr, Traits::kClassName, kMethod, _T("QueryInterfaceApiInternal"));
    }
    if (!internal) ThrowError(Traits::kClassName, kMethod, _T("ApiInternalNull"));
    CComPtr<IUnknown> handle;
    CComPtr<IQuorinApiError> apiError;
    hr = internal->CreateHandle(IID_ILocaliserCalibrationHandle, &handle, &apiError);
    if (FAILED(hr)) {
      MException chain = MQuorinApiErrorHelper::ToException(hr, apiError);
      chain.Add(MError(Traits::kClassName, kMethod, _T("CreateCalibrationHandle")));
      ThrowException(chain);
    }
    hr = handle ? handle->QueryInterface(__uuidof(Handle), reinterpret_cast<void**>(&m_handle))
                : E_NOINTERFACE;
    if (FAILED(hr)) {
      ThrowComError(hr, nullptr, Traits::kClassName, kMethod,
                    _T("QueryInterfaceCalibrationHandle"));
    }
    AcquireCalibrationHandle();
  }

  void AcquireCalibrationHandle() {
    if (!m_handle || m_acquired) return;
    const HRESULT hr = m_handle->AcquireHandle();
    if (FAILED(hr)) {
      ThrowComError(hr, m_handle, Traits::kClassName, _T("AcquireCalibrationHandle"),
                    _T("AcquireHandle"));
    }
    m_acquired = true;
  }

  void ReleaseCalibrationHandle() {
    if (!m_handle || !m_acquired) return;
    m_acquired = false;
    const HRESULT hr = m_handle->ReleaseHandle();
    if (FAILED(hr)) {
      ThrowComError(hr, m_handle, Traits::kClassName, _T("ReleaseCalibrationHandle"),
                    _T("ReleaseHandle"));
    }
  }

  void ReleaseQuietly() {
    try {
      ReleaseCalibrationHandle();
    } catch (const MException& error) {
      LogDroppedPageError(error);
    }
  }

  CComPtr<Handle> m_handle;
  bool m_acquired = false;
  bool m_errorState = false;
  MErrorWnd m_errorWnd;
};
