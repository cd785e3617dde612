/*
 * Runs one conversion thread that waits on three events and does its work in their callbacks:
 * reload, filtered stripes and new images. For images, a batch takes them from the buffer into
 * m_jobs, extracts pixel stripes on parallel workers, and then sends the results one after another
 * from the conversion thread. Sent stripes go to the filter worker, directly or by way of the
 * m_fastTrack queue, and return through its output queue to be converted to millimetres and handed
 * on. The snapshot, evaluators, jobs, spare stripes and fast-track queue have no lock and belong
 * to the conversion thread; other threads reach it through the locked settings and the atomic
 * flags. Interpolators, calibration and evaluators must be set up in that order before the first
 * reload, which must come before the first image.
 */
#include "scanserver/KeskDscanner/acquisition/mconversionthreadkeskd.h"

#include <algorithm>
#include <cmath>
#include <latch>

#include "framework/core/merrorcom.h"
#include "framework/core/tracing.h"
#include "framework/filers/mregistryfiler.h"
#include "framework/scandata/mscanpixel.h"
#include "platform/com/objbase.h"
#include "scanserver/KeskDscanner/acquisition/acquisitionlog.h"
#include "scanserver/KeskDscanner/acquisition/linestripepool.h"

FLOW_CLASS(MConversionThreadKeskD);

namespace {

// The largest LONG: every image number is at or below it, so FlushFastTrack(kNoLimit) empties the
// queue.
constexpr LONG kNoLimit = 2147483647;

// A value under the scanner service key's sub-key; false when it cannot be read.
bool ReadServiceBool(const TCHAR* subKey, const TCHAR* name, bool& value) {
  IInFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\") + subKey);
  registry.SetRootKey(1);
  return registry.ReadBool(name, &value, false);
}

// The pointer returned already carries the reference that QueryInterface added, so callers must
// Attach it to a smart pointer; assigning it would add a second reference that nobody releases. A
// null object and a failed query both give null.
template <class T>
T* Query(IUnknown* object, REFIID iid) {
  T* p = nullptr;
  if (object == nullptr || FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(&p)))) return nullptr;
  return p;
}

}  // namespace

// The buffer and the output are kept as plain pointers, so they must outlive this object; the
// calibration object is held by reference.
MConversionThreadKeskD::MConversionThreadKeskD(MImageBuffer* imageBuffer, IUnknown* calibration,
                                               HANDLE reloadEvent, IOutputToCaptureStore* output,
                                               IThreadErrorHandler* errorHandler)
    : MEngineThread(errorHandler), m_imageBuffer(imageBuffer), m_calibrationObject(calibration),
      m_output(output) {
  FLOW_METHOD(MConversionThreadKeskD, "MConversionThreadKeskD");
  if (!imageBuffer || !calibration || !output) FLOW_THROW_ERROR("ArgumentNull");
  if (!reloadEvent) FLOW_THROW_ERROR("InvalidHandle");
  m_calibration.Attach(Query<IFOVCalibrationAccess>(calibration, IID_IFOVCalibrationAccess));
  if (!m_calibration) FLOW_THROW_ERROR("ArgumentNull");
  // Queried directly and not through Query(), because the error raised here carries the HRESULT,
  // which Query() drops.
  DIQuorinScanner* scanner = nullptr;
  const HRESULT hr = calibration->QueryInterface(IID_DIQuorinScanner, reinterpret_cast<void**>(&scanner));
  if (FAILED(hr)) FLOW_THROW_CASCADED_ERROR(MException(MErrorCom(hr, calibration)), "QueryQuorinScanner");
  m_scanner.Attach(scanner);
  // Made before the events are registered, since the event of its output queue is one of them.
  m_worker = std::make_unique<MStripeFilterWorker>();
  using Self = MConversionThreadKeskD;
  // The order of these three AddEvent calls is the order in which events set together are served:
  // a reload comes before stripes, and stripes before images. Moving a call changes that priority.
  AddEvent(reloadEvent, new MCallbackFunctorImp<Self>(this, &Self::OnReloadSettings));
  AddEvent(m_worker->GetOutputQueue().GetEvent(),
           new MCallbackFunctorImp<Self>(this, &Self::ProcessFilteredStripes));
  AddEvent(imageBuffer->GetImageEvent(), new MCallbackFunctorImp<Self>(this, &Self::OnImagesToConvert));
  FLOW_CONSTRUCTED();
}

// The thread is stopped here, while the members are still alive; ThreadFunction and its callbacks
// use them until they end.
MConversionThreadKeskD::~MConversionThreadKeskD() {
  FLOW_METHOD(MConversionThreadKeskD, "~MConversionThreadKeskD");
  FLOW_DESTROYING();
  ForceStop();
}

