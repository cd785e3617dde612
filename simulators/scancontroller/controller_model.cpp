// The simulated controller's commands and answers.
#include "simulators/scancontroller/controller_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "simulators/scancontroller/sim_protocol.h"

namespace scansim {
namespace {

// These go out as the four-byte status that begins a reply. kOutOfRange also answers bodies too
// short for their fields, not just values outside a range.
constexpr std::int32_t kNotSupported = 300002;
constexpr std::int32_t kOutOfRange = 300006;
constexpr std::int32_t kFileNotFound = 300129;

// Six significant digits: 1234567 becomes 1.23457e+06. The longest such text fits the 32 bytes
// with room to spare.
std::string Number(double v) {
  char b[32];
  std::snprintf(b, sizeof(b), "%.6g", v);
  return b;
}

int WidthBytes(Width w) {
  switch (w) {
    case Width::kU8: return 1;
    case Width::kU16: return 2;
    case Width::kU32: return 4;
    case Width::kF64: return 8;
  }
  return 0;
}

// Writes the low bytes of bits: 0x12345 at width 2 goes out as 0x2345. Any width other than 1, 2
// or 4 is written as eight bytes, high word first, the order GetValue reads.
void PutValue(Bytes& b, int width, std::uint64_t bits) {
  switch (width) {
    case 1: PutU8(b, static_cast<std::uint8_t>(bits)); break;
    case 2: PutU16(b, static_cast<std::uint16_t>(bits)); break;
    case 4: PutU32(b, static_cast<std::uint32_t>(bits)); break;
    default:
      PutU32(b, static_cast<std::uint32_t>(bits >> 32));
      PutU32(b, static_cast<std::uint32_t>(bits));
  }
}

// Returns false with *bits untouched when the body is too short. Eight-byte fields are carried as
// a raw bit pattern, so a double is stored without being converted.
bool GetValue(BodyReader& r, int width, std::uint64_t* bits) {
  std::uint8_t u8 = 0;
  std::uint16_t u16 = 0;
  std::uint32_t high = 0, low = 0;
  switch (width) {
    case 1: if (!r.U8(&u8)) return false; *bits = u8; return true;
    case 2: if (!r.U16(&u16)) return false; *bits = u16; return true;
    case 4: if (!r.U32(&low)) return false; *bits = low; return true;
    default:
      if (!r.U32(&high) || !r.U32(&low)) return false;
      *bits = (std::uint64_t{high} << 32) | low;
      return true;
  }
}

// Builds 2 + 2 + 2 + 15 = 21 bytes, the same length that kSetDlpc demands, so kGetDlpc answers
// with the same size before and after a set.
Bytes DefaultDlpc() {
  Bytes b = {'D', 'L'};
  PutU16(b, 1);
  PutU16(b, 15);
  const std::uint8_t p[15] = {0x01, 0x02, 3, 0x04, 0x05, 6, 7, 8, 9, 1, 0, 1, 10, 0x0B, 0x0C};
  b.insert(b.end(), p, p + 15);
  return b;
}

}  // namespace

// Writes one key=value line per field, ended by CR LF. The floats pass through Number, so a value
// read back from this text keeps six significant digits.
std::string SensorInformation::Text() const {
  std::ostringstream t;
  t << "sensorType=" << sensorType << "\r\n"
    << "serialNo=" << serialNo << "\r\n"
    << "manifDate=" << manifDate << "\r\n"
    << "product_hw_ver=" << productHwVer << "\r\n"
    << "temperature_sensor=" << temperatureSensor << "\r\n"
    << "tc_type=" << tcType << "\r\n"
    << "tc_u1=" << Number(tcU1) << "\r\n"
    << "tc_u2=" << Number(tcU2) << "\r\n"
    << "tc_tce=" << Number(tcTce) << "\r\n"
    << "tc_kb=" << Number(tcKb) << "\r\n"
    << "tc_zcal=" << Number(tcZcal) << "\r\n"
    << "tc_tcal=" << Number(tcTcal) << "\r\n"
    << "fpga_id=" << fpgaId << "\r\n"
    << "fpga_buildver=" << fpgaBuildVer << "\r\n"
    << "fpga_bilddate=" << fpgaBuildDate << "\r\n"
    << "driver_buildver=" << driverBuildVer << "\r\n"
    << "driver_builddate=" << driverBuildDate << "\r\n"
    << "server_buildver=" << serverBuildVer << "\r\n"
    << "server_builddate=" << serverBuildDate << "\r\n";
  // The flag drops this last line alone; the lines above are written regardless.
  if (!omitVersionKey) t << "img_maxsize=" << imgMaxSize << "\r\n";
  return t.str();
}

// Takes over the factory keys and ignores the rest, such as the build versions and dates. A client
// can therefore send back the whole of Text() without changing those, and fields whose keys are
// absent keep their values.
void SensorInformation::ApplyFactoryText(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    // Splits at the first equals sign, so "a=b=c" gives key a and value b=c. Lines without one are
    // skipped.
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "sensorType") sensorType = value;
    else if (key == "serialNo") serialNo = static_cast<std::uint32_t>(std::stoul(value));
    else if (key == "manifDate") manifDate = static_cast<std::uint32_t>(std::stoul(value));
    else if (key == "product_hw_ver") productHwVer = value;
    else if (key == "temperature_sensor") temperatureSensor = value;
    else if (key == "tc_type") tcType = value;
    else if (key == "tc_u1") tcU1 = std::stof(value);
    else if (key == "tc_u2") tcU2 = std::stof(value);
    else if (key == "tc_tce") tcTce = std::stof(value);
    else if (key == "tc_kb") tcKb = std::stof(value);
    else if (key == "tc_zcal") tcZcal = std::stof(value);
    else if (key == "tc_tcal") tcTcal = std::stof(value);
  }
}

