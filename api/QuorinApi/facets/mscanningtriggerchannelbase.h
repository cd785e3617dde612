// MScanningTriggerChannelBase: the capture runs of a scanning trigger channel, one per patch:
// readied at the patch's start, finished at its end. The derived channel opens and closes the
// patches under the channel's lock.
#pragma once

#include <atomic>

#include "api/QuorinApi/facets/facethandlers.h"
#include "api/QuorinApi/facets/mfifonotificationthread.h"
#include "scanserver/interfaces/scannerservice.h"
#include "framework/core/mmutex.h"
#include "platform/com/comptr.h"

class MScanningTriggerChannelBase {
 public:
  // "FacetNull".
  explicit MScanningTriggerChannelBase(IHandheldTriggerChannelEventHandler* facet);
  virtual ~MScanningTriggerChannelBase();
  MScanningTriggerChannelBase(const MScanningTriggerChannelBase&) = delete;
  MScanningTriggerChannelBase& operator=(const MScanningTriggerChannelBase&) = delete;

  virtual ULONG GetNumberOfRemainingCycles() = 0;
  // Opens a patch and returns its number.
  virtual ULONG StartPatch() = 0;
  // Closes the current patch.
  virtual void StopPatch() = 0;

  void Enable() { m_enabled = true; }
  // Closes an open patch; nothing when not enabled.
  void Disable();

  void OnFifoNotEmpty();

 protected:
  // A new capture run, readied: "CreateInstance", "ReadyScanner" over the COM error.
  void ReadyScanner();
  // Finishes and releases the held run; "FinishScanner" over the COM error keeps it held.
  void FinishScanner();
  // 1, 2, 3, ...; 0 is skipped.
  ULONG NextPatchNumber();

  DICaptureRunD* GetCaptureRun() const { return m_captureRun; }
  bool IsEnabled() const { return m_enabled; }
  MMutex& GetLock() { return m_lock; }

 private:
  CComPtr<DICaptureRunD> m_captureRun;
  MMutex m_lock;
  std::atomic<bool> m_enabled{false};
  IHandheldTriggerChannelEventHandler* m_facet;
  ULONG m_nextPatchNumber = 1;
};
