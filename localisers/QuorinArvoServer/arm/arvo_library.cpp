// The arm library's functions other than the connection.
#include <chrono>
#include <cmath>
#include <cstring>

#include "localisers/QuorinArvoServer/arm/arvo_librarystate.h"
#include "localisers/QuorinArvoServer/arm/arvo_log.h"

namespace arvo {

// Built on the first call and shared by every function here: configuration, parameters, mode, last
// angles and last stream frame all live in it.
cArvo_Library& cArvo_Library::Instance() {
  static cArvo_Library library;
  return library;
}

// Creates the arm object on first use and renews its time-out at each call, so a newly read link
// configuration takes effect with the next command.
cArvo_Arm& cArvo_Library::Arm() {
  if (!arm) arm = std::make_unique<cArvo_Arm>();
  arm->SetDefaultTimeout(static_cast<DWORD>(link.defaultTimeout));
  return *arm;
}

// Sends one command and waits for its reply. The first payload byte is the command letter and the
// rest are its arguments, so length must be at least 1 or length - 1 wraps round. Returns 0 on
// success, 1 when the command cannot be built, otherwise the status of the exchange.
int cArvo_Library::Exchange(const TCHAR* traceName, const BYTE* payload, DWORD length,
                            cArvo_ReplyPacket& reply) {
  cArvo_Log& log = cArvo_Log::Instance();
  cArvo_CmdPacket command = Arm().Command(payload[0]);
  log.Dump(LOG_CMD, payload, length, 16, _T("Trasmetti_Ricevi(%s, cmd='%c' + %u bytes)"), traceName,
           static_cast<TCHAR>(payload[0]), length - 1);
  if (!command.AddBytes(payload + 1, length - 1) || !command.Finish()) {
    log.Write(LOG_ERR, _T("in Trasmetti_Ricevi(), cmd.AddBytes( 0x%p, %u ) failed"), payload, length);
    return 1;
  }
  cArvo_Result result = Arm().SyncSendCommand(command, reply, 0);
  if (result.IsError()) return result.Status();
  log.Dump(LOG_CMD, reply.data, reply.len, 16, _T("Trasmetti_Ricevi( reply %u bytes )"), reply.len);
  return 0;
}

namespace {

cArvo_Library& ArvoLib() { return cArvo_Library::Instance(); }

// A reply must hold the bytes its decoding reads.
int Need(const cArvo_ReplyPacket& reply, DWORD bytes) {
  // Returns 0 when the reply is long enough, so callers can pass a nonzero result straight on as
  // their status.
  if (reply.len >= bytes) return 0;
  cArvo_Log::Instance().Write(LOG_ERR, _T("reply '%c' of %u bytes, %u needed"),
                              reply.len ? reply.data[0] : '?', reply.len, bytes);
  return 1;
}

int Axes() { return ArvoLib().config.axes; }

// The zero offset of axis a (1-based): block n - a's value 6.
double ZeroOffset(int axis) {
  // Blocks run from the last axis to the first: with six axes, axis 4 has block 2. An axis the arm
  // lacks falls outside the range and gets 0.
  int block = Axes() - axis;
  return block >= 0 && block < kMaxAxes ? ArvoLib().parameters.blocks[block][6] : 0.0;
}

// Stores counts and plain angles without the zero offset. Code that needs true joint angles adds
// ZeroOffset, while the kinematics adds the same value from its block.
void ToAngles(const std::int32_t counts[kMaxAxes]) {
  cArvo_Library& lib = ArvoLib();
  for (int a = 0; a < kMaxAxes; ++a) {
    lib.counts[a] = counts[a];
    lib.angles[a] = counts[a] * lib.config.encoders.resolution[a];
  }
}

// 'N' into the library's temperatures.
int ReadTemperatures() {
  cArvo_ReplyPacket reply;
  if (int s = ArvoLib().Exchange(_T("LeggiTemperature"), 'N', reply)) return s;
  if (int s = Need(reply, 4)) return s;
  DecodeTemperatures(ReadInt16(reply.data), ReadInt16(reply.data + 2), &ArvoLib().t1, &ArvoLib().t2);
  return 0;
}

// Counts from a 'D' reply (from offset on), with the reported probe after the words.
int DecodeCounts(const cArvo_ReplyPacket& reply, DWORD offset) {
  // With nine words and offset 1, the reply needs 37 bytes, and the probe fields sit at bytes 37
  // to 39.
  cArvo_Library& lib = ArvoLib();
  DWORD words = lib.config.encoders.doubleEncoder ? static_cast<DWORD>(lib.config.words) : 6;
  if (int s = Need(reply, offset + 4 * words)) return s;
  std::int32_t counts[kMaxAxes];
  DecodeEncoders(lib.config.encoders, reply.data + offset, words, counts);
  ToAngles(counts);
  DWORD probe = offset + 4 * words;
  // The probe fields are optional; a shorter reply leaves the previously reported probe in place.
  if (reply.len >= probe + 3) {
    lib.reportedProbeSerial = ReadUInt16(reply.data + probe);
    lib.reportedProbeType = reply.data[probe + 2];
  }
  return 0;
}

int ReadCounts() {
  cArvo_ReplyPacket reply;
  if (int s = ArvoLib().Exchange(_T("LeggiEncoder"), 'D', reply)) return s;
  return DecodeCounts(reply, 0);
}

// Tests the last stored angle plus zero offset against the zones of one axis. Limits are
// exclusive, so an angle exactly on one is outside. For a zone from 350 to 10, the angle 355
// passes as below 370 and the angle 5 as above -10.
bool InZone(int axis) {
  double angle = ArvoLib().angles[axis - 1] + ZeroOffset(axis);
  // One turn is added at most, so angles below -360 stay negative.
  if (angle < 0) angle += 360;
  for (const cArvo_Zone& zone : ArvoLib().parameters.zones[axis - 1]) {
    if (angle > zone.lower && angle < zone.upper) return true;
    // A zone whose lower limit lies above its upper one runs across 0 degrees: from lower to
    // upper + 360, or, for the angles below upper, from lower - 360 to upper.
    if (zone.lower > zone.upper &&
        ((angle > zone.lower && angle < zone.upper + 360) ||
         (angle > zone.lower - 360 && angle < zone.upper))) {
      return true;
    }
  }
  return false;
}

bool TooManyTurns(int axis) {
  // The two parts are truncated to whole degrees separately before they are added. The limit is
  // then reached at 19 full turns: a sum of 6839 passes, 6840 does not.
  long long whole = static_cast<long long>(ArvoLib().angles[axis - 1]) +
                    static_cast<long long>(ZeroOffset(axis));
  return std::llabs(whole / 360) > 18;
}

// Zones are checked on all axes, turns on the odd ones alone. Uses the stored angles, so these
// must be up to date.
int PositionValid() {
  for (int a = 1; a <= Axes() && a <= kMaxAxes; ++a) {
    if (InZone(a)) return 0;
  }
  for (int a : {1, 3, 5, 7}) {
    if (a <= Axes() && TooManyTurns(a)) return 0;
  }
  return 1;
}

cArvo_KinematicModel Model(double t1, double t2) {
  cArvo_Library& lib = ArvoLib();
  cArvo_KinematicModel model;
  model.model7 = lib.config.model7;
  // Points into the library's parameters rather than copying them, so the model must not be kept
  // across a reload.
  model.blocks = lib.parameters.blocks;
  model.temperature1 = t1;
  model.temperature2 = t2;
  model.offset1 = lib.parameters.temperatureOffset1;
  model.offset2 = lib.parameters.temperatureOffset2;
  model.coeffDil = lib.link.coeffDil;
  return model;
}

void Copy(double out[3], const cArvo_Vector& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// The kinematic computation into the position record.
void Compute(bool frameMethod, double t1, double t2) {
  // Needs current angles in the library: each caller runs ToAngles, directly or through
  // DecodeCounts, beforehand.
  cArvo_Library& lib = ArvoLib();
  cArvo_KinematicModel model = Model(t1, t2);
  const cArvo_Probe& probe = lib.parameters.probes[lib.activeProbe - 1];
  cArvo_Vector offset{probe.x, probe.y, probe.z};
  cArvo_Pose pose;
  if (frameMethod) {
    // The first call supplies the origin, the second the tip. Both write the direction vectors, so
    // those stored come from the tip pass.
    FrameMethod(model, lib.angles, offset, false, &pose);
    FrameMethod(model, lib.angles, offset, true, &pose);
  } else {
    PointMethod(model, lib.angles, offset, &pose);
  }
  Copy(lib.position.origin, pose.origin);
  Copy(lib.position.u1, pose.u1);
  Copy(lib.position.u2, pose.u2);
  Copy(lib.position.u3, pose.u3);
  Copy(lib.position.tip, pose.tip);
  lib.position.positionValid = PositionValid();
  lib.position.reportedProbeSerial = lib.reportedProbeSerial;
  lib.position.reportedProbeType = lib.reportedProbeType;
}

// Unpacks one frame into the stream state. Slave frames begin with the encoder words, while frames
// of the other mode have four bytes in front, which hold the reference bytes. The highest offset
// read is the last byte of the length GetSSModeData accepts, so calling this with a shorter frame
// would read past it.
void DecodeStreamFrame(const BYTE* frame, size_t length) {
  cArvo_Library& lib = ArvoLib();
  StreamState& s = lib.stream;
  const cArvo_ArmConfig& c = lib.config;
  const size_t w4 = static_cast<size_t>(4 * c.words);
  const size_t x = static_cast<size_t>(c.extension);
  const bool slave = lib.mode == 1;
  const size_t words = slave ? 0 : 4;
  (void)length;  // the caller checked the length of its mode
  DecodeEncoders(c.encoders, frame + words, static_cast<size_t>(c.words), s.counts);
  // Cleared first because a frame may hold fewer words than the buffer, and Capture copies out all
  // 15.
  std::memset(s.rawWords, 0, sizeof(s.rawWords));
  std::memcpy(s.rawWords, frame + words, w4 < sizeof(s.rawWords) ? w4 : sizeof(s.rawWords));
  s.latchByte = static_cast<signed char>(slave ? frame[w4 - 1] : frame[w4 + 4]);
  // The latch flags take one byte, and the four bytes of input bits follow directly in both
  // layouts.
  size_t flags = slave ? w4 : w4 + 5;
  DecodeLatchFlags(frame[flags], s.latchFlags);
  s.latchFlags[6] = s.latchFlags[7] = 0;
  std::memcpy(s.inputBits, frame + flags + 1, 4);
  std::int16_t t1, t2;
  if (slave) {
    s.counter = ReadUInt16(frame + w4 + 5);
    t1 = ReadInt16(frame + w4 + 9);
    t2 = ReadInt16(frame + w4 + 11);
    // The extension length shifts the probe fields but not those read before them.
    s.probeSerial = ReadUInt16(frame + x + w4 + 10);
    s.probeType = frame[x + w4 + 12];
  } else {
    s.reference[0] = frame[0];
    s.reference[1] = frame[1];
    t1 = ReadInt16(frame + w4 + 10);
    t2 = ReadInt16(frame + w4 + 12);
    s.counter = ReadUInt16(frame + w4 + 18);
    s.probeSerial = ReadUInt16(frame + x + w4 + 17);
    s.probeType = frame[x + w4 + 19];
  }
  // Two sets are kept: modelT1 and modelT2 have the range fallbacks and drive the kinematics,
  // while the record values are plain tenths plus the configured offsets.
  DecodeTemperatures(t1, t2, &s.modelT1, &s.modelT2);
  s.recordT1 = t1 / 10.0 + lib.parameters.temperatureOffset1;
  // A second reading of 0 is replaced by the first, with its offset already included. For t1 = 215
  // and offsets 0.5 and 0.25 the record gets 22.0 and 22.25.
  s.recordT2 = t2 == 0 ? s.recordT1 + lib.parameters.temperatureOffset2
                       : t2 / 10.0 + lib.parameters.temperatureOffset2;
}

// While streaming it computes from the last decoded frame without talking to the arm and returns
// 8. Otherwise it asks the arm and returns 6 for a latched position or 7 for the current one.
int Capture(stArvoPos* out, bool frameMethod) {
  cArvo_Library& lib = ArvoLib();
  if (lib.mode != 0) {
    StreamState& s = lib.stream;
    // The decoded frame holds counts; they become the library's angles here, not when the frame
    // arrives.
    ToAngles(s.counts);
    lib.reportedProbeSerial = s.probeSerial;
    lib.reportedProbeType = s.probeType;
    Compute(frameMethod, s.modelT1, s.modelT2);
    lib.position.frameCounter = s.counter;
    for (int i = 0; i < 15; ++i) {
      lib.position.rawWords[i] = static_cast<DWORD>(ReadInt32(s.rawWords + 4 * i));
    }
    lib.position.temperatures[0] = s.recordT1;
    lib.position.temperatures[1] = s.recordT2;
    *out = lib.position;
    return 8;
  }
  cArvo_ReplyPacket reply;
  if (int s = lib.Exchange(_T("GetPointCaptured"), 'B', reply)) return s;
  if (int s = Need(reply, 2)) return s;
  // A touch trigger probe and a button probe latch on different bits, so the active probe picks
  // the mask.
  DWORD mask = lib.activeTouchTrigger ? lib.config.renishaw.mask : lib.config.button1.mask;
  int status;
  if (reply.data[1] & mask) {
    // The latch index exists for a mask with exactly one of bits 0 to 6 set; any other mask gives
    // -1 and ends with 1.
    int index = LatchIndexForE(mask);
    if (index < 0) return 1;
    BYTE e[2] = {'E', static_cast<BYTE>(index)};
    if (int s = lib.Exchange(_T("LeggiPosLatch"), e, 2, reply)) return s;
    // The words start after one leading byte in the 'E' reply, unlike the 'D' reply. This branch
    // computes with the temperatures the library already holds.
    if (int s = DecodeCounts(reply, 1)) return s;
    status = 6;
  } else {
    if (int s = ReadTemperatures()) return s;
    if (int s = ReadCounts()) return s;
    status = 7;
  }
  Compute(frameMethod, lib.t1, lib.t2);
  *out = lib.position;
  return status;
}

}  // namespace

// Ignores an empty or too long path and keeps the folder set before. The stored folder ends in a
// separator because file names are appended to it directly.
void SetParameterFolder(const TCHAR* path) {
  MString folder(path);
  if (folder.GetLength() == 0 || folder.GetLength() > 259) return;
  TCHAR last = static_cast<const TCHAR*>(folder)[folder.GetLength() - 1];
  if (last != _T('\\') && last != _T('/')) {
    // Adding the separator to 259 characters would exceed the limit checked above.
    if (folder.GetLength() == 259) return;
    folder += _T("\\");
  }
  ArvoLib().folder = folder;
}

MString GetParameterFolder() { return ArvoLib().folder; }

int Disconnect() {
  ArvoLib().Arm().Disconnect();
  return 8;
}

bool IsConnected() { return ArvoLib().Arm().IsConnected(); }

// Asks for the serial number with 'M' and the firmware bytes with 'J'. The record is written after
// both have succeeded, so a failure leaves it untouched. The number of axes comes from the loaded
// configuration, not from the arm.
int Info(stArvoInfo* info) {
  cArvo_ReplyPacket reply;
  const BYTE m[4] = {'M', 0x00, 0x00, 0x06};
  if (int s = ArvoLib().Exchange(_T("Info1"), m, 4, reply)) return s;
  if (int s = Need(reply, 6)) return s;
  // Must be decoded now, since the second exchange reuses the same reply.
  int serial = DecodeSerial(reply.data);
  const BYTE j[3] = {'J', 0x00, 0x00};
  if (int s = ArvoLib().Exchange(_T("Info2"), j, 3, reply)) return s;
  if (int s = Need(reply, 3)) return s;
  info->one = 1.0;
  info->serial = serial;
  std::memcpy(info->firmware, reply.data, 3);
  info->axes = Axes();
  return 8;
}

int getArmType() { return ArvoLib().config.machine; }

// An index outside 1 to 5 changes nothing and still returns the radius of the active probe, so 0
// serves as a query.
double SelectProbe(int index) {
  cArvo_Library& lib = ArvoLib();
  if (index >= 1 && index <= 5) {
    lib.activeProbe = index;
    lib.activeTouchTrigger = lib.parameters.probes[index - 1].touchTrigger;
  }
  return lib.parameters.probes[lib.activeProbe - 1].radius;
}

int SetCurrentProbeData(double x, double y, double z, double radius, char type, int touchTrigger,
                        int userValue) {
  cArvo_Library& lib = ArvoLib();
  cArvo_Probe& probe = lib.parameters.probes[lib.activeProbe - 1];
  // Replaces the active probe's entry in memory; nothing is written to the arm's files here.
  probe = cArvo_Probe{x, y, z, radius, touchTrigger != 0};
  lib.activeTouchTrigger = touchTrigger != 0;
  lib.probeType = type;
  lib.userValue = userValue;
  // The tip field shows the probe offset until the next Compute overwrites it.
  lib.position.tip[0] = x;
  lib.position.tip[1] = y;
  lib.position.tip[2] = z;
  return 8;
}

// The type character belongs to the library as a whole, while the other values come from the
// active probe's entry.
int GetProbeData(double* x, double* y, double* z, double* radius, char* type, int* touchTrigger) {
  cArvo_Library& lib = ArvoLib();
  const cArvo_Probe& probe = lib.parameters.probes[lib.activeProbe - 1];
  *x = probe.x;
  *y = probe.y;
  *z = probe.z;
  *radius = probe.radius;
  *type = lib.probeType;
  *touchTrigger = probe.touchTrigger ? 1 : 0;
  return 8;
}

void GetProbeTable(stArvoProbeEntry table[5]) {
  BuildProbeTable(&ArvoLib().parameters);
  for (int k = 0; k < 5; ++k) {
    const cArvo_Probe& p = ArvoLib().parameters.probes[k];
    table[k] = stArvoProbeEntry{p.touchTrigger ? 1 : 0, p.radius, p.x, p.y, p.z};
  }
}

char GetProbeTypeChar() { return ArvoLib().probeType; }
int GetProbeUserValue() { return ArvoLib().userValue; }

// In mode 0 the arm is asked; otherwise the answer comes from the last decoded frame and is as old
// as that frame.
int GetButtonsState(int buttons[4]) {
  cArvo_Library& lib = ArvoLib();
  const cArvo_ArmConfig& c = lib.config;
  auto state = [](const cArvo_Address& a, const BYTE* bits) {
    // 32 is the number of bits in the four input bytes; ButtonState reports 0 for an address
    // beyond them.
    return ButtonState(a.mask, a.polarity, bits, 32);
  };
  if (lib.mode == 0) {
    cArvo_ReplyPacket reply;
    if (int s = lib.Exchange(_T("GetButtonState1"), 'C', reply)) return s;
    if (int s = Need(reply, 4)) return s;
    BYTE bits[4];
    // Copied because the 'B' exchange below may overwrite the reply, and the other buttons are
    // still read from these bits.
    std::memcpy(bits, reply.data, 4);
    buttons[0] = state(c.button3, bits);
    if (!c.separateButton1) {
      if (int s = lib.Exchange(_T("GetButtonState2"), 'B', reply)) return s;
      if (int s = Need(reply, 1)) return s;
      // Bit 5 of the latch byte, the same one DecodeLatchFlags puts in flag 2, which the streaming
      // branch uses.
      buttons[0] = (reply.data[0] >> 5) & 1;
    }
    buttons[1] = state(c.button2, bits);
    buttons[2] = c.button4.Configured() ? state(c.button4, bits) : 0;
    buttons[3] = c.button5.Configured() ? state(c.button5, bits) : 0;
    return 8;
  }
  const StreamState& s = lib.stream;
  // Flag 4 holds bit 6 of the latch byte, matching a mask of 64; flag 2 holds bit 5.
  buttons[0] = c.button3.mask == 64 ? s.latchFlags[4] : s.latchFlags[2];
  if (c.separateButton1) buttons[0] = state(c.button3, s.inputBits);
  buttons[1] = state(c.button2, s.inputBits);
  buttons[2] = c.button4.Configured() ? state(c.button4, s.inputBits) : 0;
  buttons[3] = c.button5.Configured() ? state(c.button5, s.inputBits) : 0;
  return 8;
}

// Returns joint angles in radians, first cut to hundredths of a degree: 90.128 becomes 9012 and
// then about 1.5729. In mode 0 fresh values are read; otherwise the angles last stored are used.
int GetAngoliEncoder(double angles[kMaxAxes]) {
  if (ArvoLib().mode == 0) {
    if (int s = ReadTemperatures()) return s;
    if (int s = ReadCounts()) return s;
  }
  for (int a = 1; a <= Axes() && a <= kMaxAxes; ++a) {
    auto hundredths = static_cast<long long>((ArvoLib().angles[a - 1] + ZeroOffset(a)) * 100.0);
    angles[a - 1] = static_cast<double>(hundredths) / 5729.5779513082325;
  }
  return 8;
}

// Works on the angles last stored and sends nothing to the arm. Entries past the last axis stay 0.
int TestPosition(int flags[kMaxAxes]) {
  if (Axes() > kMaxAxes) return 1;
  for (int a = 0; a < kMaxAxes; ++a) flags[a] = 0;
  for (int a = 1; a <= Axes(); ++a) flags[a - 1] = InZone(a) ? 1 : 0;
  return 8;
}

// Reports odd axes that have turned too far; the even entries are 0.
int GetPulses(int flags[kMaxAxes]) {
  for (int a = 0; a < kMaxAxes; ++a) flags[a] = 0;
  for (int a : {1, 3, 5, 7}) {
    if (a <= Axes()) flags[a - 1] = TooManyTurns(a) ? 1 : 0;
  }
  return 8;
}

int GetPulsesEx(int* buffer, int count) {
  // Clears the buffer before the axis check, so it holds zeros even when 1 is returned.
  for (int i = 0; i < count; ++i) buffer[i] = 0;
  if (Axes() != 6 && Axes() != 7) return 1;
  for (int a : {1, 3, 5, 7}) {
    if (a > Axes() || a - 1 >= count) continue;
    auto turns = static_cast<long long>((ArvoLib().angles[a - 1] + ZeroOffset(a)) / 360.0);
    // The upper half holds the whole turns as a signed 16-bit number and the lower half the
    // constant 19: 725 degrees give 0x00020013, -725 degrees 0xFFFE0013.
    auto word = static_cast<std::uint32_t>(static_cast<std::uint16_t>(turns)) << 16 | 19u;
    buffer[a - 1] = static_cast<int>(word);
  }
  return 8;
}

// Waits for the next frame of the right length and decodes it into the stream state, returning 4.
// On time-out it returns 5 in slave mode and 2 otherwise. A negative time-out selects the
// configured default.
int GetSSModeData(int timeoutMs) {
  cArvo_Library& lib = ArvoLib();
  DWORD timeout = timeoutMs < 0 ? static_cast<DWORD>(lib.link.defaultTimeout)
                                : static_cast<DWORD>(timeoutMs);
  const cArvo_ArmConfig& c = lib.config;
  // With nine words and no extension this is 49 bytes in slave mode and 56 otherwise.
  size_t expected = static_cast<size_t>(c.extension + 4 * c.words) + (lib.mode == 1 ? 13 : 20);
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // Time is measured from entry, so dropped packets do not extend the wait. Once nothing is
    // left, packets already waiting are still fetched with a time-out of 0, which lets a caller
    // poll with 0.
    auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - start).count();
    DWORD left = spent >= timeout ? 0 : timeout - static_cast<DWORD>(spent);
    BYTE frame[256];
    size_t length = 0;
    if (!lib.Arm().GetNextPosDataPacket(frame, sizeof(frame), &length, left)) {
      if (left == 0 || spent >= timeout) return lib.mode == 1 ? 5 : 2;
      continue;
    }
    if (length == expected) {
      DecodeStreamFrame(frame, length);
      return 4;
    }
    // Packets of another length are dropped either way; those starting with the acknowledge byte
    // are not logged.
    if (length == 0 || frame[0] != kAck) {
      cArvo_Log::Instance().Dump(LOG_ERR | LOG_ENG | LOG_ERRPACKET, frame, length < 256 ? length : 256, 32,
                                 _T("Ricevi: packet dropped(expected %u, got %u byes)"),
                                 static_cast<unsigned>(expected), static_cast<unsigned>(length));
    }
  }
}

