// The simulated controller without sockets: its settings, tables, files and sensor
// information, and the answer to each command: replies, progress messages, and for the
// linearisation feedback an exchange that waits for a confirmation after each progress
// message. It never runs anything it is sent: a shell command gets a canned answer.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "simulators/scancontroller/sim_frame.h"

namespace scansim {

// The sensor information the controller describes itself with.
struct SensorInformation {
  std::string sensorType = "Kesk D 2000";
  std::uint32_t serialNo = 12345;
  std::uint32_t manifDate = 20240101;
  std::string productHwVer = "HW 2.1";
  std::string temperatureSensor = "PT100";
  std::string tcType = "linear";
  float tcU1 = 1.5f, tcU2 = 2.5f, tcTce = 0.125f, tcKb = 3.0f, tcZcal = 21.5f, tcTcal = 20.0f;
  std::uint32_t fpgaId = 0x0A0B;
  std::uint32_t fpgaBuildVer = 17;
  std::uint32_t fpgaBuildDate = 20230601;
  std::uint32_t driverBuildVer = 5;
  std::uint32_t driverBuildDate = 20230602;
  std::uint32_t serverBuildVer = (3u << 16) | 2005u;  // 3.2.5
  std::uint32_t serverBuildDate = 20230603;
  std::uint32_t imgMaxSize = 1280 * 1024 + 50;
  bool omitVersionKey = false;  // leave img_maxsize out of the text

  // The key=value text, lines ended by CR LF.
  std::string Text() const;
  // Takes the factory keys of a text the driver sends.
  void ApplyFactoryText(const std::string& text);
};

struct Reply {
  std::uint16_t classId = 0;
  Bytes body;
};

// The answer to one command: progress messages, then the final reply. With confirm set, the
// sender waits for a confirmation after each progress message; one with the value 0 skips
// the remaining progress messages.
struct Exchange {
  std::vector<Reply> progress;
  Reply final;
  bool confirm = false;
};

class ControllerModel {
 public:
  // The sensor's line time, microseconds: 1024 rows read in a 200th of a second. The exposure
  // is one setting seen two ways: the integration time is the integration lines times the
  // line time, and a time set is rounded to whole lines, at least one.
  static constexpr double kLineTimeUs = 5.0;

  ControllerModel();

  Exchange Handle(const Frame& command);

  SensorInformation& Sensor() { return m_sensor; }
  // The frame rate the controller reports (100 at first).
  void SetFrameRate(double framesPerSecond) { m_frameRate = framesPerSecond; }
  void PutFile(const std::string& path, Bytes contents) { m_files[path] = std::move(contents); }
  std::optional<Bytes> File(const std::string& path) const;
  // Bytes per progress message of a download, and the time-out each one announces.
  void SetDownloadChunk(std::uint32_t bytes, std::uint32_t nextTimeoutMs);
  void SetShellOutput(std::string output, std::int32_t shellError);
  // Values of the linearisation feedback: progress messages of `perMessage` values each.
  void SetFeedbackMessages(std::uint32_t messages, std::uint32_t perMessage);
  // A status the controller answers every later command of the class with (0: none).
  void SetStatus(std::uint16_t commandClass, std::int32_t status);
  // The block the laser-power control command reads back.
  void SetDlpcBlock(Bytes block) { m_dlpc = std::move(block); }

  bool Capturing() const { return m_capturing; }
  // The inclusive video window, which the images have.
  void VideoWindow(std::uint16_t* x1, std::uint16_t* y1, std::uint16_t* x2, std::uint16_t* y2) const;
  // Counters of the next image.
  std::uint32_t TakeImageNumber() { return ++m_imageCounter; }
  std::uint32_t ImageMarker() const { return m_imageMarker; }
  std::uint32_t Setting(std::uint16_t setId) const;
  const std::vector<std::uint8_t>& IntensityLut() const { return m_intensityLut; }
  const std::vector<std::uint16_t>& LinearisationLut() const { return m_linearisation; }
  const std::map<std::uint32_t, std::uint32_t>& FpgaRegisters() const { return m_fpgaRegisters; }
  bool ShutdownRequested() const { return m_shutdown; }

 private:
  Exchange Ack(std::int32_t status = 0) const;
  Exchange Value(std::uint16_t replyId, int width, double value, std::int32_t status = 0) const;
  Exchange Window(std::uint16_t replyId, const std::uint16_t w[4]) const;
  Exchange Text(std::uint16_t replyId, const std::string& text, bool shell = false) const;
  Exchange FileGet(const std::string& path) const;
  Exchange FilePut(BodyReader& body);
  Exchange Feedback() const;
  Exchange FrameInfo(std::uint32_t increment);
  Exchange Dispatch(const Frame& command);
  Exchange HandleSetting(const Frame& command, bool* handled);
  // After the integration time or lines were set: the other one to match.
  void LinkExposure(std::uint16_t setId);

  SensorInformation m_sensor;
  std::map<std::uint16_t, std::uint64_t> m_settings;  // by set command id, value bits
  std::map<std::uint16_t, std::int32_t> m_statuses;
  std::uint16_t m_videoWindow[4] = {0, 0, 1279, 1023};
  std::uint16_t m_sensorWindow[4] = {0, 0, 1279, 1023};
  std::vector<std::uint8_t> m_intensityLut;
  std::uint8_t m_gains[5] = {1, 1, 1, 1, 0};
  std::vector<std::uint16_t> m_perLineLp;
  std::vector<std::uint16_t> m_linearisation;
  double m_frameRate = 100;
  std::uint16_t m_spotAuto[2] = {0, 0};
  std::uint8_t m_ledState[4] = {};
  std::uint16_t m_ledBlink[4] = {};
  Bytes m_dlpc;
  std::uint32_t m_dynThreshold[2] = {0, 0};
  std::map<std::uint32_t, std::uint32_t> m_fpgaRegisters;
  std::vector<std::uint16_t> m_fpgaTable;
  std::map<std::string, Bytes> m_files;
  std::map<std::string, Bytes> m_uploads;  // uploads under way
  std::uint32_t m_downloadChunk = 16384;
  std::uint32_t m_downloadTimeoutMs = 0;
  std::string m_shellOutput = "ok";
  std::int32_t m_shellError = 0;
  std::uint32_t m_feedbackMessages = 4;
  std::uint32_t m_feedbackPerMessage = 16;
  bool m_capturing = false;
  bool m_shutdown = false;
  std::uint32_t m_imageMarker = 0;
  std::uint32_t m_imageCounter = 0;
};

}  // namespace scansim