void MConversionThreadKeskD::SetFilterSettings(const MProcessingSettings& settings) {
  FLOW_METHOD(MConversionThreadKeskD, "SetFilterSettings");
  MMutexLock lock(m_settingsLock);
  m_processingSettings = settings;
}

// Copies the settings out under the lock, so the conversion thread works on a copy of its own and
// a caller of SetFilterSettings never waits for a whole reload.
void MConversionThreadKeskD::GetProcessingSettings(MProcessingSettings& settings) {
  MMutexLock lock(m_settingsLock);
  settings = m_processingSettings;
}

void MConversionThreadKeskD::Enable3DAnr(bool enable) {
  FLOW_METHOD(MConversionThreadKeskD, "Enable3DAnr");
  m_3dAnr = enable;
}

// The steps build on each other: the evaluators are bound to the scanner description that
// TakeCalibration fills, SetMMPerPixel needs both the evaluators and each set's current
// interpolator, and OnReloadSettings uses all of them. The start is signalled only after the first
// reload has succeeded, so an error during set-up ends the thread without that signal.
void MConversionThreadKeskD::ThreadFunction() {
  FLOW_METHOD(MConversionThreadKeskD, "ThreadFunction");
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    registry->RegisterThreadName(_T("Conversion thread"));
  }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  try {
    CreateInterpolators();
    TakeCalibration();
    m_evaluators = std::make_unique<MCalibrationEvaluatorSet>(m_snapshot.scanner);
    SetMMPerPixel(GetMMPerPixel(m_scanner, *m_evaluators));
    OnReloadSettings();
    SignalThreadStarted();
    while (!IsStopRequested()) WaitForEvents(INFINITE);
    Cleanup();
  } catch (const MException& e) {
    // A second error during the clean-up is dismissed, so that the first one, which ended the
    // thread, is the one reported.
    try {
      Cleanup();
    } catch (const MException&) {
      FLOW_DISMISSED();
    }
    // Must come before the throw below, which leaves the function and would skip the call at its
    // end.
    CoUninitialize();
    ThrowCascadedError(e, kFlowClass_MConversionThreadKeskD, _T("ThreadFunction"), _T(""));
  }
  CoUninitialize();
}

void MConversionThreadKeskD::TakeCalibration() {
  FLOW_METHOD(MConversionThreadKeskD, "TakeCalibration");
  m_calibration->GetScannerDescription(m_snapshot.scanner);
  m_calibration->GetHardwareSettings(m_snapshot.hardwareSettings);
  LONG channels = 0;
  const HRESULT hr = m_scanner->GetNumberOfChannels(&channels);
  if (FAILED(hr)) FLOW_THROW_CASCADED_ERROR(MException(MErrorCom(hr, m_scanner)), "GetNumberOfChannels");
  m_snapshot.channels = channels;
  m_calibration->GetCalibrationVersionedGuid(m_snapshot.versionedGuid);
  m_calibration->GetCalibrationGuid(m_snapshot.guid);
  // The field of view of map 0 serves the images of all channels when Extract clips their regions.
  m_fieldOfView = m_snapshot.scanner.GetCalibrationMap(0).GetFieldOfViewUV();
}

// Builds one set of interpolators per worker. Extract writes the image, the output and the polygon
// into the interpolator it uses, so two workers sharing one would overwrite each other's input.
void MConversionThreadKeskD::CreateInterpolators() {
  FLOW_METHOD(MConversionThreadKeskD, "CreateInterpolators");
  MLoggerScope scope(&GetDriverLogger(), _T("MConversionThreadKeskD::CreateInterpolators"), _T(__FILE__), __LINE__);
  MProcessingSettings settings;
  GetProcessingSettings(settings);
  const int workers = ReadWorkerCount();
  m_workers.reset();
  // Each worker's peak store and segment pool are made before its first image, the pool with
  // the segments of a noisy frame (the scene's have up to about 1,900).
  m_workers = std::make_unique<MConversionWorkers>(workers, [] {
    GetPeakStore();
    GetSegmentPool().Reserve(2048);
  });
  m_interpolators.clear();
  m_interpolators.resize(static_cast<std::size_t>(workers));
  for (MInterpolators& set : m_interpolators) {
    set.imageBased = std::make_unique<MImageInterpolatorImageBased>();
    set.imageBased->SetSettings(settings.GetInterpolatorSettings());
    set.weighedAverage = std::make_unique<MColumnInterpolatorWeighedAverage>();
    set.weighedAverage->SetRowMargin(0);
    set.columnBased = std::make_unique<MImageInterpolatorColumnBased>();
    // The two interpolators point at each other with plain pointers. Both live on the heap behind
    // unique_ptrs, so the links stay valid when the set itself is moved, but replacing one of them
    // means linking both again.
    set.columnBased->SetColumnInterpolator(set.weighedAverage.get());
    set.weighedAverage->SetOwner(set.columnBased.get());
    set.columnBased->SetSettings(settings.GetInterpolatorSettings());
    // Only a starting choice, so that SetMMPerPixel has an interpolator to set;
    // ConfigureInterpolators chooses again at each reload.
    set.current = set.columnBased.get();
  }
  m_imageBasedCurrent = false;
  m_workerCount = workers;
  m_workersPrepared = false;
}

