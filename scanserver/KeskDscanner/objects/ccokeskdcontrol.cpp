// The sensor device object's connection and settings roads: connecting with the connection
// settings, applying device settings documents in the fixed order of each sensor type, starting
// the capture, and the calibration map file on the controller.
#include <cstdio>

#include "framework/core/merrorcom.h"
#include "framework/core/tracing.h"
#include "framework/filers/mregistryfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "framework/scandata/mkeskdconnectionsettings.h"
#include "framework/scandata/mscannerprofile.h"
#include "platform/chars/codepage.h"
#include "scanserver/KeskDscanner/objects/ccokeskd.h"
#include "scanserver/KeskDscanner/objects/ccokeskdvalues.h"
#include "scanserver/KeskDscanner/objects/ccomfovcalibrationkeskd.h"

using namespace keskdvalues;

namespace {

constexpr const TCHAR kControlClassName[] = _T("CCoKeskD");
constexpr const TCHAR kDeviceInfoClass[] = _T("MDeviceInfoKeskD");
constexpr const char kControllerCalibrationMap[] = "/settings/calmap.scm";
constexpr const char kUploadedCalibrationMap[] = "calmap.scm";
constexpr int kFirmwareRefused = 280062;
constexpr std::size_t kVersionTextSize = 64;
// Zero-based last positions, so the full window from 0, 0 to 1279, 1023 covers 1280 by 1024
// pixels.
constexpr ULONG kSensorLastColumn = 1279, kSensorLastRow = 1023;

// Marked noreturn, as is RaiseOnCom, so callers can use it as the end of a branch without a return
// after it.
[[noreturn]] void Raise(const TCHAR* method, const TCHAR* name) {
  throw MException(MError(kControlClassName, method, name));
}

// The error of a failed COM call (with the callee's error information) followed by the
// named error.
[[noreturn]] void RaiseOnCom(HRESULT hr, IUnknown* callee, const TCHAR* method, const TCHAR* name) {
  MException chain{MErrorCom(hr, callee)};
  chain.Add(MError(kControlClassName, method, name));
  throw chain;
}

// "Download limit" of the scanner service's settings, in bytes: the most a download from the
// controller may write.
ULONG ReadDownloadLimit() {
  IInFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\Scanner Service"));
  registry.SetRootKey(1);
  // Starts at the default so that there is a usable limit even if the registry value is missing.
  ULONG limit = KKeskDControlConnectionClient::kDefaultDownloadLimit;
  if (!registry.ReadULong(_T("Download limit"), &limit, limit)) {
    // Set again after a failed read, so the result does not depend on what the reader left in the
    // variable.
    limit = KKeskDControlConnectionClient::kDefaultDownloadLimit;
  }
  return limit;
}

// The document in narrow text; empty for a null or empty text.
MString DocumentText(BSTR text) {
  if (!text || !*text) return MString();
  return MString::FromBSTR(text);
}

}  // namespace

// A null text counts as no document: the server address stays as it is and ApplyConnectSettings is
// not run.
HRESULT CCoKeskD::Connect() { return Connect(static_cast<BSTR>(nullptr)); }

