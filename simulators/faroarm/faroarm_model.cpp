/*
 * Simulates a measuring arm's server: one object per process holds the script, the open device,
 * its settings, the event sinks and the recorded calls, all under one mutex. Tests set the script,
 * the sample source, failures and pulses; the COM side opens the device, chooses a capture mode,
 * reads positions and registers sinks. An event thread sleeps on m_changed and turns pending
 * connections, unpluggings, pulses and the streaming rate into calls on the sinks. Streaming needs
 * an open device, a sink and internal capture together. Hooks, sample sources and sinks are called
 * with the mutex free, because they may call back into the server.
 */
#include "simulators/faroarm/faroarm_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "localisers/QuorinFaroDriver/faroarmserver.h"
#include "platform/com/module.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/safearray.h"
#include "platform/oleaut/variant.h"
#include "platform/sync/event.h"
#include "platform/ui/window.h"

namespace faroarm {

namespace {

// Radians in one degree: dividing by it turns pi / 2 into 90.
constexpr double kRadians = 3.14159265358979323846 / 180.0;
constexpr double kInch = 25.4;  // mm

// VariantInit comes first so that no field is left undefined. A number owns no memory, so the
// arguments built this way need no VariantClear.
VARIANT Double(double value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_R8;
  v.dblVal = value;
  return v;
}

VARIANT Long(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// Matrices are stored row by row, with the translation in elements 3, 7 and 11. The product
// applies b first, so a shift passed as b runs along a's own axes.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix m{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[4 * i + k] * b[4 * k + j];
      m[4 * i + j] = sum;
    }
  }
  return m;
}

}  // namespace

// Rx(90°)ᵀ · pose = T(x, y, z) · R with R = Rz(a) · Rx(b) · Rz(c): (x, y, z) = Rx(90°)ᵀ · p
// and R's z-x-z angles. Rx(90°)ᵀ takes (u, v, w) to (u, w, -v).
std::array<double, 6> ArmPose(const Matrix& pose, double scale) {
  // Builds R by rows: the first row stays, the third moves up to second place and the second
  // becomes the third with its sign turned.
  double r[3][3];
  for (int j = 0; j < 3; ++j) {
    r[0][j] = pose[j];
    r[1][j] = pose[8 + j];
    r[2][j] = -pose[4 + j];
  }
  // Poses come in mm, so a scale of 25.4 leaves them in mm and a scale of 1 gives inches: 254 mm
  // becomes 10.
  const double unit = scale / kInch;
  std::array<double, 6> out{};
  out[0] = pose[3] * unit;
  out[1] = pose[11] * unit;
  out[2] = -pose[7] * unit;
  // Rounding can push the cosine just past 1 or -1, where acos would return NaN.
  const double cb = std::fmax(-1.0, std::fmin(1.0, r[2][2]));
  const double b = std::acos(cb);
  double a = 0;
  double c = 0;
  // b lies between 0 and 180 degrees, so sin(b) is not negative and cancels out of both atan2
  // calls without changing the quadrant. The identity pose gives b = 90, a = 180 and c = -180.
  // Near sin(b) = 0 these elements are only rounding noise, and the other branch takes over.
  if (std::sin(b) > 1e-12) {
    a = std::atan2(r[0][2], -r[1][2]);
    c = std::atan2(r[2][0], r[2][1]);
  } else {
    a = std::atan2(r[1][0], r[0][0]);  // a and c turn about one axis: all of it is a
  }
  out[3] = a / kRadians;
  out[4] = b / kRadians;
  out[5] = c / kRadians;
  return out;
}

// The local static is initialised once even when several threads make the first call. As nothing
// deletes the object, its thread is not joined at process exit.
ArmServer& ArmServer::Instance() {
  static ArmServer* server = new ArmServer();  // lives as long as the process
  return *server;
}