// A missing, zero or negative value gives the default count, and larger ones are capped: -3 gives
// the default, 12 gives 12 and 1000 gives 256.
int MConversionThreadKeskD::ReadWorkerCount() {
  IInFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\Scanner Service\\Conversion"));
  registry.SetRootKey(1);
  LONG workers = 0;
  if (!registry.ReadLong(_T("Workers"), &workers, 0) || workers <= 0) {
    return MConversionWorkers::DefaultCount();
  }
  return static_cast<int>(std::min<LONG>(workers, 256));
}

// Switches every worker's set to the same kind of interpolator. Only the one made current receives
// the settings, and it may not yet have the millimetres per pixel, so SetMMPerPixel has to follow,
// as it does in OnReloadSettings.
void MConversionThreadKeskD::ConfigureInterpolators(const MProcessingSettings& settings) {
  const TCHAR* location = _T("MConversionThreadKeskD::ConfigureInterpolators()");
  MLoggerScope scope(&GetDriverLogger(), location, _T(__FILE__), __LINE__);
  bool reflectionFilter = false;
  if (!ReadServiceBool(_T("Scanner Service"), _T("UseReflectionFilter"), reflectionFilter)) {
    LogDriverRecord(MLogWarning, _T(__FILE__), __LINE__, location,
                    _T("Could not read \"UseReflectionFilter\" in registry. Default value is FALSE"));
    reflectionFilter = false;
  }
  for (MInterpolators& set : m_interpolators) {
    // The cast gives both branches the common base type; the two pointer types have no implicit
    // conversion to each other.
    set.current = reflectionFilter ? static_cast<MImageInterpolator*>(set.imageBased.get()) : set.columnBased.get();
    set.current->SetSettings(settings.GetInterpolatorSettings());
  }
  m_imageBasedCurrent = reflectionFilter;
  // The trial extractions were made with the earlier interpolators and settings, so the next batch
  // repeats them.
  m_workersPrepared = false;
}

void MConversionThreadKeskD::SetMMPerPixel(double mmPerPixel) {
  for (MInterpolators& set : m_interpolators) set.current->SetMMPerPixel(mmPerPixel);
}

// The text is compared without regard to case, with FovAll as the default passed to the read. An
// unknown text throws and leaves m_clipping as it was; as this is the first step of a reload,
// nothing else has changed by then either.
void MConversionThreadKeskD::ReadClippingMethodFromRegistry() {
  FLOW_METHOD(MConversionThreadKeskD, "ReadClippingMethodFromRegistry");
  IInFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\Scanner Service"));
  registry.SetRootKey(1);
  MString text;
  registry.ReadString(_T("ImageClipping"), &text, _T("FovAll"));
  if (text.CompareNoCase(_T("None")) == 0) {
    m_clipping = IMAGECLIPPING_NONE;
  } else if (text.CompareNoCase(_T("FovAll")) == 0) {
    m_clipping = IMAGECLIPPING_FOVALL;
  } else if (text.CompareNoCase(_T("FovTopBottom")) == 0) {
    m_clipping = IMAGECLIPPING_FOVTOPBOTTOM;
  } else {
    FLOW_THROW_ERROR("InvalidRegistryValue");
  }
}

void MConversionThreadKeskD::ReadFilterThreadSettingsFromRegistry() {
  const TCHAR* location = _T("MConversionThreadKeskD::ReadFilterThreadSettingsFromRegistry()");
  MLoggerScope scope(&GetDriverLogger(), location, _T(__FILE__), __LINE__);
  bool bypass = false;
  if (!ReadServiceBool(_T("Scanner Service\\Conversion"), _T("Bypass filter"), bypass)) {
    LogDriverRecord(MLogWarning, _T(__FILE__), __LINE__, location,
                    _T("Could not read \"Bypass filter\" in registry. Default value is FALSE"));
    bypass = false;
  }
  m_bypassFilter = bypass;
}