// Opens the link if needed, downloads the calibration map, initialises the scanner module, turns
// the laser off, primes the capture and reloads the calibration. On a link that is already open, a
// document still switches triggering, laser and DLPC off and the calibration is still reloaded,
// but the rest is skipped.
HRESULT CCoKeskD::Connect(BSTR connectionSettings) {
  FLOW_METHOD(CCoKeskD, "Connect");
  static constexpr const TCHAR* kMethod = _T("Connect");
  // Lives outside the lambda because a failed priming is not thrown: it is carried out here and
  // turned into the result after CatchingControl has returned.
  int primeStatus = 0;
  const HRESULT hr = CatchingControl(kMethod, IID_DICoKeskDControl, [&] {
    const MString document = DocumentText(connectionSettings);
    MKeskDConnectionSettings settings;
    if (!document.IsEmpty()) {
      MInFilerTaggedXml reader(document, kSettingsDocumentRoot);
      MFilerTagged filer(&reader, nullptr);
      const MKeskDConnectionSettings defaults;
      // The document is parsed before the link is touched, so a malformed one fails without any
      // connection attempt.
      if (!reader.IsValid() || !settings.Read(filer, _T("KeskDConnectionSettings"), defaults)) {
        Raise(kMethod, _T("ErrorParsingXMLConnectionSettings"));
      }
    }
    // Remembered before connecting, because later steps must know whether this call opened the
    // link: this decides on the cleanup after a failure and on the priming.
    const bool wasConnected = m_client->IsConnected();
    if (!wasConnected) {
      // An empty address in the document keeps the one the client already has.
      if (!document.IsEmpty() && !settings.GetServerIP().IsEmpty()) {
        m_client->SetServerAddress(static_cast<const TCHAR*>(settings.GetServerIP()));
      }
      SensorInfoRecord record;
      // Both version texts start zeroed, so they are valid empty strings even if the client writes
      // nothing into them.
      char expected[kVersionTextSize] = {};
      char current[kVersionTextSize] = {};
      const int status = m_client->Connect(&record, expected, current);
      // This status is singled out from other failures so that the error can carry both versions
      // as parameters.
      if (status == kFirmwareRefused) {
        MError error(kControlClassName, kMethod, _T("FirmwareVersionError"));
        error.AddParameter(_T("currentVersion"), MString(current));
        error.AddParameter(_T("expectedVersion"), MString(expected));
        throw MException(error);
      }
      if (status != 0) throw LinkErrorChain(kMethod, _T("ConnectionToScannerFailed"));
      // The record is valid only after a successful connect, so the sensor information is taken
      // after both status checks.
      m_sensorInfo.Init(record);
      InternalDownloadCalibrationMap();
      const CurrentScannerModule module;
      if (!module) Raise(kMethod, _T("NoScannerModule"));
      module->PostConnectInitialize(record.factory.serialNo);
      // Called for its effect, not its value: it resets the image black level, and a failed read
      // makes the whole connect fail.
      InternalGetImageHWCompressionFixedThreshold();
      InternalLaserOn(false);
      CComVariant connected(true);
      // Listeners learn of the connection here, before the document is applied and the capture is
      // primed, so a later failure can still follow this event.
      FireOnStatusChanged(M_KeskDSTC_CONNECT, &connected);
    }
    if (!document.IsEmpty()) {
      try {
        ApplyConnectSettings();
      } catch (const MException&) {
        // Closes the link only if this call opened it; a link that was open before stays open even
        // though its settings failed.
        if (!wasConnected) Disconnect();
        throw;
      }
    }
    // A capture is started and stopped once on a fresh link. On an existing link this is left out,
    // since the stop command would end a capture already running.
    if (!wasConnected) {
      IKeskDClientCtrl& ctrl = *m_client->GetClientCtrl();
      primeStatus = ctrl.CmdStartCapture();
      // The stop is sent only after a successful start, so primeStatus holds the first failure.
      if (primeStatus == 0) primeStatus = ctrl.CmdStopCapture();
      // Leaves the lambda, not the method. ReloadCalibration is skipped, hr reports success, and
      // the status is converted in the last line of Connect.
      if (primeStatus != 0) return;
    }
    ReloadCalibration();
  });
  if (FAILED(hr)) return hr;
  return ControllerResultToHresult(primeStatus);
}

// Gets the calibration object from the scanner module, asks it for its calibration interface and
// has it reload. Errors carry the method name Connect, so they read as part of that call.
void CCoKeskD::ReloadCalibration() {
  static constexpr const TCHAR* kMethod = _T("Connect");
  const CurrentScannerModule module;
  if (!module) Raise(kMethod, _T("NoScannerModule"));
  CComPtr<IUnknown> calibration;
  HRESULT hr = module->GetFOVCalibration(&calibration);
  // A call that succeeds but delivers no object is treated as a failure too; E_POINTER stands in
  // because hr itself holds a success code.
  if (FAILED(hr) || !calibration) RaiseOnCom(FAILED(hr) ? hr : E_POINTER, nullptr, kMethod, _T("GetFovCalibration"));
  CComPtr<DICoMFOVCalibration> fov;
  hr = calibration->QueryInterface(IID_DICoMFOVCalibration, reinterpret_cast<void**>(&fov));
  if (FAILED(hr)) RaiseOnCom(hr, nullptr, kMethod, _T("QIFovCalibration"));
  hr = fov->ReloadCalibration();
  // Here the calibration object is passed as the callee, so its own error information can join the
  // chain; the two calls above pass null.
  if (FAILED(hr)) RaiseOnCom(hr, fov, kMethod, _T("ReloadCalibration"));
}