int GetPointCaptured(stArvoPos* position) { return Capture(position, false); }
// Differs from GetPointCaptured in the kinematic method alone, frame instead of point.
int GetPointCapturedLocation(stArvoPos* position) { return Capture(position, true); }

int GetLatchState(int flags[8], int* latchByte) {
  cArvo_Library& lib = ArvoLib();
  if (lib.mode == 0) {
    cArvo_ReplyPacket reply;
    if (int s = lib.Exchange(_T("GetLatchState"), 'B', reply)) return s;
    if (int s = Need(reply, 1)) return s;
    // DecodeLatchFlags fills six entries, so the last two need clearing here.
    for (int i = 0; i < 8; ++i) flags[i] = 0;
    DecodeLatchFlags(reply.data[0], flags);
    *latchByte = 0;
    return 8;
  }
  for (int i = 0; i < 8; ++i) flags[i] = lib.stream.latchFlags[i];
  *latchByte = lib.stream.latchByte;
  return 8;
}

// Yields one reference flag per axis: in mode 0 from an 'A' exchange, in modes 1 and 2 from the
// stored reference bytes. Any other mode returns 1.
int ResetAxis(int flags[kMaxAxes]) {
  cArvo_Library& lib = ArvoLib();
  if (lib.mode == 0) {
    cArvo_ReplyPacket reply;
    if (int s = lib.Exchange(_T("ResetAxis"), 'A', reply)) return s;
    if (int s = Need(reply, 2)) return s;
    DecodeReferenceBits(lib.config.encoders, reply.data[0], reply.data[1], flags);
    return 8;
  }
  if (lib.mode == 1 || lib.mode == 2) {
    DecodeReferenceBits(lib.config.encoders, lib.stream.reference[0] & 0x7F,
                        lib.stream.reference[1] & 0x7F, flags);
    return 8;
  }
  return 1;
}

