// Fakes of the scanner driver's objects that image acquisition talks to: scanner images (with
// their class object), the sensor device's image grabber, the calibration object, the scanner
// module's output, temperature source and hardware callback, and a thread error handler. Each
// records what it was asked, behind a lock, with bounded waits for the threads' results.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/finalerrorhandler.h"
#include "framework/core/merrorformatter.h"
#include "framework/scandata/mplaneprojection.h"
#include "platform/guid/guid.h"
#include "platform/com/classfactory.h"
#include "platform/com/objbase.h"
#include "platform/sync/wait.h"
#include "scanserver/interfaces/keskdscanner.h"
#include "scanserver/KeskDscanner/support/keskdinprocess.h"
#include "scanserver/interfaces/testing/refusingcalibration.h"
#include "scanserver/interfaces/testing/refusingsensor.h"
#include "scanserver/KeskDscanner/acquisition/tests/support/laserimage.h"

namespace fake {

using namespace std::chrono_literals;

// Polls until done() or the time is up; the result of the last poll.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  // The deadline is fixed once, so slow polls do not extend it. The condition runs on the calling
  // thread without a lock, so it must read shared state through locked or atomic accessors.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // The extra poll after the deadline counts a result that arrived during the last sleep.
    if (std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// IDispatch members that nothing here calls.
#define FAKE_NO_DISPATCH                                                                     \
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }                             \
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }                \
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; } \
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { \
    return E_NOTIMPL;                                                                        \
  }

// Reference counting; QueryInterface through Find.
#define FAKE_UNKNOWN                                                    \
  ULONG AddRef() override { return ++m_refs; }                          \
  ULONG Release() override {                                            \
    const ULONG n = --m_refs;                                           \
    if (n == 0) delete this;                                            \
    return n;                                                           \
  }                                                                     \
  HRESULT QueryInterface(REFIID iid, void** out) override {             \
    *out = Find(iid);                                                   \
    if (*out == nullptr) return E_NOINTERFACE;                          \
    AddRef();                                                           \
    return S_OK;                                                        \
  }                                                                     \
  std::atomic<ULONG> m_refs{1}

// Raised by each ScannerImage constructor and lowered by its destructor, so a test can see whether
// images were released. It is one counter for the whole process, so compare it with its value at
// the start of a test.
inline std::atomic<int> g_liveImages{0};

// One object answers for all the image interfaces, and they share the single MScanImage below: a
// number, temperature or frequency set through one interface is what direct access to scan shows.
class ScannerImage : public DICoMScannerImage,
                     public IScannerImageInternal,
                     public DITemperature,
                     public DIFrequency,
                     public IScanImageAccess {
 public:
  ScannerImage() { ++g_liveImages; }
  virtual ~ScannerImage() { --g_liveImages; }
  // A new object already holds one reference, which belongs to its creator, and the Release that
  // reaches zero deletes it. The semicolon ends the m_refs declaration at the end of the macro.
  FAKE_UNKNOWN;
  FAKE_NO_DISPATCH
  HRESULT GetNumRows(LONG* r) override { *r = scan.Image.GetRows(); return S_OK; }
  HRESULT GetNumColumns(LONG* c) override { *c = scan.Image.GetColumns(); return S_OK; }
  HRESULT GetRow(LONG, VARIANT*) override { return E_NOTIMPL; }
  HRESULT GetColumn(LONG, VARIANT*) override { return E_NOTIMPL; }
  HRESULT GetRawData(VARIANT*) override { return E_NOTIMPL; }
  HRESULT SetRawData(VARIANT) override { return E_NOTIMPL; }
  HRESULT SetFrameNumber(LONG n) override { scan.ImageNumber = n; return S_OK; }
  HRESULT GetFrameNumber(LONG* n) override { *n = scan.ImageNumber; return S_OK; }
  HRESULT SetDimensions(LONG, LONG, LONG, LONG) override { return E_NOTIMPL; }
  // Gives scan its format and also keeps the requested size, so a test can check what was asked
  // for.
  HRESULT _InitStorage(LONG w, LONG h) override {
    scan.SetFormat(w, h, 0, false, false);
    width = w;
    height = h;
    return S_OK;
  }
  HRESULT GetTemperature(double* t) override { *t = scan.Temperature; return S_OK; }
  HRESULT SetTemperature(double t) override { scan.Temperature = t; return S_OK; }
  HRESULT GetFrequency(double* f) override { *f = scan.Frequency; return S_OK; }
  HRESULT SetFrequency(double f) override { scan.Frequency = f; return S_OK; }
  // Points into this object, so it is valid only as long as the caller holds a reference to the
  // image.
  MScanImage* GetScanImage() override { return &scan; }

  MScanImage scan;
  LONG width = 0;
  LONG height = 0;

 private:
  // Each base has its own address inside the object, so the cast to the requested interface must
  // come before the conversion to void*. IUnknown goes through the same base every time, which
  // keeps COM identity comparisons valid.
  void* Find(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_DICoMScannerImage) {
      return static_cast<DICoMScannerImage*>(this);
    }
    if (iid == IID_IScannerImageInternal) return static_cast<IScannerImageInternal*>(this);
    if (iid == IID_DITemperature) return static_cast<DITemperature*>(this);
    if (iid == IID_DIFrequency) return static_cast<DIFrequency*>(this);
    if (iid == IID_IScanImageAccess) return static_cast<IScanImageAccess*>(this);
    return nullptr;
  }
};