// Puts the sensor into a quiet state, with triggering first, then laser, then DLPC. The first
// failure throws and the later commands are not sent. The presence of a connection document causes
// this, not its contents.
void CCoKeskD::ApplyConnectSettings() {
  static constexpr const TCHAR* kMethod = _T("ApplyConnectSettings");
  HRESULT hr = SetTriggering(VARIANT_FALSE);
  if (FAILED(hr)) RaiseOnCom(hr, GetUnknown(), kMethod, _T("SetTriggering"));
  hr = LaserOn(VARIANT_FALSE);
  if (FAILED(hr)) RaiseOnCom(hr, GetUnknown(), kMethod, _T("LaserOn"));
  hr = SetDLPCEnabled(VARIANT_FALSE);
  if (FAILED(hr)) RaiseOnCom(hr, GetUnknown(), kMethod, _T("SetDLPCEnabled"));
}

// Bridges the two error styles: the public setters return an HRESULT, while the apply sequence
// relies on exceptions to stop at the first failure. The object passes itself as callee so the
// setter's error information is kept.
void CCoKeskD::CheckOwnCall(HRESULT hr, const TCHAR* operation, const TCHAR* name) {
  if (FAILED(hr)) RaiseOnCom(hr, GetUnknown(), operation, name);
}

// Sends a complete set of settings in a fixed order, with branches for kSensorKesk and the later
// types. A failure throws at once; what was sent before stays on the controller, as nothing is
// rolled back.
void CCoKeskD::ApplyDeviceSettings(const MDeviceInfoKeskD& settings) {
  FLOW_METHOD(CCoKeskD, "ApplyDeviceSettings");
  static constexpr const TCHAR* kMethod = _T("ApplyDeviceSettings");
  const int t = GetSensorType();
  // Types outside the range from kSensorKesk to kSensorKeskG2 are refused before the first command
  // is sent.
  if (t < kSensorKesk || t > kSensorKeskG2) Raise(kMethod, _T("BadSensorType"));
  const bool firstGeneration = t == kSensorKesk;
  const MDeviceInfoDigitalScanner& scanner = settings.GetScannerSettings();
  // The controller counts with the prescaler it is sent, its low 16 bits.
  const USHORT prescaler = static_cast<USHORT>(scanner.FPGA_CounterPrescaller);
  const MDeviceInfoDigitalChannel& channel = settings.GetChannelSettings();
  USHORT x1 = channel.VideoWin_x1, y1 = channel.VideoWin_y1;
  // Window corners are inclusive, hence the minus one: x1 = 100 with a width of 640 gives x2 =
  // 739, and columns 100 to 739 are 640 columns.
  USHORT x2 = static_cast<USHORT>(x1 + channel.VideoWin_W - 1);
  USHORT y2 = static_cast<USHORT>(y1 + channel.VideoWin_H - 1);

  // Dynamic ROI and subsampling are cleared for the first generation before its window is changed.
  if (firstGeneration) {
    InternalSetDynamicROI(false);
    InternalDisableSubsampling();
  }
  // The full sensor window is set first, so the row and frame delays and the window check do not
  // run against the window left by earlier settings. The wanted window follows after the check.
  InternalSetVideoWindow(0, 0, kSensorLastColumn, kSensorLastRow);
  InternalSetRowDelay(static_cast<USHORT>(channel.RowDelay));
  InternalSetFrameDelay(static_cast<USHORT>(channel.FrameDelay));
  // A rejected window gets a second check with the last argument true. The first failure is only
  // logged; if the second check throws as well, the exception ends the whole apply.
  try {
    CheckVideoWindowSettings(t, x1, y1, x2, y2, false);
  } catch (const MException&) {
    FlowLogError(DismissedError, _T("CheckVideoWindowSettings"), __LINE__, flowScope_);
    CheckVideoWindowSettings(t, x1, y1, x2, y2, true);
  }
  InternalSetVideoWindow(x1, y1, x2, y2);
  // Mode 0 sends nothing. For the first generation subsampling has already been turned off above.
  if (channel.SubsamplMode != 0) {
    InternalEnableSubsampling(channel.SubsamplMode, channel.SubsamplHSub, channel.SubsamplVSub,
                              channel.SubsamplHAvr, channel.SubsamplVAvr);
  }
  InternalSetIntegrationTime(channel.IntergrationTime);
  // Read back after the integration time is set, because the DLPC parameters below need the line
  // count that belongs to the new time.
  const USHORT integrationLines = InternalGetIntegrationLines();
  if (firstGeneration) {
    CComVariant lut;
    const MArray<BYTE>& table = channel.IntensityLUT;
    HRESULT hr = AllocVariantArray(&lut, static_cast<ULONG>(table.GetSize()), VT_UI1,
                                   table.GetSize() ? &table[0] : nullptr);
    if (FAILED(hr)) RaiseOnCom(hr, nullptr, kMethod, _T("AllocVariantArray"));
    CheckOwnCall(SetIntensityLUT(lut), kMethod, _T("SetIntensityLUT"));
    CheckOwnCall(SetIntensityOffset(channel.IntensityOffset), kMethod, _T("SetIntensityOffset"));
  }
  InternalSetIntensityGain(channel.IntensityGain0, channel.IntensityGain1, channel.IntensityGain2,
                           channel.IntensityGain3, channel.IntensityLowLight ? 1 : 0);
  InternalSetDLPC(integrationLines, channel.DLPC_UE_THRESHOLD, channel.DLPC_UE_TARGETLP,
                  channel.DLPC_OE_THRESHOLD, channel.DLPC_OE_TARGETINT, channel.DLPC_TARGETINT,
                  channel.DLPC_SPIKETOLINTERVAL, channel.DLPC_VISEL != 0,
                  channel.DLPC_GREEDY != 0, channel.DLPC_FREEZE != 0, channel.DLPC_PEAK_WIDTH,
                  channel.DLPC_MAX_LP);
  // Enabled or disabled only after its parameters have been sent, so control does not start with
  // the previous ones.
  InternalSetDLPCEnabled(channel.DLPCEnabled);
  CheckOwnCall(SetImageHWCompression(channel.HWImgComprEnabled ? VARIANT_TRUE : VARIANT_FALSE),
               kMethod, _T("SetImageHWCompression"));
  CheckOwnCall(SetImageHWCompressionMethod(channel.HWImgComprMethod), kMethod,
               _T("SetImageHWCompressionMethod"));
  if (firstGeneration) {
    CheckOwnCall(SetImageHWCompressionFixedThreshold(channel.HWImgComprFixedThreshold), kMethod,
                 _T("SetImageHWCompressionFixedThreshold"));
    CheckOwnCall(SetImageHWCompressionDynamicThreshold(channel.HWImgComprDynamicThreshold),
                 kMethod, _T("SetImageHWCompressionDynamicThreshold"));
    CheckOwnCall(SetImageHWCompressionMaxCentroidWidth(
                     static_cast<USHORT>(channel.HWImgComprMaxSegmentWidth)),
                 kMethod, _T("SetImageHWCompressionMaxCentroidWidth"));
    CheckOwnCall(SetImageHWCompressionMaxCentroidCntPerLine(channel.HWImgComprMaxSegmentsPerLine),
                 kMethod, _T("SetImageHWCompressionMaxCentroidCntPerLine"));
    // Sent ahead of the repeat pulse settings, whose tick counts are computed from the same
    // prescaler.
    CheckOwnCall(SetFPGACounterPrescaller(prescaler),
                 kMethod, _T("SetFpgaCounterPrescaler"));
    CComVariant lut;
    const MArray<USHORT>& table = channel.LaserPowerLinearizTable;
    HRESULT hr = AllocVariantArray(&lut, static_cast<ULONG>(table.GetSize()), VT_UI2,
                                   table.GetSize() ? &table[0] : nullptr);
    if (FAILED(hr)) RaiseOnCom(hr, nullptr, kMethod, _T("AllocVariantArray"));
    CheckOwnCall(SetLinearisationLPLUT(lut), kMethod, _T("SetLinearisationLpLut"));
  }
  CheckOwnCall(SetTriggerActiveState(scanner.TrigrActiveState ? VARIANT_TRUE : VARIANT_FALSE),
               kMethod, _T("SetTriggerActiveState"));
  // The stored value is divided by a million to get seconds, so 250 becomes 0.00025. The divisor
  // is a floating-point number; integer division would turn anything below 1000000 into 0.
  CheckOwnCall(SetTriggerSinglePulseDelayS(scanner.TrigrSinglePulseDelay / 1000000.0), kMethod,
               _T("SetTriggerSinglePulseDelayS"));
  if (firstGeneration) {
    // Uses the shortened prescaler and not the stored field, so the ticks match what the
    // controller received: a stored 65537 is sent as 1 and must be counted as 1.
    CheckOwnCall(SetTriggerRepeatPulseDelay(
                     TriggerTicks(scanner.TrigrRepeatPulseDelay, prescaler)),
                 kMethod, _T("SetTriggerRepeatPulseDelay"));
  }
  CheckOwnCall(SetTriggerPulseWidthS(scanner.TrigrSinglePulseWidth / 1000000.0), kMethod,
               _T("SetTriggerPulseWidthS"));
  // The generations part here: later types take a skip count, while the first takes repeat pulse
  // width, repeat count and skipped ROI frames.
  if (!firstGeneration) {
    CheckOwnCall(SetTriggerSkipPulseCount(static_cast<USHORT>(scanner.TrigrSkipCount)), kMethod,
                 _T("SetTriggerSkipPulseCount"));
  } else {
    CheckOwnCall(SetTriggerRepeatPulseWidth(
                     TriggerTicks(scanner.TrigrRepeatPulseWidth, prescaler)),
                 kMethod, _T("SetTriggerRepeatPulseWidth"));
    CheckOwnCall(SetTriggerRepeatPulseCount(static_cast<USHORT>(scanner.TrigrRepeatPulseCount)),
                 kMethod, _T("SetTriggerRepeatPulseCount"));
    // The first generation has no skip count, so a nonzero one is reported as an error instead of
    // being dropped silently. The settings above have been sent by then.
    if (static_cast<USHORT>(scanner.TrigrSkipCount) != 0) {
      Raise(kMethod, _T("SetTriggerSkipPulseCountNotSupported"));
    }
    CheckOwnCall(SetDynamicROISkippedFrames(static_cast<USHORT>(channel.DROISkippedFrames)),
                 kMethod, _T("SetDynamicRoiSkippedFrames"));
  }
  // A fixed laser power is sent only with DLPC off; when it is on, the stored power is left
  // unsent.
  if (!channel.DLPCEnabled) {
    CheckOwnCall(SetLaserPower(channel.LaserPower), kMethod, _T("SetLaserPower"));
  }
}

