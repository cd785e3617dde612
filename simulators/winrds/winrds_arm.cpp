// The arm behind the WinRDS stand-in.
#include "simulators/winrds/winrds_arm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/chars/utf.h"
#include "platform/registry/hive_store.h"
#include "platform/registry/names.h"
#include "platform/registry/registry.h"
#include "platform/time/last_error.h"

namespace winrds {
namespace {

using Clock = std::chrono::steady_clock;

// The user's configuration the driver writes before it connects.
struct UserSettings {
  // Stays empty when the value is missing, is not a REG_DWORD or is not 4 bytes long.
  // InitializeAndConnect treats empty as a refusal, not as 0.
  std::optional<std::uint32_t> singleUsbCall;
  std::string language;
};

// The result points into key's own subkeys, so it is good only while that hive data lives; null
// when no name matches.
const platform::registry::HiveKey* Subkey(const platform::registry::HiveKey& key,
                                          std::u16string_view name) {
  for (const auto& subkey : key.subkeys) {
    if (platform::registry::NamesEqual(subkey.name, name)) return &subkey;
  }
  return nullptr;
}

// Read from the user's hive through a store of its own: the registry's process-wide stores,
// made in this library's copy of the registry, would be lost when the driver frees the library.
UserSettings ReadUserSettings() {
  platform::registry::HiveStore store("HKCU.hive", 0600, false);
  UserSettings settings;
  // The callback fills settings by reference and works on the hive only while Read runs it. A
  // missing key answers ERROR_SUCCESS too: it means empty settings, not an error.
  store.Read([&](const platform::registry::HiveData& hive) -> LONG {
    const platform::registry::HiveKey* key = &hive.root;
    // Goes down one level per name and gives up at the first level that is missing.
    for (const char16_t* name : {u"SOFTWARE", u"Romer", u"WinRDS", u"General"}) {
      if (!(key = Subkey(*key, name))) return ERROR_SUCCESS;
    }
    for (const auto& value : key->values) {
      // The size check keeps the 4-byte copy below inside the value's data.
      if (platform::registry::NamesEqual(value.name, u"SingleUSBCall") &&
          value.type == REG_DWORD && value.data.size() == sizeof(std::uint32_t)) {
        std::uint32_t single = 0;
        std::memcpy(&single, value.data.data(), sizeof single);
        settings.singleUsbCall = single;
      } else if (platform::registry::NamesEqual(value.name, u"Language") &&
                 value.type == REG_SZ) {
        // Rounds down to whole UTF-16 units: 7 bytes give 3 units, and the odd byte is dropped.
        std::u16string text(value.data.size() / sizeof(char16_t), u'\0');
        std::memcpy(text.data(), value.data.data(), text.size() * sizeof(char16_t));
        // Cuts the text at its first null, since REG_SZ data usually carries its terminator.
        // c_str() supplies one when the data has none, so the length search ends in either case.
        text.resize(std::char_traits<char16_t>::length(text.c_str()));
        settings.language = platform::Utf16ToUtf8(text);
      }
    }
    return ERROR_SUCCESS;
  });
  return settings;
}

// The library's form of a pose: the position, the x axis, then the y and z axes reversed.
void ToPosition(const scene::Rigid& pose, double* out) {
  // i is the row of the rotation matrix, and the axes are its columns. An identity rotation at
  // (100, 200, 300) gives 100, 200, 300, 1, 0, 0, 0, -1, 0, 0, 0, -1, the position Reset holds.
  for (int i = 0; i < 3; ++i) {
    out[i] = pose.translation[i];
    out[3 + i] = pose.rotation[i][0];
    out[6 + i] = -pose.rotation[i][1];
    out[9 + i] = -pose.rotation[i][2];
  }
}

ProbeRecord NamedProbe(const char* name, std::uint32_t type, double diameter) {
  ProbeRecord record{};
  // strncpy fills the rest of the field with zeros, and writes no terminator when the name takes
  // up the whole field.
  std::strncpy(record.name, name, sizeof record.name);
  record.type = type;
  record.code = type;
  record.diameter = diameter;
  record.beamDiameter = 0;
  return record;
}

// Calls a callback of the caller, which declares these records itself: the two sides' C++ types
// differ where the C layout binds them, so the sanitizer's function type check does not apply.
template <class F, class... Args>
__attribute__((no_sanitize("function"))) auto CallBack(F* function, Args... args) {
  return function(args...);
}

}  // namespace

WinRdsArm& WinRdsArm::Instance() {
  // Destroyed as the library is unloaded, its scan stopped first: a freed library leaves
  // neither memory nor a thread behind.
  static WinRdsArm arm;
  return arm;
}

// Reset supplies what the member initializers do not: the known probes and a held position.
// Without a held position, SampleAt would look for a scene that is not there.
WinRdsArm::WinRdsArm() { Reset(); }

// The scan thread uses this object and must have ended before the members go; destroying a
// std::thread that is still joinable would also terminate the process.
WinRdsArm::~WinRdsArm() {
  std::unique_lock lock(m_lock);
  StopScan(lock);
}

// The scan is stopped before anything is cleared, so its loop never reports a half-reset arm.
// m_openDialogs is left alone, because each waiting Dialog call takes itself off that count.
void WinRdsArm::Reset() {
  std::unique_lock lock(m_lock);
  StopScan(lock);
  m_calls.clear();
  m_failures.clear();
  m_faults.clear();
  m_dialogResults.clear();
  m_dialogParents.clear();
  m_holdDialogs = false;
  // Wakes the dialogs that were held open, which now see m_holdDialogs false and return.
  m_changed.notify_all();
  m_lastError.clear();
  m_scripted.clear();
  const std::uint32_t version[3] = {7, 2, 0}, rxxc[3] = {3, 1, 4}, xdat[3] = {2, 7, 1};
  std::copy(version, version + 3, m_version);
  std::copy(rxxc, rxxc + 3, m_rxxc);
  std::copy(xdat, xdat + 3, m_xdat);
  // The text fills all 8 bytes and leaves no terminator, so m_buildText is handled by size and not
  // as a C string.
  std::memcpy(m_buildText, "Build42X", 8);
  m_beta = false;
  m_serial = "5100scn0042";
  const std::uint8_t runCode[4] = {12, 10, 11, 13};
  std::copy(runCode, runCode + 4, m_runCode);
  m_usbFirmware = 4;
  m_probes.clear();
  m_probes[0] = {NamedProbe("None", 0, 0.0), {}};
  m_probes[1] = {NamedProbe("Ball 6mm", 1, 6.0), {}};
  // Probe 1 is mounted while the selected number is 0: GetProbeNumber answers 0 until
  // autodetection is switched on, then 1.
  m_mounted = 1;
  m_probeNumber = 0;
  m_autodetect = false;
  m_connected = false;
  m_singleUsbCall.reset();
  m_language.clear();
  // Remains -1 until a SetCommunicationTimeout call succeeds, which lets a test tell that none
  // did.
  m_communicationTimeout = -1;
  Sample held;
  const double position[12] = {100, 200, 300, 1, 0, 0, 0, -1, 0, 0, 0, -1};
  std::copy(position, position + 12, held.position);
  // One source of motion is set at a time: m_held, m_scene or m_tactile. SampleAt relies on it, so
  // whatever sets one clears the other two.
  m_held = held;
  m_scene.reset();
  m_tactile.reset();
  std::fill(m_manual, m_manual + 3, false);
  m_manualPresses.clear();
  m_timestampOrigin = 0;
  m_triggers = 0;
  m_pulses.clear();
  m_scanPulses.clear();
  m_counterSkip = 0;
  m_counterOffset = 0;
  m_triggeredStatus = 0;
  m_scanError = false;
  m_untriggeredPeriod = 0.001;
  m_start = Clock::now();
}

void WinRdsArm::SetVersion(std::uint32_t major, std::uint32_t minor, std::uint32_t build) {
  std::lock_guard lock(m_lock);
  m_version[0] = major;
  m_version[1] = minor;
  m_version[2] = build;
}

void WinRdsArm::SetVersionEx(const std::uint32_t rxxc[3], const std::uint32_t xdat[3],
                             const char* buildText, bool beta) {
  std::lock_guard lock(m_lock);
  std::copy(rxxc, rxxc + 3, m_rxxc);
  std::copy(xdat, xdat + 3, m_xdat);
  // Clearing first pads a short text with zeros: "Build7" leaves two zero bytes. A text longer
  // than 8 characters is cut.
  std::memset(m_buildText, 0, sizeof m_buildText);
  std::memcpy(m_buildText, buildText, std::min(std::strlen(buildText), sizeof m_buildText));
  m_beta = beta;
}

void WinRdsArm::SetSerialNumber(const std::string& serial) {
  std::lock_guard lock(m_lock);
  m_serial = serial;
}

void WinRdsArm::SetArmDetails(const std::uint8_t runCode[4], std::uint8_t usbFirmware) {
  std::lock_guard lock(m_lock);
  std::copy(runCode, runCode + 4, m_runCode);
  m_usbFirmware = usbFirmware;
}

void WinRdsArm::SetProbe(int number, const ProbeRecord& record, const scene::Rigid& offset) {
  std::lock_guard lock(m_lock);
  m_probes[number] = {record, offset};
}

void WinRdsArm::SetMountedProbe(int number) {
  std::lock_guard lock(m_lock);
  m_mounted = number;
}

void WinRdsArm::Fail(const std::string& function, int times, const std::string& message) {
  std::lock_guard lock(m_lock);
  if (times == 0) {
    m_failures.erase(function);
  } else {
    // Replaces any earlier count and message for the function. A negative count is never
    // decremented by Failing, so it lasts until it is replaced, removed or reset.
    m_failures[function] = {times, message};
  }
}

void WinRdsArm::QueueRecording(std::int32_t result, std::uint32_t lastError, bool atOrigin) {
  std::lock_guard lock(m_lock);
  // Entries are used in the order queued, one per WaitAndRecord call, ahead of any wait for a
  // press or trigger.
  m_scripted.push_back({result, lastError, atOrigin});
}

void WinRdsArm::SetDialogResult(const std::string& function, int result) {
  std::lock_guard lock(m_lock);
  m_dialogResults[function] = result;
}

void WinRdsArm::HoldDialogs(bool hold) {
  std::lock_guard lock(m_lock);
  m_holdDialogs = hold;
  m_changed.notify_all();
}

void WinRdsArm::SkipCounter(int skip) {
  std::lock_guard lock(m_lock);
  // Skips add up until the next trigger: 2 and then 3 make its counter jump by 5.
  m_counterSkip += skip;
}

void WinRdsArm::SetTriggeredStatus(std::int32_t status) {
  std::lock_guard lock(m_lock);
  m_triggeredStatus = status;
}

void WinRdsArm::ScanError() {
  std::lock_guard lock(m_lock);
  // Taken by the next record the scan delivers, triggered or not, and cleared with it.
  m_scanError = true;
}

void WinRdsArm::SetUntriggeredRate(double hertz) {
  std::lock_guard lock(m_lock);
  // 1000 Hz gives 0.001 s; zero or a negative rate gives one record a second. A running scan uses
  // the new period once its current deadline has passed.
  m_untriggeredPeriod = hertz > 0 ? 1.0 / hertz : 1.0;
}

void WinRdsArm::SetTimestampOrigin(std::uint32_t ticks) {
  std::lock_guard lock(m_lock);
  m_timestampOrigin = ticks;
}

// The clock is not restarted, so Now() and the time stamps run on. Only the position and angles of
// the held sample matter: SampleAt works out its time, buttons and time stamp afresh.
void WinRdsArm::HoldPosition(const double position[12], const double angles[7]) {
  std::lock_guard lock(m_lock);
  Sample held;
  std::copy(position, position + 12, held.position);
  std::copy(angles, angles + 7, held.angles);
  m_held = held;
  m_scene.reset();
  m_tactile.reset();
}

void WinRdsArm::PlayScene(const scene::Scene& played) {
  std::lock_guard lock(m_lock);
  m_held.reset();
  m_tactile.reset();
  m_scene = std::make_shared<const scene::Scene>(played);
  // Restarts the motion's clock, so that time 0 is the start of the scene's path.
  m_start = Clock::now();
}

void WinRdsArm::PlayTactile(const scene::TactilePath& path, int button) {
  std::lock_guard lock(m_lock);
  m_held.reset();
  m_scene.reset();
  m_tactile = std::make_shared<const scene::TactilePath>(path);
  // Kept as 1 to 3; Pressed and PressBetween subtract 1 to get the index into the buttons.
  m_tactileButton = std::clamp(button, 1, 3);
  // The record wants a diameter: a path radius of 3 gives 6.
  ProbeRecord ball = NamedProbe("Tactile ball", 1, 2 * path.radius());
  m_probes[1] = {ball, path.probe()};
  // Mounting alone does not select the probe. Its offset enters the positions only when
  // CurrentProbe() is 1, by autodetection or by SetProbeNumber(1).
  m_mounted = 1;
  m_start = Clock::now();
}

// Takes no lock itself, because the methods here that call it already hold m_lock, which a thread
// cannot lock twice.
double WinRdsArm::Now() const {
  return std::chrono::duration<double>(Clock::now() - m_start).count();
}

void WinRdsArm::SetButton(int button, bool pressed) {
  std::lock_guard lock(m_lock);
  if (button < 1 || button > 3) return;
  bool& held = m_manual[button - 1];
  // Only the change from released to pressed counts as a press; repeating pressed = true adds
  // nothing, and a release just clears the state.
  if (pressed && !held) {
    m_manualPresses.push_back({Now(), button - 1});
    // Keeps the latest 64 presses, so the list stays bounded when nobody collects them.
    if (m_manualPresses.size() > 64) m_manualPresses.erase(m_manualPresses.begin());
  }
  held = pressed;
  m_changed.notify_all();
}

double WinRdsArm::Trigger(std::uint32_t number) {
  std::lock_guard lock(m_lock);
  return PulseAt(number, Now());
}

double WinRdsArm::TriggerAt(std::uint32_t number, double t) {
  std::lock_guard lock(m_lock);
  return PulseAt(number, t);
}

// The sample is computed here, at time t, so a recording or scan that collects the pulse later
// still reports the position of the trigger itself.
double WinRdsArm::PulseAt(std::uint32_t number, double t) {
  // A pending skip becomes a lasting shift. With a skip of 2, trigger 5 gets counter 7 and trigger
  // 6 then gets 8.
  m_counterOffset += m_counterSkip;
  m_counterSkip = 0;
  const Pulse pulse{number, ++m_triggers, static_cast<std::int32_t>(number) + m_counterOffset,
                    SampleAt(t)};
  m_pulses.push_back(pulse);
  if (m_pulses.size() > 64) m_pulses.pop_front();
  // Queued only while a scan runs, so a scan does not report triggers from before its start.
  if (m_scanMode != 0) m_scanPulses.push_back(pulse);
  m_changed.notify_all();
  return t;
}

int WinRdsArm::Calls(const std::string& function) const {
  std::lock_guard lock(m_lock);
  const auto it = m_calls.find(function);
  return it == m_calls.end() ? 0 : it->second;
}

std::uintptr_t WinRdsArm::DialogParent(const std::string& function) const {
  std::lock_guard lock(m_lock);
  const auto it = m_dialogParents.find(function);
  return it == m_dialogParents.end() ? 0 : it->second;
}

int WinRdsArm::OpenDialogs() const {
  std::lock_guard lock(m_lock);
  return m_openDialogs;
}

bool WinRdsArm::Connected() const {
  std::lock_guard lock(m_lock);
  return m_connected;
}

std::optional<std::uint32_t> WinRdsArm::SingleUsbCall() const {
  std::lock_guard lock(m_lock);
  return m_singleUsbCall;
}

std::string WinRdsArm::Language() const {
  std::lock_guard lock(m_lock);
  return m_language;
}

int WinRdsArm::ProbeNumber() const {
  std::lock_guard lock(m_lock);
  return m_probeNumber;
}

bool WinRdsArm::Autodetect() const {
  std::lock_guard lock(m_lock);
  return m_autodetect;
}

double WinRdsArm::CommunicationTimeout() const {
  std::lock_guard lock(m_lock);
  return m_communicationTimeout;
}

int WinRdsArm::ScanMode() const {
  std::lock_guard lock(m_lock);
  return m_scanMode;
}

// Needs m_lock held, as does Failing, which calls it.
void WinRdsArm::Count(const std::string& function) { ++m_calls[function]; }

void WinRdsArm::Fault(const std::string& function) {
  std::lock_guard lock(m_lock);
  m_faults.insert(function);
}

bool WinRdsArm::TakeFault(const std::string& function) {
  std::lock_guard lock(m_lock);
  // erase returns how many entries it removed, so each fault is answered once. Since m_faults is a
  // set, two Fault calls before a take count as one.
  return m_faults.erase(function) != 0;
}

// A call is counted whether or not it is made to fail. Functions that use Count alone are not
// affected by Fail.
bool WinRdsArm::Failing(const std::string& function) {
  Count(function);
  auto it = m_failures.find(function);
  if (it == m_failures.end()) return false;
  // Copied before the entry may be erased below, which would destroy the message.
  m_lastError = it->second.second;
  // A count of 2 goes to 1 and then 0, failing two calls, and the entry is dropped; -1 skips the
  // decrement and keeps failing.
  if (it->second.first > 0 && --it->second.first == 0) m_failures.erase(it);
  return true;
}

int WinRdsArm::CurrentProbe() const { return m_autodetect ? m_mounted : m_probeNumber; }

bool WinRdsArm::Pressed(int button, double time) const {
  // Only the present state of a manual button is kept, so it answers for whatever time is asked;
  // the tactile path below answers for the time given.
  if (m_manual[button]) return true;
  return m_tactile && button == m_tactileButton - 1 && m_tactile->Pressed(time);
}

WinRdsArm::Sample WinRdsArm::SampleAt(double time) const {
  Sample sample;
  if (m_held) {
    // A held position is reported as it was given, with no probe offset applied.
    sample = *m_held;
  } else {
    const scene::Rigid mount = m_tactile ? m_tactile->Mount(time) : m_scene->Mount(time);
    const arvosim::JointAngles angles =
        m_tactile ? m_tactile->At(time) : m_scene->path()->At(time);
    const auto probe = m_probes.find(CurrentProbe());
    // The mount's pose times the offset gives the probe's pose. A selected number with no known
    // probe falls back to the bare mount.
    ToPosition(probe == m_probes.end() ? mount : mount * probe->second.offset, sample.position);
    std::copy(angles.begin(), angles.end(), sample.angles);
  }
  sample.time = time;
  for (int b = 0; b < 3; ++b) sample.buttons[b] = Pressed(b, time) ? 1 : 0;
  const auto ticks = static_cast<std::uint64_t>(std::floor(time * 1e6 / kTickMicroseconds));
  // The sum is made in 64 bits and masked before it is narrowed, so the stamp wraps as a counter
  // does.
  sample.timestamp = static_cast<std::uint32_t>((m_timestampOrigin + ticks) & kTimestampMask);
  return sample;
}

// The interval is open at the start and closed at the end: between 2.0 and 2.5, presses at 2.0,
// 2.3 and 2.4 give 2.3.
std::optional<WinRdsArm::Press> WinRdsArm::PressBetween(double after, double until) const {
  std::optional<Press> first;
  const auto consider = [&](double time, int button) {
    // The strict comparison keeps the first one considered when times are equal, so a manual press
    // wins over a touch.
    if (time > after && time <= until && (!first || time < first->time)) {
      first = Press{time, button};
    }
  };
  for (const Press& press : m_manualPresses) consider(press.time, press.button);
  if (m_tactile) {
    for (const scene::Touch& touch : m_tactile->touches()) {
      consider(touch.press, m_tactileButton - 1);
    }
  }
  return first;
}

int WinRdsArm::GetVersion(VersionRecord* record) {
  std::lock_guard lock(m_lock);
  Count("RDS_GetVersion");
  record->major = m_version[0];
  record->minor = m_version[1];
  record->build = m_version[2];
  return 1;
}

int WinRdsArm::GetVersionEx(VersionExRecord* record) {
  std::lock_guard lock(m_lock);
  if (Failing("RDS_GetVersionEx")) return 0;
  record->major = m_version[0];
  record->minor = m_version[1];
  record->build = m_version[2];
  std::copy(m_rxxc, m_rxxc + 3, record->rxxc);
  std::copy(m_xdat, m_xdat + 3, record->xdat);
  std::memcpy(record->buildText, m_buildText, sizeof record->buildText);
  record->beta = m_beta ? 1 : 0;
  return 1;
}

int WinRdsArm::IsConnectionEstablished() {
  std::lock_guard lock(m_lock);
  Count("RDS_IsConnectionEstablished");
  return m_connected ? 1 : 0;
}

void WinRdsArm::Disconnect() {
  std::unique_lock lock(m_lock);
  Count("RDS_Disconnect");
  // Waits for the scan to end and gives up m_lock meanwhile; the arm still counts as connected
  // until that is done.
  StopScan(lock);
  m_connected = false;
}

int WinRdsArm::InitializeAndConnect(int mode) {
  std::lock_guard lock(m_lock);
  if (Failing("RDS_InitializeAndConnect")) return 0;
  // Read afresh at each connection, so the values the driver wrote just before are the ones used.
  // They are kept for the getters even when the connection is then refused.
  const UserSettings settings = ReadUserSettings();
  m_singleUsbCall = settings.singleUsbCall;
  m_language = settings.language;
  // An empty optional compares unequal to 0, so a missing value is refused just like 1; only a
  // stored 0 together with mode 1 connects.
  if (mode != 1 || m_singleUsbCall != 0u) {
    m_lastError = "The arm's USB link is not set up for single calls.";
    return 0;
  }
  m_connected = true;
  return 1;
}

int WinRdsArm::ResetArm(int a, int b, int c) {
  std::lock_guard lock(m_lock);
  if (Failing("RDS_ResetArm")) return 0;
  // Only 0, 0, 0 on a connected arm is accepted. Success changes nothing in the arm's state.
  if (!m_connected || a != 0 || b != 0 || c != 0) {
    m_lastError = "The arm cannot be reset.";
    return 0;
  }
  return 1;
}

int WinRdsArm::SetCommunicationTimeout(double value) {
  std::lock_guard lock(m_lock);
  if (Failing("RDS_SetCommunicationTimeout")) return 0;
  m_communicationTimeout = value;
  return 1;
}

void WinRdsArm::GetErrorMessage(char* buffer, int size) {
  std::lock_guard lock(m_lock);
  Count("RDS_GetErrorMessage");
  if (!buffer || size <= 0) return;
  // Leaves room for the terminator: a size of 8 takes at most 7 characters. Reading does not clear
  // the text, and a later success does not either.
  const std::size_t n = std::min(m_lastError.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, m_lastError.data(), n);
  buffer[n] = '\0';
}

int WinRdsArm::GetArmSerialNumber(char* buffer, int size) {
  std::lock_guard lock(m_lock);
  if (Failing("RDS_GetArmSerialNumber")) return 0;
  if (!m_connected || !buffer || size <= 0) {
    m_lastError = "No arm is connected.";
    return 0;
  }
  // The default serial has 11 characters and needs a buffer of 12; one of 8 receives "5100scn" and
  // the call still succeeds.
  const std::size_t n = std::min(m_serial.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, m_serial.data(), n);
  buffer[n] = '\0';
  return 1;
}

int WinRdsArm::GetArmDetails(ArmDetailsRecord* record) {
  std::lock_guard lock(m_lock);
  if (Failing("RDS_GetArmDetails")) return 0;
  record->axes = 7;
  std::copy(m_runCode, m_runCode + 4, record->runCode);
  record->usbFirmware = m_usbFirmware;
  return 1;
}

int WinRdsArm::GetProbeData(ProbeRecord* record) {
  std::lock_guard lock(m_lock);
  if (Failing("RDS_GetProbeData")) return 0;
  const auto probe = m_probes.find(CurrentProbe());
  if (probe == m_probes.end()) {
    m_lastError = "The probe is not known.";
    return 0;
  }
  *record = probe->second.record;
  return 1;
}

int WinRdsArm::ValidateCurrentProbe() {
  std::lock_guard lock(m_lock);
  if (Failing("RDS_ValidateCurrentProbe")) return 0;
  if (!m_probes.count(CurrentProbe())) {
    m_lastError = "The probe is not known.";
    return 0;
  }
  return 1;
}

int WinRdsArm::GetProbeNumber() {
  std::lock_guard lock(m_lock);
  Count("RDS_GetProbeNumber");
  return CurrentProbe();
}

void WinRdsArm::SetProbeNumber(int number) {
  std::lock_guard lock(m_lock);
  Count("RDS_SetProbeNumber");
  // Any number is accepted here; an unknown one shows up when ValidateCurrentProbe or GetProbeData
  // looks it up.
  m_probeNumber = number;
}

void WinRdsArm::SetProbeAutoDetect(int on) {
  std::lock_guard lock(m_lock);
  Count("RDS_SetProbeAutoDetect");
  m_autodetect = on != 0;
}

int WinRdsArm::Dialog(const std::string& function, void* parent) {
  std::unique_lock lock(m_lock);
  // Stored before the wait, so a test can read it while the dialog is still open. It is kept as a
  // number and never dereferenced.
  m_dialogParents[function] = reinterpret_cast<std::uintptr_t>(parent);
  ++m_openDialogs;
  // The wait gives up m_lock, so the rest of the arm keeps answering while a dialog is open.
  m_changed.wait(lock, [this] { return !m_holdDialogs; });
  --m_openDialogs;
  // Looked up only after the release, so a failure or result set while the dialog is open still
  // applies. The call is counted at this point too, not when the dialog opens.
  if (Failing(function)) return 0;
  const auto result = m_dialogResults.find(function);
  return result == m_dialogResults.end() ? 1 : result->second;
}

void WinRdsArm::Unused(const std::string& function) {
  std::lock_guard lock(m_lock);
  Count(function);
}

std::int32_t WinRdsArm::WaitAndRecord(RecordRequest* request) {
  std::unique_lock lock(m_lock);
  Count("RDS_WaitAndRecordOnProbeFunctionEx");
  const auto fill = [request](const Sample& sample) {
    std::copy(sample.position, sample.position + 12, request->position);
    std::copy(sample.angles, sample.angles + 7, request->angles);
    std::copy(sample.buttons, sample.buttons + 3, request->buttons);
    request->timestamp = sample.timestamp;
  };
  // A scripted answer ignores the request's flags and never runs its callback.
  if (!m_scripted.empty()) {
    const Scripted scripted = m_scripted.front();
    m_scripted.pop_front();
    Sample sample = SampleAt(Now());
    // Only the three coordinates become 0; the axes and angles stay those of the present sample.
    if (scripted.atOrigin) std::fill(sample.position, sample.position + 3, 0.0);
    fill(sample);
    lock.unlock();
    // Set last, after the lock is released, so that nothing the arm does can overwrite it before
    // the caller reads it.
    SetLastError(scripted.lastError);
    return scripted.result;
  }
  const bool tactile = request->flags & kTactileTrigger;
  const bool scanning = request->flags & kScanningTrigger;
  // With no trigger asked for, the present sample is the answer, without waiting.
  if (!tactile && !scanning) {
    fill(SampleAt(Now()));
    return 0;
  }
  const RecordCallback callback = request->callback;
  const double start = Now();
  // Together with start, marks what came before this call: earlier presses and triggers do not
  // satisfy it.
  const std::uint64_t triggers = m_triggers;
  // The first pass calls back with flags 1 and no position; later passes carry the live position.
  // The loop ends only by a return.
  for (bool ready = false;; ready = true) {
    if (tactile) {
      if (const auto press = PressBetween(start, Now())) {
        fill(SampleAt(press->time));
        return 0;
      }
    } else if (m_triggers > triggers) {
      // Pulses are stored in rising sequence, so this finds the oldest new one still kept: with 4
      // triggers at the start and pulses 3 to 6 stored, it takes 5.
      const auto pulse = std::find_if(m_pulses.begin(), m_pulses.end(),
                                      [&](const Pulse& p) { return p.sequence > triggers; });
      if (pulse != m_pulses.end()) {
        fill(pulse->sample);
        return 0;
      }
    }
    CallbackRecord record{};
    if (!ready) {
      record.flags = 1;
    } else {
      const Sample now = SampleAt(Now());
      std::copy(now.position, now.position + 12, record.position);
      std::copy(now.angles, now.angles + 7, record.angles);
      std::copy(now.buttons, now.buttons + 3, record.buttons);
    }
    lock.unlock();
    // A missing callback counts as consent to go on; a callback that returns 0 aborts, and the
    // request is then left unfilled.
    const std::uint16_t go = callback ? CallBack(callback, &record) : 1;
    lock.lock();
    if (go == 0) return kAborted;
    // A press or trigger may end the wait early. The timeout is needed all the same: the path's
    // touches come with time and notify nobody, and a notification sent while the callback ran is
    // not seen here.
    m_changed.wait_for(lock, std::chrono::milliseconds(kCallbackPeriodMs));
  }
}

int WinRdsArm::Scan(int mode, ScanCallback callback, void* user) {
  std::unique_lock lock(m_lock);
  if (Failing("RDS_Scan")) return 0;
  if (mode == kScanStop) {
    StopScan(lock);
    return 1;
  }
  if ((mode != kScanStartActiveHigh && mode != kScanStartActiveLow) || !callback) {
    m_lastError = "The scan mode is not known.";
    return 0;
  }
  // Starting again replaces the running scan. The old thread must be gone from m_scanThread first,
  // as assigning over a joinable std::thread terminates the process.
  StopScan(lock);
  m_scanMode = mode;
  // StopScan has just set this flag, and the new loop would end at once if it stayed set.
  m_scanStop = false;
  m_scanPulses.clear();
  // The counter's gaps start over with each scan, but a skip still pending in m_counterSkip is
  // kept for the next trigger.
  m_counterOffset = 0;
  // The new thread first waits for m_lock, which this call holds until it returns.
  m_scanThread = std::thread(&WinRdsArm::ScanLoop, this, callback, user);
  return 1;
}

// Enter with lock held; it is held again on return, but released in between, so callers must not
// rely on state they read before the call.
void WinRdsArm::StopScan(std::unique_lock<std::mutex>& lock) {
  m_scanStop = true;
  m_changed.notify_all();
  // Moving the thread out under the lock leaves m_scanThread empty, so two stops at once cannot
  // both join it.
  std::thread thread = std::move(m_scanThread);
  if (thread.joinable() && thread.get_id() == std::this_thread::get_id()) {
    thread.detach();  // a stop from the scan callback: the loop ends once the callback returns
  }
  // The loop needs m_lock to see the stop and finish; joining with it held would deadlock.
  lock.unlock();
  if (thread.joinable()) thread.join();
  lock.lock();
  m_scanMode = 0;
}

void WinRdsArm::ScanLoop(ScanCallback callback, void* user) {
  std::unique_lock lock(m_lock);
  // Already due, so the first untriggered record goes out at once.
  auto untriggered = Clock::now();
  const auto call = [&](const Sample& sample, std::int32_t kind, std::int32_t counter,
                        std::int32_t status) {
    ScanRecord record{};
    record.kind = kind;
    record.user = user;
    std::copy(sample.buttons, sample.buttons + 3, record.buttons);
    std::copy(sample.position, sample.position + 12, record.position);
    record.timestamp = sample.timestamp;
    record.counter = counter;
    std::copy(sample.angles, sample.angles + 7, record.angles);
    // A pending scan error replaces the status with 1 for this record alone.
    record.status = m_scanError ? 1 : status;
    m_scanError = false;
    lock.unlock();
    // Only a return of exactly 1 ends the scan. The lock is open here, so the callback may call
    // the arm, and state may have changed by the time it is taken again.
    const bool stop = CallBack(callback, &record) == 1;
    lock.lock();
    return !stop;
  };
  bool going = true;
  while (going && !m_scanStop) {
    // Waiting triggers are all delivered before an untriggered record is considered.
    while (going && !m_scanStop && !m_scanPulses.empty()) {
      // Copied out and removed before the call, which releases the lock and lets new pulses join
      // the queue.
      const Pulse pulse = m_scanPulses.front();
      m_scanPulses.pop_front();
      going = call(pulse.sample, 1, pulse.counter, m_triggeredStatus);
    }
    if (!going || m_scanStop) break;
    const auto now = Clock::now();
    if (now >= untriggered) {
      going = call(SampleAt(Now()), 0, 0, 0);
      const auto period = std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(m_untriggeredPeriod));
      // Missed records are dropped, not made up in a burst. With a 1 ms period, one due at 10 ms
      // and noticed at 10.4 puts the next at 11; noticed at 15, it puts the next at 15.
      untriggered = std::max(untriggered + period, now);
    }
    // A trigger or a stop wakes the loop before the deadline; a wake for another reason finds
    // nothing due and waits again.
    m_changed.wait_until(lock, untriggered);
  }
}

}  // namespace winrds