// The table sizes are tied to the index masks in Dispatch: 1024 entries go with & 1023 and 4096
// with & 4095. The FPGA table's 32768 is the limit checked there too. Change a size and its mask
// or limit together.
ControllerModel::ControllerModel()
    : m_intensityLut(1024),
      m_perLineLp(1024),
      m_linearisation(4096),
      m_dlpc(DefaultDlpc()),
      m_fpgaTable(32768) {
  // Starts as a straight ramp from 10-bit index to 8-bit value: 0 to 3 give 0, and 1023 gives 255.
  // The linearisation below starts as the identity.
  for (int i = 0; i < 1024; ++i) m_intensityLut[i] = static_cast<std::uint8_t>(i / 4);
  for (int i = 0; i < 4096; ++i) m_linearisation[i] = static_cast<std::uint16_t>(i);
}

// Returns a copy, or none for an unknown path. During an upload it shows the chunks received so
// far.
std::optional<Bytes> ControllerModel::File(const std::string& path) const {
  auto it = m_files.find(path);
  if (it == m_files.end()) return std::nullopt;
  return it->second;
}

void ControllerModel::SetDownloadChunk(std::uint32_t bytes, std::uint32_t nextTimeoutMs) {
  // FileGet advances by this amount, so a zero would keep its loop at the same offset for ever.
  m_downloadChunk = bytes ? bytes : 1;
  m_downloadTimeoutMs = nextTimeoutMs;
}

void ControllerModel::SetShellOutput(std::string output, std::int32_t shellError) {
  m_shellOutput = std::move(output);
  m_shellError = shellError;
}

void ControllerModel::SetFeedbackMessages(std::uint32_t messages, std::uint32_t perMessage) {
  m_feedbackMessages = messages;
  m_feedbackPerMessage = perMessage;
}