// Runs once at the start of the thread and then for each reload event. The calibration is renewed
// first, then the interpolators, and last the filter worker, after the stripes still under way
// have been dealt with.
void MConversionThreadKeskD::OnReloadSettings() {
  FLOW_METHOD(MConversionThreadKeskD, "OnReloadSettings");
  ReadClippingMethodFromRegistry();
  MGuidVersioned versionedGuid;
  MGuid guid;
  m_calibration->GetCalibrationVersionedGuid(versionedGuid);
  m_calibration->GetCalibrationGuid(guid);
  // Either identifier differing makes the scanner description be fetched again. The evaluators are
  // bound to that description, so SetScanner must follow each time it is replaced.
  if (versionedGuid != m_snapshot.versionedGuid || guid != m_snapshot.guid) {
    LONG channels = 0;
    const HRESULT hr = m_scanner->GetNumberOfChannels(&channels);
    if (FAILED(hr)) FLOW_THROW_CASCADED_ERROR(MException(MErrorCom(hr, m_scanner)), "GetNumberOfChannels");
    m_snapshot.channels = channels;
    m_snapshot.versionedGuid = versionedGuid;
    m_snapshot.guid = guid;
    m_calibration->GetScannerDescription(m_snapshot.scanner);
    m_evaluators->SetScanner(m_snapshot.scanner);
  }
  // Read at every reload, even when both identifiers are unchanged.
  m_calibration->GetHardwareSettings(m_snapshot.hardwareSettings);
  m_fieldOfView = m_snapshot.scanner.GetCalibrationMap(0).GetFieldOfViewUV();
  MProcessingSettings settings;
  GetProcessingSettings(settings);
  ConfigureInterpolators(settings);
  SetMMPerPixel(GetMMPerPixel(m_scanner, *m_evaluators));

  // Stripes made before the reload are moved out before the filters change: the fast track goes to
  // the worker, the worker is flushed and its output is drained here. The bypass flag is read only
  // afterwards, so these stripes still take the route of the old flag, though their 2D conversion
  // already uses the new clipping and calibration.
  FlushFastTrack(kNoLimit);
  m_worker->Flush();
  std::unique_ptr<MScanStripePixel> stripe;
  while (m_worker->GetOutputQueue().Pop(stripe)) {
    ProcessNextFilteredPixelStripe(m_output, std::move(stripe), *m_evaluators, m_clipping);
  }
  ReadFilterThreadSettingsFromRegistry();
  const LONG type = m_snapshot.hardwareSettings.GetScannerType();
  // A scanner type not listed here gets a frame number step of 1, so a new type that needs a step
  // of 3 has to be added to this list.
  const bool threeChannels = type == 2 || type == 4 || type == 16 || type == 17 || type == 18 ||
                             type == 22 || type == 23;
  m_worker->SetFilterSettings(settings.GetFilterSettings().GetSpeckle3DSettings());
  m_worker->SetFrameNumberStep(threeChannels ? 3 : 1);
  // Comes after the drain above, so no stripe of the old settings is still waiting for the
  // filters.
  m_worker->Reset();
}

void MConversionThreadKeskD::ProcessFilteredStripes() {
  FLOW_METHOD(MConversionThreadKeskD, "ProcessFilteredStripes");
  std::unique_ptr<MScanStripePixel> stripe;
  // Empties the queue on each call, so a single signal can stand for several stripes.
  while (m_worker->GetOutputQueue().Pop(stripe)) {
    ProcessNextFilteredPixelStripe(m_output, std::move(stripe), *m_evaluators, m_clipping);
  }
}

void MConversionThreadKeskD::OnImagesToConvert() {
  FLOW_METHOD(MConversionThreadKeskD, "OnImagesToConvert");
  // At most 40 passes (one oldest image each), so that reload and filtered stripes are served
  // between batches.
  for (int pass = 0; pass < 40 && m_imageBuffer->HasImagesToConvert();) {
    // Only oldest images count towards the 40. With 8 workers and no fast track, five batches of 8
    // use it up; with a fast-track image in every batch it is five batches of 7 and one of 5.
    pass += ConvertBatch(40 - pass);
  }
}