// Maps the trigger source to an input mask and that to a latch index, returning 9 for an unknown
// source. LatchIndexForH has a result for every mask, so the cast to a byte loses nothing.
int StartSlaveMode(int triggerSource) {
  cArvo_Library& lib = ArvoLib();
  DWORD mask;
  switch (triggerSource) {
    case 0: mask = lib.activeTouchTrigger ? lib.config.renishaw.mask : lib.config.button1.mask; break;
    case 1: mask = lib.config.button3.mask; break;
    case 2: mask = lib.config.externalTrigger.mask; break;
    default: return 9;
  }
  cArvo_Result result =
      lib.Arm().Cmd_StartSlaveStreamMode(static_cast<BYTE>(LatchIndexForH(mask)));
  if (result.IsError()) return result.Status();
  // Set after the arm has accepted the command, because the mode selects the frame length and
  // layout for decoding.
  lib.mode = 1;
  return 8;
}

int StartStreamMode(int rate) {
  cArvo_Library& lib = ArvoLib();
  // Both limits are allowed rates; outside them 9 is returned and nothing is sent.
  if (rate < 5 || rate > 120) return 9;
  cArvo_Result result = lib.Arm().Cmd_StartAutoStreamMode(static_cast<unsigned>(rate),
                                                          static_cast<unsigned>(lib.config.streamLatch));
  if (result.IsError()) return result.Status();
  lib.mode = 2;
  return 8;
}

int StopSSMode() {
  cArvo_Result result = ArvoLib().Arm().Cmd_StopStreamMode();
  return result.IsError() ? result.Status() : 8;
}

}  // namespace arvo
