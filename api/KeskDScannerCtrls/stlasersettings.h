// What the measurement page holds of the connected scanner while it is selected: the API's
// scanner calibration facet, initialised on the tracking channel, and through its control the
// sensor's laser power, laser power control, capture and laser profiles. Through them the page
// applies a laser profile at once, shows the latest tracking cycle in its preview and runs the
// scanner service's exposure and laser power detection.
#pragma once

#include <atomic>

#include "api/interfaces/quorinapifacets.h"
#include "framework/scandata/mlaserprofilesettings.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/dispatchimpl.h"
#include "platform/ui/mfc/afxstr.h"
#include "platform/ui/winuser.h"
#include "scanserver/interfaces/keskdscanner.h"

class CCoMKeskDMeasSettings;

inline constexpr UINT kTrackingCycleMessage = WM_USER + 1;

// The facet's event sink: a tracking cycle is posted to the page's window, to be retrieved on
// the page's thread; state changes are accepted and dropped.
class cScannerCalibrationEventsSink
    : public CComObjectRootEx<CComMultiThreadModel>,
      public IDispatchImpl<cScannerCalibrationEventsSink, _IMeasurementFacetScannerCalibrationEvents> {
 public:
  BEGIN_COM_MAP(cScannerCalibrationEventsSink)
    COM_INTERFACE_ENTRY(_IMeasurementFacetScannerCalibrationEvents)
    COM_INTERFACE_ENTRY2(IDispatch, _IMeasurementFacetScannerCalibrationEvents)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(cScannerCalibrationEventsSink, _IMeasurementFacetScannerCalibrationEvents)
    DISP_METHOD(DISPID_ScannerCalibration_OnTrackingCycleAvailable, u"OnTrackingCycleAvailable",
                OnTrackingCycleAvailable)
    DISP_METHOD(DISPID_ScannerCalibration_OnStateChange, u"OnStateChange", OnStateChange)
  END_DISPATCH_MAP()

  // Null drops the events.
  void SetTarget(HWND page) { m_target.store(page); }
  // E_FAIL when the post fails.
  HRESULT OnTrackingCycleAvailable();
  HRESULT OnStateChange(LONG) { return S_OK; }

 private:
  std::atomic<HWND> m_target{nullptr};
};

// The page the access object works for.
class stLaserSettingsPage {
 public:
  // The page's scanner measurement settings when they are this library's.
  virtual CCoMKeskDMeasSettings* GetKeskDMeasurementSettings() = 0;
  virtual HWND GetPageWindow() = 0;
  // The page's 2D scan preview control (null: none yet).
  virtual IDispatch* GetScanPreview() = 0;

 protected:
  ~stLaserSettingsPage() = default;
};

class stLaserSettings {
 public:
  explicit stLaserSettings(stLaserSettingsPage* page);
  ~stLaserSettings();
  stLaserSettings(const stLaserSettings&) = delete;
  stLaserSettings& operator=(const stLaserSettings&) = delete;

  // True at once when ready; otherwise takes the facet, initialises it on the tracking channel,
  // joins its events and reaches the sensor's objects. False (and nothing held) when the facet
  // is disconnected, in error or does not give them. The facet's errors land in *error.
  bool Initialise(IUnknown* facet, IQuorinApiError** error);
  void Release();
  bool IsReady() const;
  // The profile applied to the sensor; false leaves the scanner as it was.
  bool ApplyLaserProfile(const MLaserProfileSettings& profile);
  // The facet's latest tracking cycle into the page's preview; errors are not shown.
  void ShowLatestTrackingCycle();
  // The scanner service's detection; false with the failing step's text.
  bool DetectExposure(double* value, CString* text);
  bool DetectLaserPower(double* value, CString* text);

 private:
  void Advise();
  void Unadvise();

  stLaserSettingsPage* m_page;
  CComObject<cScannerCalibrationEventsSink>* m_sink = nullptr;
  CComPtr<IMeasurementFacetScannerCalibration> m_facet;
  CComPtr<DICoMScannerModuleKeskD> m_scannerModule;
  CComPtr<DICoKeskDstsLaserPower> m_laserPower;
  CComPtr<DICoKeskDstsDLPControl> m_dlpControl;
  CComPtr<DICoKeskDstsCapture> m_capture;
  CComPtr<DICoKeskDLaserProfiles> m_laserProfiles;
  bool m_advised = false;
  DWORD m_cookie = 0;
};