// Takes images, prepares them, extracts them in parallel and sends them in order. Everything that
// touches the buffer, the scanner object or the spare stripes happens here on the conversion
// thread; the workers only run Extract. The fast-track job, if there is one, is first in m_jobs
// and so is sent first.
int MConversionThreadKeskD::ConvertBatch(int oldest) {
  m_jobs.clear();
  int taken = 0;
  try {
    if (IsFastTrackDue()) TakeMostRecentImage();
    // The fast-track image occupies one worker: of 8 workers, 7 are left for oldest images. With a
    // single worker the difference is 0, and the lower limit of 1 still lets one oldest image
    // through, so a steady flow of new images cannot hold up the old ones.
    const int wanted = std::min(oldest, std::max(1, m_workers->GetCount() - static_cast<int>(m_jobs.size())));
    while (taken < wanted && TakeOldestImage()) ++taken;
    for (MJob& job : m_jobs) {
      PrepareJob(job);
      // Storage is handed out here because m_spareStripes has no lock and Extract runs on several
      // threads.
      if (job.scan != nullptr) job.spare = SpareStripe();
      // Needs a prepared job as its model, so it waits for the first image with a valid channel
      // after the interpolators have changed.
      if (job.scan != nullptr && !m_workersPrepared) PrepareWorkers(job);
    }
  } catch (...) {
    // Nothing has been sent yet, so every image taken in this batch goes back to the buffer.
    ReturnImages(0);
    throw;
  }
  // Each worker uses the interpolators of its own index and writes only to its own job. The loop
  // below relies on all extractions being finished when Run returns.
  m_workers->Run(static_cast<int>(m_jobs.size()),
                 [this](int job, int worker) { Extract(m_jobs[job], m_interpolators[worker]); });
  for (std::size_t i = 0; i < m_jobs.size(); ++i) {
    try {
      SendJob(m_jobs[i]);
    } catch (...) {
      // Jobs before i are already sent and their images given back; the failing job and those
      // after it are handled here.
      ReturnImages(i);
      throw;
    }
  }
  m_jobs.clear();
  // The pass's fast track found no older image: the fast track is flushed.
  if (taken == 0) FlushFastTrack(kNoLimit);
  return std::max(1, taken);
}

// A negative number means there is no newest image. Otherwise the last queued stripe decides: with
// 12 at the back, image 12 is not due and 13 is. With an empty queue any image is due.
bool MConversionThreadKeskD::IsFastTrackDue() {
  const LONG newest = m_imageBuffer->GetMostRecentFrameNumber();
  return newest >= 0 && (m_fastTrack.IsEmpty() || m_fastTrack.Back()->GetImageNumber() < newest);
}

void MConversionThreadKeskD::TakeMostRecentImage() {
  FLOW_METHOD(MConversionThreadKeskD, "FastTrackMostRecentImage");
  try {
    DICoMScannerImage* image = nullptr;
    if (!m_imageBuffer->GetMostRecentImageToConvert(&image)) FLOW_THROW_ERROR("GetMostRecentImageToConvert");
    if (image == nullptr) FLOW_THROW_ERROR("NoImageToConvert");
    // The image enters m_jobs as soon as it is taken, so a later failure in the batch gives it
    // back through ReturnImages. The job's number stays -1, as SendFastTrack goes by the stripe's
    // own image number.
    m_jobs.emplace_back();
    m_jobs.back().image = image;
    m_jobs.back().fastTrack = true;
  } catch (const MException& e) {
    ThrowCascadedError(e, kFlowClass_MConversionThreadKeskD, _T("FastTrackMostRecentImage"), _T(""));
  }
}

bool MConversionThreadKeskD::TakeOldestImage() {
  DICoMScannerImage* image = nullptr;
  if (!m_imageBuffer->GetOldestImageToConvert(&image) || image == nullptr) return false;
  m_jobs.emplace_back();
  m_jobs.back().image = image;
  // Read now because SendJob still needs the number after it has given the image back.
  image->GetFrameNumber(&m_jobs.back().number);
  return true;
}

// A job whose channel has no calibration keeps a null scan. It is not extracted or stored, but it
// stays in the batch so that its image is returned and the fast track is flushed up to its number
// at its turn. An image without IScanImageAccess throws instead and ends the batch.
void MConversionThreadKeskD::PrepareJob(MJob& job) {
  FLOW_METHOD(MConversionThreadKeskD, "ProcessImage");
  CComPtr<IScanImageAccess> access;
  if (job.image == nullptr ||
      FAILED(job.image->QueryInterface(IID_IScanImageAccess, reinterpret_cast<void**>(&access)))) {
    FLOW_THROW_ERROR("ArgumentNull");
  }
  MScanImage& scan = *access->GetScanImage();
  if (!MQuorinScanner::IsValidChannel(scan.ChannelNumber)) {
    MString message;
    message.Format(_T("Image %d of channel %d has no calibration and is dropped."),
                   static_cast<int>(scan.ImageNumber), static_cast<int>(scan.ChannelNumber));
    LogDriverRecord(MLogWarning, _T(__FILE__), __LINE__, _T("MConversionThreadKeskD::ProcessImage()"), message);
    ++m_dropped;
    return;
  }
  // The pointer outlives the local access reference because the job holds the image until it is
  // sent.
  job.scan = &scan;
  ReadFieldOfView(job);
}