// The release event resets itself when a wait takes it; the showing event stays set until it is
// reset, so a test can look at it more than once. The thread starts last because it uses the other
// members at once.
ArmServer::ArmServer()
    : m_dialogRelease(CreateEvent(nullptr, FALSE, FALSE, nullptr)),
      m_dialogShowing(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {
  platform::ThisModule().Lock();  // the stand-in's library stays loaded with its thread
  m_start = std::chrono::steady_clock::now();
  m_thread = std::thread([this] { EventLoop(); });
}

// The flag is set under the mutex so that the event thread cannot check it and then fall asleep
// past the notification. The join keeps the members alive until the loop has left them.
ArmServer::~ArmServer() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_changed.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void ArmServer::Reset(const ArmScript& script) {
  // The old sinks are moved here and released when the function returns, after the mutex is free,
  // since a sink's last Release may run foreign code. The counter for device handles is left
  // alone, so a handle from before the reset does not match a new device.
  std::vector<std::pair<DWORD, CComPtr<IDispatch>>> sinks;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script = script;
    m_failures.clear();
    m_calls.clear();
    m_hook = nullptr;
    m_source = nullptr;
    m_start = std::chrono::steady_clock::now();
    m_serialsAsked = false;
    m_device = 0;
    m_mode = 0;
    m_probe = false;
    m_aux = false;
    m_reference = false;
    m_scale = 25.4;
    m_rate = 1000;
    sinks.swap(m_sinks);
    m_pulses.clear();
    m_connectPending = m_disconnectPending = false;
    m_asked = 0;
    m_fired = 0;
    m_firedPulses = 0;
    m_codes.clear();
    m_hasSelectable = false;
  }
  m_hold = false;
  // A dialog loop reads m_hold only on entry, so clearing the flag does not end one that is
  // running; this event does.
  SetEvent(m_dialogRelease);
  ResetEvent(m_dialogShowing);
  m_changed.notify_all();
}

ArmScript ArmServer::Script() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_script;
}

void ArmServer::SetProbe(const ProbeDetails& probe) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_script.probe = probe;
}

// The probe is only stored here. It becomes the active one when NextSelectionCode hands out the
// code 1.
void ArmServer::SetSelectableProbe(const ProbeDetails& probe) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_selectable = probe;
  m_hasSelectable = true;
}

// A new entry replaces the method's earlier one. A positive count is used up call by call, 0 means
// spent, and a negative count fails each call until it is cleared.
void ArmServer::SetFailure(const std::string& method, Failure failure) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_failures[method] = failure;
}

void ArmServer::ClearFailures() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_failures.clear();
}

std::vector<Call> ArmServer::Calls() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_calls;
}

size_t ArmServer::CountCalls(const std::string& method) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  size_t count = 0;
  for (const Call& call : m_calls) count += call.method == method ? 1 : 0;
  return count;
}

void ArmServer::ClearCalls() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.clear();
}

// The source gets seconds since the start, or the time given with a pulse. It runs without the
// mutex, on the event thread and on the threads that call ReadNow, so it must guard its own state.
void ArmServer::SetSampleSource(std::function<ArmSample(double)> source) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_source = std::move(source);
}

void ArmServer::SetSample(const ArmSample& sample) {
  SetSampleSource([sample](double) { return sample; });
}

void ArmServer::Pulse(double seconds) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A pulse that would not be captured is dropped before it is counted, so WaitForEventsFired
    // does not wait for an event that will not come.
    if (m_device == 0 || m_mode != kFaroExternalCapture || !m_aux) return;
    m_pulses.push_back(seconds);
    ++m_asked;
  }
  m_changed.notify_all();
}

// Only raises a flag for the event thread: the device stays open, and two calls before the thread
// gets to it make one event.
void ArmServer::FireDisconnect() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_disconnectPending = true;
  }
  m_changed.notify_all();
}

// m_firing covers the time when a flag is already cleared but the sinks are still being called.
// Streamed positions are not waited for. The result is false on a time-out.
bool ArmServer::WaitForEventsFired(DWORD timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] {
    return m_firedPulses >= m_asked && !m_connectPending && !m_disconnectPending && !m_firing;
  });
}

LONG ArmServer::OpenDevice() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_device;
}
LONG ArmServer::MachineMode() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_mode;
}
bool ArmServer::ProbeEnabled() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_probe;
}
bool ArmServer::AuxiliaryProbeEnabled() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_aux;
}
bool ArmServer::ReferenceDialogEnabled() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_reference;
}
double ArmServer::UnitScale() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_scale;
}
LONG ArmServer::EventRate() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_rate;
}
size_t ArmServer::SinkCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_sinks.size();
}

void ArmServer::ScriptSelectionCodes(std::vector<LONG> codes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_codes = std::move(codes);
}

// Takes effect for the next dialog; one already held ends through ReleaseDialog or Reset.
void ArmServer::HoldDialogs(bool hold) { m_hold = hold; }

void ArmServer::ReleaseDialog() { SetEvent(m_dialogRelease); }

// The COM objects' side.

bool ArmServer::TakeFailure(const char* method, HRESULT& hr) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_failures.find(method);
  // hr is left untouched when the call is not to fail. A spent entry stays in the map with a count
  // of 0.
  if (it == m_failures.end() || it->second.times == 0) return false;
  hr = it->second.hr;
  if (it->second.times > 0) --it->second.times;
  return true;
}