// Forces the status that Handle will put on replies to this command class, until it is set back to
// zero, which removes the entry.
void ControllerModel::SetStatus(std::uint16_t commandClass, std::int32_t status) {
  if (status == 0) {
    m_statuses.erase(commandClass);
  } else {
    m_statuses[commandClass] = status;
  }
}

void ControllerModel::VideoWindow(std::uint16_t* x1, std::uint16_t* y1, std::uint16_t* x2,
                                  std::uint16_t* y2) const {
  *x1 = m_videoWindow[0];
  *y1 = m_videoWindow[1];
  *x2 = m_videoWindow[2];
  *y2 = m_videoWindow[3];
}

// Gives the low 32 bits of the stored value, and 0 for a setting never written, the same default
// that a get command answers.
std::uint32_t ControllerModel::Setting(std::uint16_t setId) const {
  auto it = m_settings.find(setId);
  return it == m_settings.end() ? 0 : static_cast<std::uint32_t>(it->second);
}

// The body is the status and then the current image marker, eight bytes in all. Several Dispatch
// cases start from this reply and cut it to the first four bytes to keep just the status.
Exchange ControllerModel::Ack(std::int32_t status) const {
  Exchange e;
  e.final.classId = id::kAck;
  PutU32(e.final.body, static_cast<std::uint32_t>(status));
  PutU32(e.final.body, m_imageMarker);
  return e;
}

// The value travels as a double, which holds any 32-bit integer exactly. For widths below 8 it is
// truncated to an integer and then cut to the width, so it must not be negative.
Exchange ControllerModel::Value(std::uint16_t replyId, int width, double value,
                                std::int32_t status) const {
  Exchange e;
  e.final.classId = replyId;
  PutU32(e.final.body, static_cast<std::uint32_t>(status));
  if (width == 8) {
    PutF64(e.final.body, value);
  } else {
    PutValue(e.final.body, width, static_cast<std::uint64_t>(value));
  }
  return e;
}

Exchange ControllerModel::Window(std::uint16_t replyId, const std::uint16_t w[4]) const {
  Exchange e;
  e.final.classId = replyId;
  PutU32(e.final.body, 0);
  for (int i = 0; i < 4; ++i) PutU16(e.final.body, w[i]);
  return e;
}

// Layout: status, the shell error if asked for, the text, then a closing zero byte.
Exchange ControllerModel::Text(std::uint16_t replyId, const std::string& text, bool shell) const {
  Exchange e;
  e.final.classId = replyId;
  PutU32(e.final.body, 0);
  if (shell) PutU32(e.final.body, static_cast<std::uint32_t>(m_shellError));
  e.final.body.insert(e.final.body.end(), text.begin(), text.end());
  e.final.body.push_back(0);
  return e;
}

// The content goes into progress replies and the final reply is a plain acknowledgement. An empty
// file yields no chunks, so the division by its size is never reached.
Exchange ControllerModel::FileGet(const std::string& path) const {
  auto file = m_files.find(path);
  if (file == m_files.end()) return Ack(kFileNotFound);
  Exchange e = Ack();
  const Bytes& data = file->second;
  for (std::size_t at = 0; at < data.size(); at += m_downloadChunk) {
    // The last chunk is whatever remains: 2500 bytes in chunks of 1000 go as 1000, 1000 and 500.
    std::size_t n = std::min<std::size_t>(m_downloadChunk, data.size() - at);
    Reply chunk;
    chunk.classId = id::kProgressUI8;
    PutU32(chunk.body, 0);
    PutU32(chunk.body, m_downloadTimeoutMs);
    // Progress in thousandths, counted to the end of this chunk: for those 2500 bytes it runs 400,
    // 800, 1000.
    PutU32(chunk.body, static_cast<std::uint32_t>((at + n) * 1000 / data.size()));
    PutU32(chunk.body, static_cast<std::uint32_t>(n));
    chunk.body.insert(chunk.body.end(), data.begin() + at, data.begin() + at + n);
    e.progress.push_back(std::move(chunk));
  }
  return e;
}