void MConversionThreadKeskD::ReadFieldOfView(MJob& job) {
  FLOW_METHOD(MConversionThreadKeskD, "InterpolateImage");
  double lux = 0, rux = 0, rbx = 0, lbx = 0, luz = 0, ruz = 0, rbz = 0, lbz = 0;
  // The corners come back as left-upper, right-upper, right-bottom, left-bottom, first all x and
  // then all z, whereas SetFieldOfViewPolygon takes left-bottom before right-bottom. Mixing the
  // two orders would cross the polygon.
  const HRESULT hr = m_scanner->GetPixelFOVLimitsChannel(job.scan->ChannelNumber, &lux, &rux, &rbx,
                                                         &lbx, &luz, &ruz, &rbz, &lbz);
  if (FAILED(hr)) FLOW_THROW_CASCADED_ERROR(MException(MErrorCom(hr, m_scanner)), "GetPixelFOVLimitsChannel");
  job.lu = MPoint2D(lux, luz);
  job.ru = MPoint2D(rux, ruz);
  job.lb = MPoint2D(lbx, lbz);
  job.rb = MPoint2D(rbx, rbz);
}

// Runs on a worker thread. Success is shown by job.stripe being set; on failure the storage stays
// in job.spare, and executeFailed or error tells the conversion thread why.
void MConversionThreadKeskD::Extract(MJob& job, MInterpolators& interpolators) {
  if (job.scan == nullptr) return;
  try {
    MScanImage& image = *job.scan;
    MScanStripePixel* stripe = job.spare.get();
    stripe->SetImageNumber(image.ImageNumber);
    stripe->SetChannelNumber(image.ChannelNumber);
    stripe->SetTriggerNumber(image.TriggerNumber);
    stripe->SetTemperature(image.Temperature);
    stripe->SetDLPC(image.DynamicSettings.GetDLPC());
    stripe->SetRSW(image.DynamicSettings.GetRSW());
    stripe->SetFrequency(image.Frequency);
    stripe->SetEALP(false);
    stripe->SetReserved(0);
    MImageInterpolator& interpolator = *interpolators.current;
    interpolator.SetScanImage(&image);
    interpolator.SetOutput(stripe);
    interpolator.SetFieldOfViewPolygon(job.lu, job.ru, job.lb, job.rb);
    if (!interpolator.Execute()) {
      job.executeFailed = true;
      return;
    }
    // The region: the image window clipped to the field of view, limits truncated to integers.
    int u = 0;
    int v = 0;
    image.GetWindowOrigin(&u, &v);
    // Organisation 1 swaps the scale factors: 640 columns with a U scale of 1 and a V scale of 2
    // give a width of 640 normally and 1280 when transposed.
    const bool transposed = image.Image.GetOrganisation() == 1;
    const double width = image.Image.GetColumns() * (transposed ? image.GetScaleV() : image.GetScaleU());
    const double height = image.Image.GetRows() * (transposed ? image.GetScaleU() : image.GetScaleV());
    // For a window starting at u = 100 with width 640 and a field of view from 120.7 to 700.2, the
    // first column is max(100, 120.7) = 120 after truncation and the last is min(740, 700.2) =
    // 700.
    const double firstColumn = ScanTruncateToLong(std::max<double>(u, m_fieldOfView.Min.x));
    const double firstRow = ScanTruncateToLong(std::max<double>(v, m_fieldOfView.Min.y));
    const double lastColumn = ScanTruncateToLong(std::min(u + width, m_fieldOfView.Max.x));
    const double lastRow = ScanTruncateToLong(std::min(v + height, m_fieldOfView.Max.y));
    MArray<MPoint2D>& region = stripe->GetRegionOfInterest();
    // A recycled stripe still holds the region of its earlier image, so it is emptied before the
    // four corners are added in order round the rectangle.
    region.SetSize(0);
    region.Add(MPoint2D(firstColumn, firstRow));
    region.Add(MPoint2D(lastColumn, firstRow));
    region.Add(MPoint2D(lastColumn, lastRow));
    region.Add(MPoint2D(firstColumn, lastRow));
    job.stripe = std::move(job.spare);
  } catch (...) {
    // An exception must not leave the worker; it is kept with the job and thrown again on the
    // conversion thread when the job's turn to be sent comes.
    job.error = std::current_exception();
  }
}