void ArmServer::SetCallHook(std::function<void(const Call&)> hook) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_hook = std::move(hook);
}

// The call is recorded before the hook runs, so the hook finds it in Calls(). The hook is copied
// and called after unlocking, because the mutex is not recursive and a hook that uses the server
// would block itself.
void ArmServer::Log(const char* method, std::initializer_list<double> arguments) {
  const Call call{method, std::vector<double>(arguments)};
  std::function<void(const Call&)> hook;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(call);
    hook = m_hook;
  }
  if (hook) hook(call);
}

bool ArmServer::IsDevice(LONG device) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A closed device is stored as 0, so without the first test the handle 0 would pass as open.
  return device != 0 && device == m_device;
}

HRESULT ArmServer::SerialNumbers(VARIANT* out) {
  std::vector<std::u16string> serials;
  bool notStrings = false;
  bool ready = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto now = std::chrono::steady_clock::now();
    // The waiting time starts at the first request, not when the script is set: with a delay of
    // 500 ms, requests in the first 500 ms get an empty VARIANT and S_OK, while a delay of 0
    // answers at once.
    if (!m_serialsAsked) {
      m_serialsAsked = true;
      m_firstSerials = now;
    }
    ready = now - m_firstSerials >= std::chrono::milliseconds(m_script.driverReadyAfterMs);
    serials = m_script.serialNumbers;
    notStrings = m_script.serialNumbersNotStrings;
  }
  VariantInit(out);
  if (!ready) return S_OK;  // nothing yet: no array
  if (notStrings) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(serials.size()));
    out->vt = VT_ARRAY | VT_I4;
    out->parray = array;
    return S_OK;
  }
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(serials.size()));
  if (!array) return E_OUTOFMEMORY;
  for (LONG i = 0; i < static_cast<LONG>(serials.size()); ++i) {
    BSTR text = SysAllocString(serials[static_cast<size_t>(i)].c_str());
    // The array stores its own copy of the string, so this one is freed in each round. The array
    // itself passes to the caller with the VARIANT.
    SafeArrayPutElement(array, &i, text);
    SysFreeString(text);
  }
  out->vt = VT_ARRAY | VT_BSTR;
  out->parray = array;
  return S_OK;
}

// Returns 0 for an unknown serial number and also while a device is open, as there is one at a
// time. The opening time starts the delay that SetMachineMode checks.
LONG ArmServer::Open(const std::u16string& serial) {
  std::lock_guard<std::mutex> lock(m_mutex);
  bool known = false;
  for (const auto& number : m_script.serialNumbers) known = known || number == serial;
  if (!known || m_device != 0) return 0;
  m_device = m_nextDevice++;
  m_openSerial = serial;
  m_opened = std::chrono::steady_clock::now();
  return m_device;
}

LONG ArmServer::OpenFirst() {
  std::u16string first;
  {
    // The lock ends with this block because Open takes the same mutex.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_script.serialNumbers.empty()) return 0;
    first = m_script.serialNumbers.front();
  }
  return Open(first);
}

// Clearing the mode and the pulses stops the events, and the next device must have its mode set
// again. Sinks, scale, rate and probe settings outlast the device.
bool ArmServer::Close(LONG device) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (device == 0 || device != m_device) return false;
  m_device = 0;
  m_mode = 0;
  m_pulses.clear();
  return true;
}

bool ArmServer::SetMachineMode(LONG mode) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (std::chrono::steady_clock::now() - m_opened <
      std::chrono::milliseconds(m_script.deviceReadyAfterMs)) {
    return false;
  }
  if (mode != kFaroInternalCapture && mode != kFaroExternalCapture) return false;
  m_mode = mode;
  // Outside streaming the event thread sleeps without a time limit, so without this call it would
  // not notice that internal capture has begun.
  m_changed.notify_all();
  return true;
}

void ArmServer::SetProbeEnabled(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_probe = on;
}

void ArmServer::SetReferenceDialog(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_reference = on;
}

void ArmServer::SetUnitScale(double scale) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_scale = scale;
}

LONG ArmServer::SetEventRate(LONG rate) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The lower limit keeps the event loop from dividing by 0; the upper one makes the shortest
  // period 100 microseconds. A request for 20000 is stored and returned as 10000. The period
  // already running keeps its old length.
  m_rate = rate < 1 ? 1 : rate > 10000 ? 10000 : rate;
  m_changed.notify_all();
  return m_rate;
}