// Reads the document over a copy of the current device info, applies the copy, and stores it once
// the controller has accepted everything.
HRESULT CCoKeskD::ApplySettings(BSTR settings, BSTR settingsClass) {
  FLOW_METHOD(CCoKeskD, "ApplySettings");
  static constexpr const TCHAR* kMethod = _T("ApplySettings");
  return CatchingControl(kMethod, IID_DICoKeskDControl, [&] {
    MInFilerTaggedXml reader(DocumentText(settings), kSettingsDocumentRoot);
    MFilerTagged filer(&reader, nullptr);
    MDeviceInfoKeskD copy = GetDeviceInfo();
    // The class name must match exactly; a null or empty one is refused as well. This happens
    // before any command is sent.
    if (DocumentText(settingsClass) != MString(kDeviceInfoClass)) {
      Raise(kMethod, _T("InvalidSettingsClass"));
    }
    const MDeviceInfoKeskD defaults;
    if (!reader.IsValid() || !copy.Read(filer, kDeviceInfoClass, defaults)) Raise(kMethod, _T("Read"));
    ApplyDeviceSettings(copy);
    // The lock covers just the assignment and is taken after the apply, so it is not held here
    // during the controller commands and the events they raise.
    std::lock_guard lock(m_cacheLock);
    m_deviceInfo = copy;
  });
}