// Joins the chunks of a path in order of arrival. Index 0 starts the file anew and any other index
// appends, without a check for gaps or repeats. sizeField is read to reach the length behind it
// and is not compared with the data.
Exchange ControllerModel::FilePut(BodyReader& body) {
  std::string path;
  std::uint32_t index = 0, sizeField = 0, length = 0;
  const std::uint8_t* bytes = nullptr;
  if (!body.String(&path) || !body.U32(&index) || !body.U32(&sizeField) || !body.U32(&length) ||
      !body.Raw(length, &bytes)) {
    return Ack(kOutOfRange);
  }
  Bytes& upload = m_uploads[path];
  if (index == 0) upload.clear();
  upload.insert(upload.end(), bytes, bytes + length);
  // The file is published after every chunk, not at the end, so a size or get command between two
  // chunks sees the partial content.
  m_files[path] = upload;
  return Ack();
}

// Sends the configured number of progress messages with confirm set, then the whole linearisation
// table as the final reply. Handle clears both the messages and confirm when a status is forced.
Exchange ControllerModel::Feedback() const {
  Exchange e;
  e.confirm = true;
  for (std::uint32_t m = 0; m < m_feedbackMessages; ++m) {
    Reply values;
    values.classId = id::kProgressUI16;
    PutU32(values.body, 0);
    PutU32(values.body, m_downloadTimeoutMs);
    PutU32(values.body, m);
    PutU32(values.body, m_feedbackPerMessage);
    for (std::uint32_t i = 0; i < m_feedbackPerMessage; ++i) {
      // The values show which message and position they came from: message 2, position 3 gives
      // 2003. They wrap at 65536, so message 66 starts at 464.
      PutU16(values.body, static_cast<std::uint16_t>(m * 1000 + i));
    }
    e.progress.push_back(std::move(values));
  }
  e.final.classId = id::kLinearisationFeedbackReply;
  PutU32(e.final.body, 0);
  for (std::uint16_t v : m_linearisation) PutU16(e.final.body, v);
  return e;
}

Exchange ControllerModel::FrameInfo(std::uint32_t increment) {
  // Any nonzero increment moves the marker by exactly one, and before the reply is built, so the
  // reply already carries the new marker.
  if (increment) ++m_imageMarker;
  Exchange e;
  e.final.classId = id::kFrameInfoReply;
  PutU32(e.final.body, 0);
  PutU16(e.final.body, 22);
  PutU32(e.final.body, 15);
  PutU32(e.final.body, m_imageCounter);
  PutU32(e.final.body, m_imageMarker);
  PutU32(e.final.body, m_imageCounter * 10);
  PutU32(e.final.body, m_imageCounter);
  return e;
}

// Keeps exposure time and line count consistent after either is written. A time is first turned
// into the nearest whole number of lines, from 1 to 65535, and then replaced by what those lines
// amount to. If a line took 10 us, a time of 1004 would become 100 lines and read back as 1000.
void ControllerModel::LinkExposure(std::uint16_t setId) {
  if (setId == id::kSetIntegrationTime) {
    const double lines = std::round(static_cast<double>(m_settings[setId]) / kLineTimeUs);
    m_settings[id::kSetIntegrationLines] =
        static_cast<std::uint64_t>(std::clamp(lines, 1.0, 65535.0));
  }
  // Runs for both settings and must follow the step above, since it derives the time from the line
  // count just stored. A line count written directly is kept as sent.
  if (setId == id::kSetIntegrationTime || setId == id::kSetIntegrationLines) {
    m_settings[id::kSetIntegrationTime] = static_cast<std::uint64_t>(
        std::llround(static_cast<double>(m_settings[id::kSetIntegrationLines]) * kLineTimeUs));
  }
}