// The cast is unchecked: the image must really be a ScannerImage, as those made by ImageFactory
// are.
inline ScannerImage* AsFake(DICoMScannerImage* image) { return static_cast<ScannerImage*>(image); }

// The class object of CoMScannerImageM for the test process; creation number failAt (from 1)
// makes an image whose storage fails.
class ImageFactory : public IClassFactory {
 public:
  virtual ~ImageFactory() = default;
  FAKE_UNKNOWN;
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // Counted before the comparison, so failAt = 1 hits the first image. A refused aggregation is
    // not counted.
    ++created;
    auto* image = created == failAt ? new FailingImage : new ScannerImage;
    // The image starts with one reference, QueryInterface adds the caller's, and Release gives the
    // first one back, leaving one. If the interface is unknown, that Release deletes the image.
    const HRESULT hr = static_cast<DICoMScannerImage*>(image)->QueryInterface(iid, out);
    static_cast<DICoMScannerImage*>(image)->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

  std::atomic<int> created{0};
  // The count is at least 1 when compared, so -1 lets no creation fail.
  int failAt = -1;

 private:
  // Creation itself succeeds; the error appears only when the storage is set up, which takes the
  // caller through its later failure path.
  struct FailingImage : ScannerImage {
    HRESULT _InitStorage(LONG, LONG) override { return E_FAIL; }
  };
  void* Find(REFIID iid) {
    return iid == IID_IUnknown || iid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
  }
};

// Registers an ImageFactory for CLSID_CoMScannerImageM while it lives; COM is initialised for
// the test thread.
class ImageClass {
 public:
  ImageClass() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // The factory exists by now, because member initialisers run before the constructor body. The
    // cookie is needed to revoke the registration.
    CoRegisterClassObject(CLSID_CoMScannerImageM, static_cast<IClassFactory*>(factory),
                          CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie);
  }
  ~ImageClass() {
    // Revoking comes first so that no new caller gets the factory, then the own reference goes,
    // and COM is closed last because revoking needs it.
    CoRevokeClassObject(m_cookie);
    factory->Release();
    CoUninitialize();
  }
  // Held by the reference it was created with, and never deleted directly. It is public so that
  // tests can set failAt and read created.
  ImageFactory* factory = new ImageFactory;

 private:
  DWORD m_cookie = 0;
};

// One answer of the image grabber: a frame (rendered into the image) or a result code.
struct Grab {
  // A default Grab is a success with frame 0 on channel 0; frame and channel count only when the
  // result is S_OK.
  HRESULT result = S_OK;
  LONG frame = 0;
  LONG channel = 0;
};

