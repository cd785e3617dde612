// What a region-of-interest page holds of the connected scanner while it is selected: the
// API's scanner calibration facet, initialised with no channel, and through its control the
// scanner module's video window and the sensor's capture, with which the page computes the
// frame rate a region gives.
#pragma once

#include "api/interfaces/quorinapifacets.h"
#include "framework/scandata/mkeskdmeasurementsettings.h"
#include "platform/com/comptr.h"
#include "scanserver/interfaces/keskdscanner.h"

class CKeskDConfigPage;

class stRoiSettings {
 public:
  explicit stRoiSettings(CKeskDConfigPage* page) : m_page(page) {}
  virtual ~stRoiSettings() { Release(); }
  stRoiSettings(const stRoiSettings&) = delete;
  stRoiSettings& operator=(const stRoiSettings&) = delete;

  // Starts afresh on the facet; false (and nothing held) when the facet is disconnected, in
  // error or does not give the scanner's objects. The facet's errors land in *error.
  bool Initialise(IUnknown* facet, IQuorinApiError** error);
  void Release();
  bool IsReady() const { return m_facet && m_scannerModule && m_videoWindow && m_capture; }
  // The model of the page's scanner measurement settings when they are this library's.
  virtual MKeskDMeasurementSettings* GetMeasurementSettings();
  // The sensor's frame rate with the region of these percentages (one not in (0, 100] counts
  // as 100); false when the scanner does not compute it.
  bool CalculateFrameRate(double zPercent, double yPercent, double* rate);

 private:
  CKeskDConfigPage* m_page;
  CComPtr<IMeasurementFacetScannerCalibration> m_facet;
  CComPtr<DICoMScannerModuleKeskD> m_scannerModule;
  CComPtr<DICoMVideoWindowKeskD> m_videoWindow;
  CComPtr<DICoKeskDstsCapture> m_capture;
};