// Gives each worker one trial extraction of the same image. Errors kept in a trial are not raised,
// since the real job passes through Extract itself afterwards.
void MConversionThreadKeskD::PrepareWorkers(const MJob& model) {
  const int count = m_workers->GetCount();
  std::vector<MJob> trials(static_cast<std::size_t>(count));
  for (MJob& trial : trials) {
    trial.scan = model.scan;
    trial.lu = model.lu;
    trial.ru = model.ru;
    trial.lb = model.lb;
    trial.rb = model.rb;
    trial.spare = SpareStripe();
  }
  // A worker holds its trial until every worker has one: each takes exactly one.
  std::latch started(count);
  m_workers->Run(count, [&](int job, int worker) {
    // Without this wait a quick worker could take two trials and leave another worker with none.
    // It needs exactly as many threads in Run as there are trials; with fewer, the latch would
    // never open.
    started.arrive_and_wait();
    Extract(trials[static_cast<std::size_t>(job)], m_interpolators[static_cast<std::size_t>(worker)]);
  });
  // Trial results are never sent; whichever pointer holds the storage after the extraction goes
  // back to the spares.
  for (MJob& trial : trials) Recycle(trial.stripe ? std::move(trial.stripe) : std::move(trial.spare));
  m_workersPrepared = true;
}

// Must be called on the conversion thread. A kept exception goes first; an Execute that returned
// false becomes an error of its own.
void MConversionThreadKeskD::RaiseExtractionError(const MJob& job) {
  FLOW_METHOD(MConversionThreadKeskD, "InterpolateImage");
  if (job.error) std::rethrow_exception(job.error);
  if (job.executeFailed) FLOW_THROW_ERROR("Execute");
}

// The image reaches the capture store before any extraction error is raised, so it is stored even
// when no stripe came of it.
void MConversionThreadKeskD::SendJob(MJob& job) {
  if (job.fastTrack) {
    SendFastTrack(job);
    return;
  }
  FLOW_METHOD(MConversionThreadKeskD, "ProcessOldestImage");
  if (job.scan != nullptr) {
    m_output->AddNewImageToCaptureStore(*job.scan);
    RaiseExtractionError(job);
  }
  m_imageBuffer->ReturnImageToConvert(&job.image);
  // Older fast-tracked stripes must enter the filter before this one. With 12 waiting in the fast
  // track, images 10 and 11 pass ahead of it; at image 13 the limit lets 12 out first, and then 13
  // follows.
  FlushFastTrack(job.number);
  if (job.stripe) ToWorker(std::move(job.stripe));
}

void MConversionThreadKeskD::SendFastTrack(MJob& job) {
  FLOW_METHOD(MConversionThreadKeskD, "FastTrackMostRecentImage");
  try {
    if (job.scan != nullptr) {
      m_output->AddNewImageToCaptureStore(*job.scan);
      RaiseExtractionError(job);
    }
    m_imageBuffer->ReturnImageToConvert(&job.image);
    std::unique_ptr<MScanStripePixel> stripe = std::move(job.stripe);
    if (!stripe) return;
    // FlushFastTrack looks only at the front of the queue, so numbers must rise strictly; an equal
    // or lower one would break the order in which stripes reach the filter.
    if (!m_fastTrack.IsEmpty() && m_fastTrack.Back()->GetImageNumber() >= stripe->GetImageNumber()) {
      FLOW_THROW_ERROR("ImageOutOfOrder");
    }
    LineStripePtr converted(GetLineStripePool().Take());
    // Converted before the push, which moves the stripe away. The queued pixel stripe is filtered
    // later and sent again, then not marked as fast-track.
    ConvertPixelStripeTo2D(*stripe, *m_evaluators, m_clipping, *converted);
    m_fastTrack.Push(std::move(stripe));
    m_output->AddNewScanStripeToCaptureStore(converted.release(), true);
  } catch (const MException& e) {
    ThrowCascadedError(e, kFlowClass_MConversionThreadKeskD, _T("FastTrackMostRecentImage"), _T(""));
  }
}

void MConversionThreadKeskD::ReturnImages(std::size_t first) {
  for (std::size_t i = first; i < m_jobs.size(); ++i) {
    if (m_jobs[i].image != nullptr) m_imageBuffer->ReturnImageToConvert(&m_jobs[i].image);
  }
  m_jobs.clear();
}

// With the bypass on, the stripe goes straight into the worker's output queue, so it still arrives
// at ProcessFilteredStripes through the same event and only the filters are left out.
void MConversionThreadKeskD::ToWorker(std::unique_ptr<MScanStripePixel> stripe) {
  MStripeQueue& queue = m_bypassFilter ? m_worker->GetOutputQueue() : m_worker->GetInputQueue();
  queue.Push(std::move(stripe));
}

void MConversionThreadKeskD::FlushFastTrack(LONG limit) {
  while (!m_fastTrack.IsEmpty() && m_fastTrack.Front()->GetImageNumber() <= limit) {
    ToWorker(m_fastTrack.Pop());
  }
}