// The sensor device object: WaitForNewImage answers the queued grabs in turn; with none queued
// it waits for one, or for the stop event (given by the test), then answers M_IMGG_TIMEOUT.
class ImageGrabber : public DICoKeskDImageGrabber, public RefusingCapture {
 public:
  // A false flag makes QueryInterface refuse that capture interface with E_NOINTERFACE, which lets
  // a test play a device without it.
  explicit ImageGrabber(bool withCapture2 = true, bool withCapture = true)
      : m_capture2(withCapture2), m_capture(withCapture) {}
  virtual ~ImageGrabber() = default;
  FAKE_UNKNOWN;
  FAKE_NO_DISPATCH
  HRESULT StartCapture() override { return S_OK; }
  HRESULT StopCapture() override { return S_OK; }
  // A queued grab is answered at once, even with a limit of 0 or the stop event set, because both
  // are looked at only while the queue is empty. The wait releases the mutex, so Queue can add a
  // grab meanwhile.
  HRESULT WaitForNewImage(DICoMScannerImage* image, LONG milliseconds) override {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (m_grabs.empty()) {
      // A condition variable cannot wait for an event handle, so the event is polled with a zero
      // timeout. An auto-reset event would be consumed by this check.
      if (stopEvent && WaitForSingleObject(stopEvent, 0) == WAIT_OBJECT_0) return M_IMGG_TIMEOUT;
      // Waits in slices of at most 5 ms to get back to the stop event. The end of a slice is not a
      // timeout unless the whole limit has passed: with 100 ms, about 20 slices go by first.
      if (m_changed.wait_until(lock, std::min(end, std::chrono::steady_clock::now() + 5ms)) ==
              std::cv_status::timeout &&
          std::chrono::steady_clock::now() >= end) {
        return M_IMGG_TIMEOUT;
      }
    }
    const Grab grab = m_grabs.front();
    m_grabs.pop_front();
    // Counts queued grabs, including those that carry an error code, but not the timeouts of an
    // empty queue.
    ++m_answered;
    // A failed grab leaves the image untouched and out of the images list.
    if (grab.result != S_OK) return grab.result;
    images.push_back(image);
    // Only the image and channel numbers are written here; size and pixels stay as the caller
    // prepared them.
    MScanImage& scan = AsFake(image)->scan;
    scan.ImageNumber = grab.frame;
    scan.ChannelNumber = grab.channel;
    return S_OK;
  }
  HRESULT GetExpectedImageSize(LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT GetFrameInfo(LONG*, LONG*, LONG*, LONG*, LONG*, VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT QueryImageMarker(LONG*, VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT GetFrameRate(double* hertz) override {
    *hertz = frameRate;
    return S_OK;
  }
  HRESULT SetIntegrationLines(USHORT) override { return E_NOTIMPL; }
  HRESULT GetIntegrationLines(USHORT*) override { return E_NOTIMPL; }
  HRESULT GetCaptureTimeParameters(double* period, double* offset) override {
    *period = 0.5;
    *offset = 3.0;
    return S_OK;
  }

  // The notification wakes a waiting grab at once instead of at the end of its slice.
  void Queue(const Grab& grab) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_grabs.push_back(grab);
    m_changed.notify_all();
  }
  int Answered() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_answered;
  }
  // Taking a grab and filling its image happen under one lock, so once this is true the last image
  // has its numbers. The thread that grabbed it may still be working on it.
  bool Drained() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_grabs.empty();
  }

  // Not owned; while it is null, only the limit or a new grab ends the wait.
  HANDLE stopEvent = nullptr;
  double frameRate = 25.0;
  // Filled by the grabbing thread under the private mutex, so read it once that thread has
  // finished.
  std::vector<DICoMScannerImage*> images;  // as filled, for identity checks (not held)

 private:
  void* Find(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_DICoKeskDImageGrabber) {
      return static_cast<DICoKeskDImageGrabber*>(this);
    }
    if (iid == IID_DICoKeskDstsCapture2 && m_capture2) return static_cast<DICoKeskDstsCapture2*>(this);
    if (iid == IID_DICoKeskDstsCapture && m_capture) return static_cast<DICoKeskDstsCapture*>(this);
    return nullptr;
  }
  bool m_capture2;
  bool m_capture;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Grab> m_grabs;
  int m_answered = 0;
};

class TemperatureSource : public ITemperatureSource {
 public:
  // The values are used up one per read, but the last one stays: after Set({20, 21}) the reads
  // give 20, 21, 21 and so on. Without values it gives 25.
  double GetTemperature() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++reads;
    if (values.empty()) return 25.0;
    const double t = values.front();
    if (values.size() > 1) values.pop_front();
    return t;
  }
  // Replaces the values not yet read; the count of reads goes on.
  void Set(std::deque<double> v) {
    std::lock_guard<std::mutex> lock(m_mutex);
    values = std::move(v);
  }
  int Reads() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return reads;
  }

 private:
  std::mutex m_mutex;
  std::deque<double> values;
  int reads = 0;
};

// The two settings are separate atomics, so a test can change them while a thread runs, but a
// reader may see one change before the other.
class HardwareCallback : public IHardwareSettingsCallback {
 public:
  void GetDLPCEnabledAndIntegrationLines(bool& dlpc, int& lines) override {
    dlpc = m_dlpc.load();
    lines = m_lines.load();
  }
  std::atomic<bool> m_dlpc{false};
  std::atomic<int> m_lines{1};
};

// Keeps the error chains that end a thread.
class ErrorHandler : public IThreadErrorHandler {
 public:
  // Each call adds one string, with the names of the chain in index order and a semicolon after
  // each, such as "A;B;". A test can thus compare a whole chain at once.
  void OnSpontaneousError(const MException& exception) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string names;
    for (int i = 0; i < exception.GetCount(); ++i) {
      if (const MError* e = exception.GetError(i)) names += std::string(static_cast<const char*>(e->GetName())) + ";";
    }
    m_errors.push_back(names);
  }
  void OnUnhandledException(EXCEPTION_POINTERS*) override {}
  // Returns a copy, so the caller can look through it while threads go on reporting.
  std::vector<std::string> Errors() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_errors;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_errors;
};

