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
// Images are extracted on several workers at once (the value "Workers" under the service's
// "Scanner Service\Conversion" key, read when the thread starts; 0 or none: the cores the
// process may use): each pass takes the image to fast-track, if one is due, and as many oldest
// images as there are workers, extracts them together, each worker with interpolators of its
// own, and then sends them in the order one worker would have, so the capture store sees the
// same calls.
//
// Events, served in this order when several are set: flush and stop (of the base), reload,
// filtered stripes, images. Images of a channel without calibration (outside 0 to 2) are
// dropped with a warning and counted.
#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <vector>

#include "framework/core/menginethread.h"
#include "framework/core/mguid.h"
#include "framework/core/mmutex.h"
#include "framework/core/mringqueue.h"
#include "framework/math/mbox.h"
#include "framework/scandata/mcalibrationevaluatorset.h"
#include "framework/scandata/mprocessingsettings.h"
#include "framework/scandata/mquorinscanner.h"
#include "framework/scandata/mscannerproperties.h"
#include "platform/com/comptr.h"
#include "scanserver/KeskDscanner/acquisition/mconversionworkers.h"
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
  bool IsImageBasedInterpolatorCurrent() const { return m_imageBasedCurrent; }
  // The workers of the running thread (0 before it has started).
  int GetWorkerCount() const { return m_workerCount; }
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

  // The interpolators one worker extracts with.
  struct MInterpolators {
    std::unique_ptr<MImageInterpolatorImageBased> imageBased;
    std::unique_ptr<MImageInterpolatorColumnBased> columnBased;
    std::unique_ptr<MColumnInterpolatorWeighedAverage> weighedAverage;
    MImageInterpolator* current = nullptr;
  };
  // An image taken from the buffer in a pass, and what its extraction gave.
  struct MJob {
    DICoMScannerImage* image = nullptr;  // held until the job is sent, then given back
    bool fastTrack = false;
    LONG number = -1;              // the image object's frame number
    MScanImage* scan = nullptr;    // null: dropped, no calibration for its channel
    MPoint2D lu, ru, lb, rb;       // the channel's pixel field of view
    std::unique_ptr<MScanStripePixel> spare;   // the storage the extraction fills
    std::unique_ptr<MScanStripePixel> stripe;  // what it gave
    bool executeFailed = false;
    std::exception_ptr error;
  };

  void OnReloadSettings();
  void ProcessFilteredStripes();
  void OnImagesToConvert();
  // One pass of at most `oldest` oldest images; returns the oldest images it took (at least
  // 1, so that the passes come to an end).
  int ConvertBatch(int oldest);
  bool IsFastTrackDue();
  void TakeMostRecentImage();
  bool TakeOldestImage();
  // On the conversion thread: the image data and the channel's field of view.
  void PrepareJob(MJob& job);
  void ReadFieldOfView(MJob& job);
  // On a worker: the pixel stripe.
  void Extract(MJob& job, MInterpolators& interpolators);
  // Each worker extracts the job's image once on its own thread and lets the result go, so
  // that the tables and buffers an extraction makes on a worker's first image are made before
  // the stream reaches the worker.
  void PrepareWorkers(const MJob& model);
  // On the conversion thread, in frame order: what one worker sends after its extraction.
  void SendJob(MJob& job);
  void SendFastTrack(MJob& job);
  void RaiseExtractionError(const MJob& job);
  // Gives back the images still held by jobs first .. end.
  void ReturnImages(std::size_t first);
  void FlushFastTrack(LONG limit);
  void ToWorker(std::unique_ptr<MScanStripePixel> stripe);
  // A stripe sent on, kept with its storage for a later image.
  void Recycle(std::unique_ptr<MScanStripePixel> stripe);
  std::unique_ptr<MScanStripePixel> SpareStripe();
  void CreateInterpolators();
  void ConfigureInterpolators(const MProcessingSettings& settings);
  void SetMMPerPixel(double mmPerPixel);
  int ReadWorkerCount();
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
  MRingQueue<std::unique_ptr<MScanStripePixel>> m_fastTrack;
  std::vector<std::unique_ptr<MScanStripePixel>> m_spareStripes;
  // Read by other threads through the getters.
  std::atomic<LONG> m_clipping{IMAGECLIPPING_FOVALL};
  std::atomic<bool> m_imageBasedCurrent{false};
  MMutex m_settingsLock;
  MProcessingSettings m_processingSettings;
  std::vector<MInterpolators> m_interpolators;  // one set per worker
  std::unique_ptr<MConversionWorkers> m_workers;
  std::atomic<int> m_workerCount{0};
  bool m_workersPrepared = false;  // for the current interpolators and their settings
  std::vector<MJob> m_jobs;  // of the current pass
  MCalibrationSnapshot m_snapshot;
  // Bound to the snapshot's scanner description.
  std::unique_ptr<MCalibrationEvaluatorSet> m_evaluators;
  std::atomic<bool> m_bypassFilter{false};
  std::atomic<bool> m_3dAnr{true};
  MBoundingBox2D m_fieldOfView;
  std::atomic<ULONG> m_dropped{0};
};