void ArmServer::SetAuxiliaryProbe(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_aux = on;
}

std::u16string ArmServer::OpenSerial() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_openSerial;
}

ProbeDetails ArmServer::Probe() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_script.probe;
}

// Takes no lock itself, so the caller must hold the mutex that guards m_start against Reset.
double ArmServer::Now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

// Adds as unsigned 32-bit numbers, so the stamp wraps instead of overflowing: 2.5 s at 0.001 s per
// tick with an offset of 2147483647 gives -2147481149. The caller holds the mutex, as the script
// is read here.
LONG ArmServer::TimeStamp(double seconds) const {
  const double ticks = std::llround(seconds / m_script.secondsPerTick);
  const auto wrapped = static_cast<std::uint32_t>(static_cast<std::int64_t>(ticks)) +
                       static_cast<std::uint32_t>(m_script.timeStampOffset);
  return static_cast<LONG>(wrapped);
}

void ArmServer::ReadNow(std::array<double, 6>& pose, std::array<double, 7>& joints,
                        LONG& timeStamp, LONG& status, LONG& buttons, LONG& error) {
  std::function<ArmSample(double)> source;
  double seconds = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    source = m_source;
    seconds = Now();
  }
  // The source runs between the two locks; without a source the default sample is used.
  const ArmSample sample = source ? source(seconds) : ArmSample{};
  std::lock_guard<std::mutex> lock(m_mutex);
  Matrix at = sample.mountPose;
  if (m_probe) {
    const auto& o = m_script.probe.offset;
    // Multiplying on the right moves the point along the mount's own axes, before ArmPose changes
    // the units.
    at = Multiply(at, Matrix{1, 0, 0, o[0], 0, 1, 0, o[1], 0, 0, 1, o[2], 0, 0, 0, 1});
  }
  pose = ArmPose(at, m_scale);
  joints = sample.joints;
  timeStamp = TimeStamp(seconds);
  status = sample.status;
  buttons = sample.buttons;
  error = sample.error;
}

void ArmServer::Advise(IDispatch* sink, DWORD cookie) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sinks.emplace_back(cookie, CComPtr<IDispatch>(sink));
    // The connect event goes to whichever sinks are registered when it fires, not just to this
    // one.
    m_connectPending = true;
  }
  m_changed.notify_all();
}

bool ArmServer::Unadvise(DWORD cookie) {
  // Declared before the lock and therefore destroyed after it: the sink's last Release runs with
  // the mutex free.
  CComPtr<IDispatch> gone;
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
    if (it->first == cookie) {
      gone = it->second;
      m_sinks.erase(it);
      return true;
    }
  }
  return false;
}

LONG ArmServer::NextSelectionCode() {
  std::lock_guard<std::mutex> lock(m_mutex);
  LONG code = 1;
  if (!m_codes.empty()) {
    code = m_codes.front();
    m_codes.erase(m_codes.begin());
  }
  // Any other code leaves the active probe as it is. With no scripted codes left the answer is 1,
  // so each further selection takes the selectable probe again.
  if (code == 1 && m_hasSelectable) m_script.probe = m_selectable;
  return code;
}

// A held dialog runs a message loop (as a modal window does) until it is released.
void ArmServer::RunDialogLoop() {
  if (!m_hold) return;
  // Clears a release left over from earlier, which would end this dialog at once. It must come
  // before the showing event, or the release of a test that waits for that event could be lost.
  ResetEvent(m_dialogRelease);
  SetEvent(m_dialogShowing);
  // The platform's message wait takes no handles: the release is looked at between waits
  // for messages of at most 5 ms.
  while (WaitForSingleObject(m_dialogRelease, 0) != WAIT_OBJECT_0) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  ResetEvent(m_dialogShowing);
}