// A negative result throws, while zero is accepted. The image's data are set on every call, as a
// pooled output may carry those of an earlier stripe.
void MConversionThreadKeskD::ConvertPixelStripeTo2D(const MScanStripePixel& stripe,
                                                    MCalibrationEvaluatorSet& evaluators,
                                                    LONG clipping, MScanStripe2D& out) {
  FLOW_METHOD(MConversionThreadKeskD, "ConvertPixelStripeTo2D");
  if (evaluators.ConvertStripe(stripe, out, clipping) < 0) FLOW_THROW_ERROR("Convert");
  out.SetImageNumber(stripe.GetImageNumber());
  out.SetChannelNumber(stripe.GetChannelNumber());
  out.SetTriggerNumber(stripe.GetTriggerNumber());
  out.SetTemperature(stripe.GetTemperature());
  out.SetDLPC(stripe.GetDLPC());
  out.SetRSW(stripe.GetRSW());
  out.SetFrequency(stripe.GetFrequency());
}

void MConversionThreadKeskD::ProcessNextFilteredPixelStripe(IOutputToCaptureStore* output,
                                                            std::unique_ptr<MScanStripePixel> stripe,
                                                            MCalibrationEvaluatorSet& evaluators,
                                                            LONG clipping) {
  FLOW_METHOD(MConversionThreadKeskD, "ProcessNextFilteredPixelStripe");
  if (!stripe) FLOW_THROW_ERROR("ArgumentNull");
  // The output is given a copy, because this stripe is recycled below and will be overwritten by a
  // later image.
  output->AddNewPixelStripeCopyToCaptureStore(*stripe);
  LineStripePtr converted(GetLineStripePool().Take());
  ConvertPixelStripeTo2D(*stripe, evaluators, clipping, *converted);
  output->AddNewScanStripeToCaptureStore(converted.release(), false);
  Recycle(std::move(stripe));
}

void MConversionThreadKeskD::Recycle(std::unique_ptr<MScanStripePixel> stripe) {
  // Enough for the images of a few passes in flight; more are let go.
  if (m_spareStripes.size() < 64) m_spareStripes.push_back(std::move(stripe));
}

// The stripe may still hold the contents of its last use; Extract sets its fields anew.
std::unique_ptr<MScanStripePixel> MConversionThreadKeskD::SpareStripe() {
  if (m_spareStripes.empty()) return std::make_unique<MScanStripePixel>();
  std::unique_ptr<MScanStripePixel> stripe = std::move(m_spareStripes.back());
  m_spareStripes.pop_back();
  return stripe;
}

double MConversionThreadKeskD::GetMMPerPixel(DIQuorinScanner* scanner,
                                             MCalibrationEvaluatorSet& evaluators) {
  FLOW_METHOD(MConversionThreadKeskD, "GetMMPerPixel");
  if (scanner == nullptr) FLOW_THROW_ERROR("ArgumentNull");
  double lux = 0, rux = 0, rbx = 0, lbx = 0, luz = 0, ruz = 0, rbz = 0, lbz = 0;
  const HRESULT hr = scanner->GetPixelFOVLimitsChannel(0, &lux, &rux, &rbx, &lbx, &luz, &ruz, &rbz, &lbz);
  if (FAILED(hr)) FLOW_THROW_CASCADED_ERROR(MException(MErrorCom(hr, scanner)), "GetPixelFOVLimitsChannel");
  // The two points lie 30% in from each end of the diagonal. For a left-bottom corner (0, 500) and
  // a right-upper corner (1000, 0) they are (300, 350) and (700, 150), about 447.2 pixels apart;
  // if their converted points are 44.72 mm apart, the result is 0.1.
  const double dx = 0.3 * (rux - lbx);
  const double dz = 0.3 * (ruz - lbz);
  const MPoint2D a(lbx + dx, lbz + dz);
  const MPoint2D b(rux - dx, ruz - dz);
  const double pixels = std::hypot(a.x - b.x, a.y - b.y);
  MPoint3D pa;
  MPoint3D pb;
  if (!evaluators.ConvertPoint(a, pa, kNoTemperature, 0, kFovCheckNone) ||
      !evaluators.ConvertPoint(b, pb, kNoTemperature, 0, kFovCheckNone)) {
    FLOW_THROW_ERROR("Convert");
  }
  const double millimetres = std::sqrt((pa.x - pb.x) * (pa.x - pb.x) + (pa.y - pb.y) * (pa.y - pb.y) +
                                       (pa.z - pb.z) * (pa.z - pb.z));
  return millimetres / pixels;
}

// The workers go first, so no extraction can be running while the rest is cleared. The fast track
// is moved into the worker's queues only to be dropped with them: stripes still waiting when the
// thread ends are not sent.
void MConversionThreadKeskD::Cleanup() {
  FLOW_METHOD(MConversionThreadKeskD, "Cleanup");
  m_workers.reset();
  FlushFastTrack(kNoLimit);
  m_worker->GetInputQueue().Clear();
  m_worker->GetOutputQueue().Clear();
}