HRESULT CCoKeskD::StopCapture() {
  // Stopping without a link counts as success, so callers may stop without checking the connection
  // first.
  if (!m_client->IsConnected()) return S_OK;
  return SendCommand(_T("StopCapture"), _T("CmdStopCapture"), IID_DICoKeskDImageGrabber,
                     [](IKeskDClientCtrl& ctrl) { return ctrl.CmdStopCapture(); });
}

// Applies settings, starts the capture, then publishes the image queue. Any failure returns before
// the next step, so the capture does not start on settings that were only partly applied.
HRESULT CCoKeskD::StartCapture(BSTR measureSettings) {
  FLOW_METHOD(CCoKeskD, "StartCapture");
  if (!DocumentText(measureSettings).IsEmpty()) {
    CComBSTR deviceInfoClass(u"MDeviceInfoKeskD");
    const HRESULT hr = ApplySettings(measureSettings, deviceInfoClass);
    if (FAILED(hr)) return hr;
  } else {
    // Without a document the current device info is sent again, so the capture still starts from a
    // full set of settings.
    const HRESULT hr = CatchingControl(_T("StartCapture"), IID_DICoKeskDControl,
                                       [&] { ApplyDeviceSettings(GetDeviceInfo()); });
    if (FAILED(hr)) return hr;
  }
  const HRESULT hr =
      SendCommand(_T("StartCapture"), _T("CmdStartCapture"), IID_DICoKeskDControl,
                  [](IKeskDClientCtrl& ctrl) { return ctrl.CmdStartCapture(); });
  if (FAILED(hr)) return hr;
  // WaitForNewImage takes its queue from this member, so it is set only after the controller has
  // started.
  m_frameQueue.store(m_client->GetImageQueue());
  return S_OK;
}

