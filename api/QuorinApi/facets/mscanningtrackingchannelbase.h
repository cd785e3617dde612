// MScanningTrackingChannelBase: the capture run of a scanning tracking channel, kept for the
// channel's whole life. The run accepts every scanned frame; it is readied when the channel is
// built and runs while the channel is enabled. The derived channel reads the newest scan line
// from it and tells the facet through OnFifoNotEmpty.
#pragma once

#include "api/QuorinApi/facets/facethandlers.h"
#include "api/QuorinApi/facets/mfifonotificationthread.h"
#include "scanserver/interfaces/scannerservice.h"
#include "platform/com/comptr.h"

// A new capture run of the scanner service, created on the local machine only: raises (className, method, "CreateInstance") over the COM error.
CComPtr<DICaptureRunD> CreateCaptureRun(const TCHAR* className, const TCHAR* method);

class MScanningTrackingChannelBase {
 public:
  // "FacetNull"; "CreateInstance", "SetMode", "SetTriggerMode", "SetTriggerFrequency",
  // "ReadyScanner" over the COM error of the capture run.
  explicit MScanningTrackingChannelBase(IHandheldTrackingChannelEventHandler* facet);
  virtual ~MScanningTrackingChannelBase();
  MScanningTrackingChannelBase(const MScanningTrackingChannelBase&) = delete;
  MScanningTrackingChannelBase& operator=(const MScanningTrackingChannelBase&) = delete;

  // Starts the capture run ("CaptureRunStart"); the derived channel sets the flag once its
  // own steps are done. Nothing when enabled.
  virtual void Enable();
  // Clears the flag and stops the capture run ("CaptureRunStop"). Nothing when not enabled.
  virtual void Disable();
  // "FinishScanner" over the COM error.
  void FinishScanner();

  void OnFifoNotEmpty();

 protected:
  DICaptureRunD* GetCaptureRun() const { return m_captureRun; }
  bool IsEnabled() const { return m_enabled; }
  void SetEnabled(bool enabled) { m_enabled = enabled; }
  // The facet is forgotten: no later notification reaches it.
  void ForgetFacet() { m_facet = nullptr; }

 private:
  void SetUpCaptureRun();

  CComPtr<IUnknown> m_cookie;
  CComPtr<DICaptureRunD> m_captureRun;
  std::atomic<bool> m_enabled{false};
  std::atomic<IHandheldTrackingChannelEventHandler*> m_facet;
};