// Serves the commands listed in kSettings by scanning that table. *handled becomes false only when
// no row matches, and the empty Exchange returned then must not be sent.
Exchange ControllerModel::HandleSetting(const Frame& command, bool* handled) {
  *handled = true;
  for (const scansim::Setting& s : kSettings) {
    if (command.classId == s.setId) {
      BodyReader r(command.body);
      std::uint64_t bits = 0;
      // A short body is refused before anything is stored, so the old value stays.
      if (!GetValue(r, WidthBytes(s.setWidth), &bits)) return Ack(kOutOfRange);
      m_settings[s.setId] = bits;
      LinkExposure(s.setId);
      return Ack();
    }
    if (command.classId == s.getId) {
      Exchange e;
      e.final.classId = s.replyId;
      PutU32(e.final.body, 0);
      std::uint64_t bits = m_settings.count(s.setId) ? m_settings.at(s.setId) : 0;
      // The reply width is separate from the set width. A narrower reply carries the low bytes, a
      // wider one zeros above them.
      PutValue(e.final.body, WidthBytes(s.replyWidth), bits);
      return e;
    }
  }
  *handled = false;
  return Exchange();
}

// Runs the command first and then overwrites its status if one is forced. The command's effects
// therefore still happen, and the reply keeps its class id and the rest of its body.
Exchange ControllerModel::Handle(const Frame& command) {
  auto refusal = m_statuses.find(command.classId);
  Exchange e = Dispatch(command);
  if (refusal != m_statuses.end()) {
    e.progress.clear();
    e.confirm = false;
    std::uint32_t status = static_cast<std::uint32_t>(refusal->second);
    // Replaces the first four body bytes, high byte first: 300002 is 0x000493E2 and becomes 00 04
    // 93 E2. This needs each final reply to begin with its four-byte status.
    for (int i = 0; i < 4; ++i) e.final.body[i] = static_cast<std::uint8_t>(status >> (24 - 8 * i));
  }
  return e;
}