// Builds the local path of the map from the scanner profile. An unreadable profile and a file name
// that ConfinedConfigurationPath answers with an empty path both end in the same error, so callers
// never receive an empty path.
std::string CCoKeskD::CalibrationMapFile(const TCHAR* operation) {
  MScannerProfile profile;
  MString configuration;
  const bool read = CCoMFOVCalibrationKeskD::LoadScannerProfile(profile);
  CCoMFOVCalibrationKeskD::GetConfigurationFileName(configuration, false);
  const std::string file = read ? CCoMFOVCalibrationKeskD::ConfinedConfigurationPath(
                                      configuration, profile.GetCalibrationMapFileName())
                                : std::string();
  if (file.empty()) {
    MError error(kControlClassName, operation, _T("CalibrationMapFileName"));
    error.AddParameter(_T("fileName"), profile.GetCalibrationMapFileName());
    throw MException(error);
  }
  return file;
}

// Replaces the local map with the controller's and keeps the previous one aside until the download
// has succeeded. For a local map.scm the copy is map.scm.old.
void CCoKeskD::InternalDownloadCalibrationMap() {
  static constexpr const TCHAR* kOperation = _T("InternalDownloadCalibrationMap");
  const std::string file = CalibrationMapFile(kOperation);
  const std::string old = file + ".old";
  // A leftover copy has to go first, because on Windows a rename fails when the target exists. The
  // results of both calls are ignored, as there may be no earlier file.
  std::remove(old.c_str());
  std::rename(file.c_str(), old.c_str());
  // Read from the registry for each download, so a changed limit applies from the next one without
  // a restart.
  m_client->SetDownloadLimit(ReadDownloadLimit());
  if (m_client->GetClientCtrl()->CmdDownloadFile(kControllerCalibrationMap, file.c_str(), nullptr,
                                                 0) != 0) {
    MException chain = LinkErrorChain(kOperation, _T("CmdDownloadFile"));
    // Removes whatever the failed download left behind, which also clears the name for the rename
    // back. If there was no earlier map, none remains.
    std::remove(file.c_str());
    std::rename(old.c_str(), file.c_str());
    throw chain;
  }
  std::remove(old.c_str());
}

HRESULT CCoKeskD::DownloadCalibrationMap() {
  return CatchingControl(_T("DownloadCalibrationMap"), IID_DICoKeskDFileAccess,
                         [&] { InternalDownloadCalibrationMap(); });
}

HRESULT CCoKeskD::UploadCalibrationMap() {
  static constexpr const TCHAR* kMethod = _T("UploadCalibrationMap");
  std::string file;
  // The path helper throws, so it runs inside CatchingControl; the upload reports through
  // SendCommand and is kept outside. The path is held in a local that outlives the command.
  const HRESULT hr = CatchingControl(kMethod, IID_DICoKeskDFileAccess,
                                     [&] { file = CalibrationMapFile(kMethod); });
  if (FAILED(hr)) return hr;
  return SendCommand(kMethod, _T("CmdUploadFile"), IID_DICoKeskDFileAccess,
                     [&](IKeskDClientCtrl& ctrl) {
                       return ctrl.CmdUploadFile(file.c_str(), kUploadedCalibrationMap, nullptr, 0);
                     });
}
