// MConversionThreadKeskD: turns the images that the capture thread leaves in the image buffer
// into laser-line stripes: a pixel stripe (one point per sensor column, by the current image
// interpolator) and a 2D stripe in millimetres (through the calibration map of the image's
// channel), handed to the scanner module's capture-store output.
//
// Two paths run side by side. The fast track converts the most recent image out of turn
// whenever it is newer than every stripe fast-tracked so far and sends its 2D stripe at once,
// marked fast-track. Every pixel stripe, fast-tracked or not, enters the stripe-filter worker
// exactly once and in ascending image number; each filtered stripe goes out as a pixel stripe
// copy and a 2D stripe. The registry value "Bypass filter" lets stripes skip the filters.
//
// Events, served in this order when several are set: flush and stop (of the base), reload,
// filtered stripes, images. Images of a channel without calibration (outside 0 to 2) are
// dropped with a warning and counted.
#pragma once

#include <atomic>
#include <deque>
#include <memory>

#include "framework/core/menginethread.h"
#include "framework/core/mguid.h"
#include "framework/core/mmutex.h"
#include "framework/math/mbox.h"
#include "framework/scandata/mcalibrationevaluatorset.h"
#include "framework/scandata/mprocessingsettings.h"
#include "framework/scandata/mquorinscanner.h"
#include "framework/scandata/mscannerproperties.h"
#include "platform/com/comptr.h"
#include "scanserver/KeskDscanner/acquisition/mimagebuffer.h"
#include "scanserver/KeskDscanner/acquisition/mimageinterpolator.h"
#include "scanserver/KeskDscanner/acquisition/mstripefilterworker.h"
#include "scanserver/interfaces/keskdscanner.h"
#include "scanserver/KeskDscanner/support/keskdinprocess.h"

class MConversionThreadKeskD : public MEngineThread {
 public:
  // The calibration object must answer IFOVCalibrationAccess and DIQuorinScanner. ArgumentNull
  // for a null buffer, calibration object or output; InvalidHandle for a null reload event;
  // QueryQuorinScanner when the calibration object lacks DIQuorinScanner.
  MConversionThreadKeskD(MImageBuffer* imageBuffer, IUnknown* calibration, HANDLE reloadEvent,
                         IOutputToCaptureStore* output, IThreadErrorHandler* errorHandler);
  ~MConversionThreadKeskD() override;

  // The whole processing settings, taken over at the next reload; the caller signals the
  // reload event after.
  void SetFilterSettings(const MProcessingSettings& settings);
  void GetProcessingSettings(MProcessingSettings& settings);
  void Enable3DAnr(bool enable);
  bool Is3DAnrEnabled() const { return m_3dAnr; }

  // Millimetres per sensor pixel along the diagonal of channel 0's pixel field of view.
  double GetMMPerPixel(DIQuorinScanner* scanner, MCalibrationEvaluatorSet& evaluators);
  void ConvertPixelStripeTo2D(const MScanStripePixel& stripe, MCalibrationEvaluatorSet& evaluators,
                              LONG clipping, MScanStripe2D& out);
  // Sends one filtered stripe: its copy and its 2D stripe.
  void ProcessNextFilteredPixelStripe(IOutputToCaptureStore* output,
                                      std::unique_ptr<MScanStripePixel> stripe,
                                      MCalibrationEvaluatorSet& evaluators, LONG clipping);

  LONG GetClippingMethod() const { return m_clipping; }
  bool IsFilterBypassed() const { return m_bypassFilter; }
  bool IsImageBasedInterpolatorCurrent() const { return m_current == m_imageBased.get(); }
  MStripeFilterWorker& GetWorker() { return *m_worker; }
  ULONG GetDroppedImageCount() const { return m_dropped; }

 protected:
  void ThreadFunction() override;

 private:
  // The calibration object's state as the thread last took it.
  struct MCalibrationSnapshot {
    MScannerProperties hardwareSettings;
    MGuidVersioned versionedGuid;
    MGuid guid;
    LONG channels = 0;
    MQuorinScanner scanner;
  };

  void OnReloadSettings();
  void ProcessFilteredStripes();
  void OnImagesToConvert();
  bool IsFastTrackDue();
  void FastTrackMostRecentImage();
  void ProcessOldestImage();
  void FlushFastTrack(LONG limit);
  // The stripe of an image, or none for an image that is dropped; the image stays the
  // caller's.
  std::unique_ptr<MScanStripePixel> ProcessImage(DICoMScannerImage* image);
  void InterpolateImage(MScanImage& image, MScanStripePixel& stripe);
  void ToWorker(std::unique_ptr<MScanStripePixel> stripe);
  void CreateInterpolators();
  void ConfigureInterpolators(const MProcessingSettings& settings);
  void ReadClippingMethodFromRegistry();
  void ReadFilterThreadSettingsFromRegistry();
  void TakeCalibration();
  void Cleanup();

  MImageBuffer* m_imageBuffer;
  CComPtr<IUnknown> m_calibrationObject;
  CComPtr<IFOVCalibrationAccess> m_calibration;
  CComPtr<DIQuorinScanner> m_scanner;
  IOutputToCaptureStore* m_output;
  std::unique_ptr<MStripeFilterWorker> m_worker;
  std::deque<std::unique_ptr<MScanStripePixel>> m_fastTrack;
  // Read by other threads through the getters.
  std::atomic<LONG> m_clipping{IMAGECLIPPING_FOVALL};
  std::atomic<MImageInterpolator*> m_current{nullptr};
  MMutex m_settingsLock;
  MProcessingSettings m_processingSettings;
  std::unique_ptr<MImageInterpolatorImageBased> m_imageBased;
  std::unique_ptr<MImageInterpolatorColumnBased> m_columnBased;
  std::unique_ptr<MColumnInterpolatorWeighedAverage> m_weighedAverage;
  MCalibrationSnapshot m_snapshot;
  // Bound to the snapshot's scanner description.
  std::unique_ptr<MCalibrationEvaluatorSet> m_evaluators;
  std::atomic<bool> m_bypassFilter{false};
  std::atomic<bool> m_3dAnr{true};
  MBoundingBox2D m_fieldOfView;
  std::atomic<ULONG> m_dropped{0};
};