// The settings table is tried before the switch, so a class id listed there never reaches a case
// here. The cases read their fields in order from one reader, and the order of the reads is the
// layout of the body.
Exchange ControllerModel::Dispatch(const Frame& command) {
  bool handled = false;
  Exchange setting = HandleSetting(command, &handled);
  if (handled) return setting;
  BodyReader r(command.body);
  std::uint16_t u16 = 0;
  std::uint32_t u32 = 0, mask = 0, value = 0;
  std::string text;
  const std::uint8_t* raw = nullptr;
  switch (command.classId) {
    case id::kStartCapture:
      m_capturing = true;
      return Ack();
    case id::kStopCapture:
      m_capturing = false;
      return Ack();
    case id::kGetSensorInfo:
      return Text(id::kSensorInfoReply, m_sensor.Text());
    case id::kSetSensorInfo:
      if (!r.Text(&text)) return Ack(kOutOfRange);
      m_sensor.ApplyFactoryText(text);
      return Ack();
    case id::kSetVideoWindow:
    case id::kSetSensorWindow: {
      // Read into a local first, so a body that ends early leaves the stored window whole.
      std::uint16_t w[4];
      for (auto& v : w) {
        if (!r.U16(&v)) return Ack(kOutOfRange);
      }
      std::memcpy(command.classId == id::kSetVideoWindow ? m_videoWindow : m_sensorWindow, w,
                  sizeof(w));
      return Ack();
    }
    case id::kGetVideoWindow:
      return Window(id::kVideoWindowReply, m_videoWindow);
    case id::kGetSensorWindow:
      return Window(id::kSensorWindowReply, m_sensorWindow);
    case id::kSetIntensityLut:
      if (!r.Raw(1024, &raw)) return Ack(kOutOfRange);
      m_intensityLut.assign(raw, raw + 1024);
      return Ack();
    case id::kGetIntensityLut: {
      Exchange e = Ack();
      e.final.classId = id::kIntensityLutReply;
      // Cuts the marker off the acknowledgement, leaving the status for the table to follow. The
      // other replies built from Ack() do the same.
      e.final.body.resize(4);
      e.final.body.insert(e.final.body.end(), m_intensityLut.begin(), m_intensityLut.end());
      return e;
    }
    case id::kSetIntensityLutValue: {
      std::uint16_t v = 0;
      if (!r.U16(&u16) || !r.U16(&v)) return Ack(kOutOfRange);
      // The mask wraps the index into the table instead of refusing it: 1024 writes entry 0. Only
      // the low byte of the value is kept.
      m_intensityLut[u16 & 1023] = static_cast<std::uint8_t>(v);
      return Ack();
    }
    case id::kGetIntensityLutValue:
      if (!r.U16(&u16)) return Ack(kOutOfRange);
      return Value(id::kIntensityLutValueReply, 2, m_intensityLut[u16 & 1023]);
    case id::kSetIntensityGain:
      if (!r.Raw(5, &raw)) return Ack(kOutOfRange);
      std::memcpy(m_gains, raw, 5);
      return Ack();
    case id::kGetIntensityGain: {
      Exchange e = Ack();
      e.final.classId = id::kIntensityGainReply;
      e.final.body.resize(4);
      e.final.body.insert(e.final.body.end(), m_gains, m_gains + 5);
      return e;
    }
    case id::kSetPerLineLpValue:
    case id::kSetLinearisationValue: {
      std::uint16_t index = 0, v = 0;
      if (!r.U16(&index) || !r.U16(&v)) return Ack(kOutOfRange);
      if (command.classId == id::kSetPerLineLpValue) {
        m_perLineLp[index & 1023] = v;
      } else {
        m_linearisation[index & 4095] = v;
      }
      return Ack();
    }
    case id::kGetPerLineLpValue:
      if (!r.U16(&u16)) return Ack(kOutOfRange);
      return Value(id::kPerLineLpValueReply, 2, m_perLineLp[u16 & 1023]);
    case id::kGetLinearisationValue:
      if (!r.U16(&u16)) return Ack(kOutOfRange);
      return Value(id::kLinearisationValueReply, 2, m_linearisation[u16 & 4095]);
    // Acknowledged without keeping any state.
    case id::kEnableSubsampling:
    case id::kDisableSubsampling:
      return Ack();
    case id::kControlPcbRunCmd:
      if (!r.Text(&text)) return Ack(kOutOfRange);
      // The text is cut to 63 characters, of which 59 can come from the command, so that with its
      // closing zero it fills at most 64 bytes.
      return Text(id::kControlPcbReply, ("PCB " + text).substr(0, 63));
    case id::kSetPerLineLpTable:
    case id::kSetLinearisationLut: {
      auto& table = command.classId == id::kSetPerLineLpTable ? m_perLineLp : m_linearisation;
      // The table's own size sets how much is read: the body needs 2048 bytes for the per-line
      // table and 8192 for the linearisation.
      for (auto& v : table) {
        if (!r.U16(&v)) return Ack(kOutOfRange);
      }
      return Ack();
    }
    case id::kGetPerLineLpTable:
    case id::kGetLinearisationLut: {
      bool perLine = command.classId == id::kGetPerLineLpTable;
      Exchange e = Ack();
      e.final.classId = perLine ? id::kPerLineLpTableReply : id::kLinearisationLutReply;
      e.final.body.resize(4);
      for (std::uint16_t v : perLine ? m_perLineLp : m_linearisation) PutU16(e.final.body, v);
      return e;
    }
    case id::kGetLinearisationFeedback:
      return Feedback();
    case id::kGetGpio:
      if (!r.U16(&u16)) return Ack(kOutOfRange);
      // A made-up level, the low bit of the number asked for: 5 answers 1 and 4 answers 0.
      return Value(id::kGpioReply, 2, u16 & 1);
    case id::kFileSize: {
      if (!r.String(&text)) return Ack(kOutOfRange);
      auto file = m_files.find(text);
      // A missing file keeps the size reply's class, with size 0 and the error as status, whereas
      // kFileGet answers it with a plain acknowledgement.
      if (file == m_files.end()) return Value(id::kFileSizeReply, 4, 0, kFileNotFound);
      return Value(id::kFileSizeReply, 4, static_cast<double>(file->second.size()));
    }
    case id::kFileGet:
      if (!r.String(&text)) return Ack(kOutOfRange);
      return FileGet(text);
    case id::kFilePut:
      return FilePut(r);
    case id::kModifyFpgaRegister:
      if (!r.U32(&u32) || !r.U32(&mask) || !r.U32(&value)) return Ack(kOutOfRange);
      // Changes just the bits set in mask: a register at 0xF0 with mask 0x0F and value 0x35
      // becomes 0xF5. A register not written before counts as 0.
      m_fpgaRegisters[u32] = (m_fpgaRegisters[u32] & ~mask) | (value & mask);
      return Ack();
    case id::kSetFpgaRegister:
      if (!r.U32(&u32) || !r.U32(&value)) return Ack(kOutOfRange);
      m_fpgaRegisters[u32] = value;
      return Ack();
    case id::kGetFpgaRegister:
      if (!r.U32(&u32)) return Ack(kOutOfRange);
      return Value(id::kFpgaRegisterReply, 4, m_fpgaRegisters.count(u32) ? m_fpgaRegisters[u32] : 0);
    case id::kSrvShutdown:
      m_shutdown = true;
      return Ack();
    case id::kExecShellCmd:
      if (!r.Text(&text)) return Ack(kOutOfRange);
      // The command text is parsed but not run. The answer is whatever SetShellOutput prepared,
      // with its error code after the status.
      return Text(id::kShellReply, m_shellOutput, true);
    case id::kGetFpgaTable:
    case id::kSetFpgaTable: {
      std::uint16_t offset = 0, count = 0;
      // The sum is computed as int, so two 16-bit values cannot wrap past the check. Offset 32767
      // with count 1 is accepted, with count 2 refused.
      if (!r.U32(&u32) || !r.U16(&offset) || !r.U16(&count) || offset + count > 32768u) {
        return Ack(kOutOfRange);
      }
      if (command.classId == id::kSetFpgaTable) {
        for (std::uint16_t i = 0; i < count; ++i) {
          if (!r.U16(&m_fpgaTable[offset + i])) return Ack(kOutOfRange);
        }
        return Ack();
      }
      Exchange e = Ack();
      e.final.classId = id::kFpgaTableReply;
      e.final.body.resize(4);
      PutU16(e.final.body, count);
      for (std::uint16_t i = 0; i < count; ++i) PutU16(e.final.body, m_fpgaTable[offset + i]);
      return e;
    }
    case id::kGetFrameInfo:
      if (!r.U32(&u32)) return Ack(kOutOfRange);
      return FrameInfo(u32);
    case id::kGetPixelRate:
      return Value(id::kPixelRateReply, 8, 40e6);
    case id::kGetFrameRate:
      return Value(id::kFrameRateReply, 8, m_frameRate);
    case id::kCalculateFrameRate:
      // A fixed answer; the body is not looked at.
      return Value(id::kDouble, 8, 123.5);
    case id::kGetSpotLaserAuto: {
      Exchange e = Ack();
      e.final.classId = id::kSpotLaserAutoReply;
      e.final.body.resize(4);
      PutU16(e.final.body, m_spotAuto[0]);
      PutU16(e.final.body, m_spotAuto[1]);
      return e;
    }
    case id::kSetSpotLaserAuto:
      if (!r.U16(&m_spotAuto[0]) || !r.U16(&m_spotAuto[1])) return Ack(kOutOfRange);
      return Ack();
    case id::kGetLedState: {
      if (!r.U16(&u16)) return Ack(kOutOfRange);
      Exchange e = Ack();
      e.final.classId = id::kLedStateReply;
      e.final.body.resize(4);
      // Echoes the number asked for, while the lookups use its low two bits: asking for 5 answers
      // 5 with the state of entry 1.
      PutU8(e.final.body, static_cast<std::uint8_t>(u16));
      PutU8(e.final.body, m_ledState[u16 & 3]);
      PutU16(e.final.body, m_ledBlink[u16 & 3]);
      return e;
    }
    case id::kSetLedState: {
      // The index is one byte here but two in kGetLedState.
      std::uint8_t index = 0, state = 0;
      if (!r.U8(&index) || !r.U8(&state) || !r.U16(&u16)) return Ack(kOutOfRange);
      m_ledState[index & 3] = state;
      m_ledBlink[index & 3] = u16;
      return Ack();
    }
    case id::kGetTemperature:
      if (!r.U16(&u16)) return Ack(kOutOfRange);
      // The channel number is added so that a test can tell channels apart: channel 3 reads 28.0.
      return Value(id::kDouble, 8, 25.0 + u16);
    case id::kGetVoltage:
      return Value(id::kDouble, 8, 3.3);
    case id::kGetLaserAdc:
      if (!r.U16(&u16)) return Ack(kOutOfRange);
      // Cut to 16 bits on writing, so 65535 would answer 511.
      return Value(id::kU16, 2, 512 + u16);
    case id::kGetUserMemorySize:
      return Value(id::kU32, 4, 65536);
    case id::kFreeUserMemory:
      return Ack();
    case id::kEnumUserMemory:
      return Text(id::kEnumUserMemoryReply, "calibration.map\r\nsettings.cfg\r\n");
    case id::kSetDlpc:
      if (!r.Raw(21, &raw)) return Ack(kOutOfRange);
      m_dlpc.assign(raw, raw + 21);
      return Ack();
    case id::kGetDlpc: {
      Exchange e = Ack();
      e.final.classId = id::kDlpcReply;
      e.final.body.resize(4);
      e.final.body.insert(e.final.body.end(), m_dlpc.begin(), m_dlpc.end());
      return e;
    }
    case id::kQueryImageMarker:
      if (!r.U16(&u16)) return Ack(kOutOfRange);
      // Must come before Ack(), which reports the marker: the reply then shows the raised value.
      if (u16) ++m_imageMarker;
      return Ack();
    case id::kGetVisorOpen:
      return Value(id::kU8, 1, 1);
    case id::kSetDynThreshVers:
      // The leading number is checked before the thresholds are read, so a body that does not
      // start with 1 leaves them as they were.
      if (!r.U32(&u32) || u32 != 1 || !r.U32(&m_dynThreshold[0]) || !r.U32(&m_dynThreshold[1])) {
        return Ack(kOutOfRange);
      }
      return Ack();
    case id::kGetDynThreshVers: {
      Exchange e = Ack();
      e.final.classId = id::kDynThreshVersReply;
      e.final.body.resize(4);
      // The same leading 1 that the set command requires, so what follows the status can be sent
      // back unchanged as a set body.
      PutU32(e.final.body, 1);
      PutU32(e.final.body, m_dynThreshold[0]);
      PutU32(e.final.body, m_dynThreshold[1]);
      return e;
    }
    case id::kGetCaptureTime: {
      Exchange e = Ack();
      e.final.classId = id::kCaptureTimeReply;
      e.final.body.resize(4);
      // A negative value sent as its 32-bit two's complement, 0xFFFFFA24, so a client has to read
      // this field as signed.
      PutU32(e.final.body, static_cast<std::uint32_t>(-1500));
      PutU32(e.final.body, 10000000);
      return e;
    }
    default:
      // Class ids found neither in kSettings nor above still get an answer, so a client is not
      // left waiting.
      return Ack(kNotSupported);
  }
}

}  // namespace scansim