// The server's event thread: OnConnect after an Advise, position events at the event rate in
// internal capture, one per pulse in external capture, and OnDisconnect when unplugged. Sinks
// are called without the lock.
void ArmServer::EventLoop() {
  // This thread calls the sinks, so it needs COM for itself until the loop ends.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  auto next = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_stop) {
    const bool streaming = m_device != 0 && !m_sinks.empty() && m_mode == kFaroInternalCapture;
    if (m_connectPending || m_disconnectPending || !m_pulses.empty()) {
      // One at a time, in this order: a connection, an unplugging, a pulse.
      const bool connect = m_connectPending;
      const bool disconnect = !connect && m_disconnectPending;
      // Cleared before unlocking, so that an Advise made while the sinks run raises the flag again
      // and gets its own event.
      if (connect) m_connectPending = false;
      if (disconnect) m_disconnectPending = false;
      const bool pulse = !connect && !disconnect && !m_pulses.empty();
      const double at = pulse ? m_pulses.front() : 0.0;
      if (pulse) m_pulses.pop_front();
      const LONG device = m_device;
      m_firing = true;
      lock.unlock();
      if (connect || disconnect) {
        std::vector<VARIANT> arguments{Long(device)};
        FireToSinks(connect ? DISPID_FaroOnConnect : DISPID_FaroOnDisconnect, arguments);
      }
      if (pulse) FirePosition(at);
      lock.lock();
      m_firing = false;
      if (pulse) ++m_firedPulses;
      m_changed.notify_all();
      continue;
    }
    if (streaming) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= next) {
        // Counts from now, not from the planned time, so slow sinks lower the rate instead of
        // causing a burst afterwards. A rate of 1000 gives 1000 microseconds.
        next = now + std::chrono::microseconds(1000000 / m_rate);
        const double at = Now();
        lock.unlock();
        FirePosition(at);
        lock.lock();
        continue;
      }
      m_changed.wait_until(lock, next);
    } else {
      m_changed.wait(lock);
      // Without this the plan could still lie ahead from earlier streaming; now the first event
      // goes out as soon as streaming starts.
      next = std::chrono::steady_clock::now();
    }
  }
  lock.unlock();
  CoUninitialize();
}

void ArmServer::FirePosition(double seconds) {
  std::function<ArmSample(double)> source;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    source = m_source;
  }
  // The sample is taken for the time passed in, so a pulse handled late still gets the position at
  // its own moment.
  const ArmSample sample = source ? source(seconds) : ArmSample{};
  std::array<double, 6> pose;
  double diameter = 0;
  LONG timeStamp = 0;
  LONG device = 0;
  double scale = 25.4;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    Matrix at = sample.mountPose;
    if (m_probe) {
      const auto& o = m_script.probe.offset;
      at = Multiply(at, Matrix{1, 0, 0, o[0], 0, 1, 0, o[1], 0, 0, 1, o[2], 0, 0, 0, 1});
    }
    scale = m_scale;
    pose = ArmPose(at, scale);
    diameter = m_script.probe.diameter * scale / kInch;
    timeStamp = TimeStamp(seconds);
    device = m_device;
  }
  // 3 VARIANTs, 14 doubles (pose, joints, probe diameter), 4 longs, the 14 in inch; reversed.
  std::vector<VARIANT> arguments;
  arguments.push_back(Long(device));
  arguments.push_back(VARIANT{});
  arguments.push_back(VARIANT{});
  VariantInit(&arguments[1]);
  VariantInit(&arguments[2]);
  std::array<double, 14> values{};
  for (int i = 0; i < 6; ++i) values[static_cast<size_t>(i)] = pose[static_cast<size_t>(i)];
  for (int i = 0; i < 7; ++i) values[static_cast<size_t>(6 + i)] = sample.joints[static_cast<size_t>(i)];
  values[13] = diameter;
  for (double value : values) arguments.push_back(Double(value));
  for (LONG word : {timeStamp, sample.status, sample.buttons, sample.error}) {
    arguments.push_back(Long(word));
  }
  for (size_t i = 0; i < values.size(); ++i) {
    // Only the three coordinates and the diameter are lengths; the angles go out unchanged.
    // Dividing by the scale undoes the chosen unit: 254 mm at a scale of 25.4 is 254 above and 10
    // here.
    arguments.push_back(Double(i < 3 || i == 13 ? values[i] / scale : values[i]));
  }
  // DISPPARAMS expects the last argument first. There are 3 + 14 + 4 + 14 = 35 of them.
  std::reverse(arguments.begin(), arguments.end());
  FireToSinks(DISPID_FaroOnPositionUpdate, arguments);
  ++m_fired;
}

void ArmServer::FireToSinks(DISPID dispid, std::vector<VARIANT>& reversedArguments) {
  // The copies hold a reference to each sink, so one may unadvise itself during its own call. A
  // sink removed after this copy can still get this event.
  std::vector<CComPtr<IDispatch>> sinks;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& entry : m_sinks) sinks.push_back(entry.second);
  }
  DISPPARAMS params{reversedArguments.data(), nullptr,
                    static_cast<UINT>(reversedArguments.size()), 0};
  for (auto& sink : sinks) {
    VARIANT result;
    VariantInit(&result);
    // The returned HRESULT is ignored, so a failing sink does not keep the event from the others.
    sink->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    VariantClear(&result);
  }
}

}  // namespace faroarm