// The scanner module's output: what reached the capture stores.
class Output : public IOutputToCaptureStore {
 public:
  // Plain values taken from a stripe, because the stripe itself is deleted on arrival.
  struct ScanStripe {
    LONG number;
    bool fastTrack;
    int points;
  };
  void AddNewImageToCaptureStore(const MScanImage& image) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    images.push_back(image.ImageNumber);
  }
  void AddNewPixelStripeCopyToCaptureStore(const MScanStripePixel& stripe) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    copies.push_back(stripe.GetImageNumber());
    // The whole stripe is kept only for the latest copy; earlier ones leave just their number.
    lastCopy = stripe;
  }
  void AddNewScanStripeToCaptureStore(MScanStripe2D* stripe, bool fastTrack) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    stripes.push_back({stripe->GetImageNumber(), fastTrack, stripe->GetSize()});
    // The output owns the stripes handed to it, so it deletes them, after their values have been
    // read.
    delete stripe;
  }
  // Runs f under the lock, so it sees the lists in one consistent state. The result is returned by
  // value, so a returned list is a copy. f must not call With or an Add method of the same object,
  // since the mutex is not recursive.
  template <class F>
  auto With(F f) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return f(*this);
  }
  std::vector<LONG> images;
  std::vector<LONG> copies;
  std::vector<ScanStripe> stripes;
  MScanStripePixel lastCopy;

 private:
  std::mutex m_mutex;
};

// The calibration object: one map per channel, a settable versioned GUID, and the channels'
// pixel fields of view (the whole 1280 x 1024 sensor).
class Calibration : public IFOVCalibrationAccess, public RefusingCalibration {
 public:
  Calibration() : scanner(1) {
    // Channels 0 to 2 all get the same map, although GetNumberOfChannels reports 1.
    for (int c = 0; c < 3; ++c) scanner.SetCalibrationMap(c, Map());
    GUID g{};
    // Each object gets a new GUID at version 1, so two Calibration objects do not pass for the
    // same calibration.
    CoCreateGuid(&g);
    scanner.GetProperties().SetGuid(MGuidVersioned(MGuid(g), 1));
  }
  virtual ~Calibration() = default;
  FAKE_UNKNOWN;
  FAKE_NO_DISPATCH
  void GetScannerDescription(MQuorinScanner& s) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only full descriptions are counted, not reads of the GUID or the settings, so a test can
    // tell whether a caller fetched the description again or just checked the version.
    ++descriptions;
    s = scanner;
  }
  void GetHardwareSettings(MScannerProperties& settings) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    settings = scanner.GetProperties();
  }
  void GetCalibrationVersionedGuid(MGuidVersioned& guid) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    guid = scanner.GetGuid();
  }
  void GetCalibrationGuid(MGuid& guid) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    guid = scanner.GetGuid();
  }
  HRESULT GetNumberOfChannels(LONG* channels) override {
    *channels = 1;
    return S_OK;
  }
  // The same rectangle for any channel: the upper corners lie at 1024 and the lower ones at 0. It
  // must match the field of view set in Map.
  HRESULT GetPixelFOVLimitsChannel(LONG, double* lux, double* rux, double* rbx, double* lbx,
                                   double* luz, double* ruz, double* rbz, double* lbz) override {
    *lux = *lbx = 0;
    *rux = *rbx = 1280;
    *luz = *ruz = 1024;
    *lbz = *rbz = 0;
    return S_OK;
  }
  // A plain perspective over the sensor.
  static MCalibrationMap Map() {
    MCalibrationMap map;
    MPerspective p;
    p.SetFromParameters(MPoint2D(640, -500), 0.0, 100, -1000);
    map.SetPerspective(p);
    map.SetFieldOfViewUV(0, 0, 1280, 1024);
    return map;
  }
  // Raises only the version, the way a changed calibration shows itself to those who compare
  // versioned GUIDs.
  void NewVersion() {
    std::lock_guard<std::mutex> lock(m_mutex);
    scanner.IncrementGuidVersion();
  }
  void SetScannerType(LONG type) {
    std::lock_guard<std::mutex> lock(m_mutex);
    scanner.GetProperties().SetScannerType(type);
  }
  int Descriptions() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return descriptions;
  }

  // Direct access bypasses the mutex, so while threads are running use the methods above.
  MQuorinScanner scanner;

 private:
  // IDispatch comes from the DIQuorinScanner side, but IUnknown is answered through
  // IFOVCalibrationAccess every time, so the object keeps a single identity.
  void* Find(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_IFOVCalibrationAccess) return static_cast<IFOVCalibrationAccess*>(this);
    if (iid == IID_IDispatch || iid == IID_DIQuorinScanner) return static_cast<DIQuorinScanner*>(this);
    return nullptr;
  }
  std::mutex m_mutex;
  int descriptions = 0;
};

}  // namespace fake
