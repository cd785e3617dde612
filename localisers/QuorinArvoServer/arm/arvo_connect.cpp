// Connecting to the arm: the configured serial port, the arm's TCP address, the detected USB
// serial ports, then every other detected port; a link is taken when the arm stops streaming
// and twice reports the same plausible serial number. Then the arm's files are loaded.
#include <cstring>

#include "localisers/QuorinArvoServer/arm/arvo_librarystate.h"
#include "localisers/QuorinArvoServer/arm/arvo_log.h"
#include "platform/chars/utf.h"
#include "platform/registry/registry.h"
#include "platform/serial/setupapi.h"
#include "platform/time/last_error.h"

namespace arvo {
namespace {

// Bounds both the static port table and the tried flags in Connect, so a port index valid for one
// is valid for the other.
constexpr int kMaxPorts = 256;
constexpr DWORD kFieldChars = 260;

cArvo_Library& Lib() { return cArvo_Library::Instance(); }

MString LinkFile() { return Lib().folder + MString(_T("Arvo_Configuration.ini")); }

// Tries one port and returns 0 with the link left open and lastPort set; each failure after the
// link has opened closes it again. 10 means the link did not open, 12 that the serial number was
// not accepted, and other values are passed on from the failed command. Connect passes port 0 and
// baud rate 0 for its TCP attempt.
int TryPort(unsigned port, unsigned baud, unsigned queue, stArvoInfo* info) {
  cArvo_Library& lib = Lib();
  lib.lastPort = 0;
  cArvo_ConnectionParameters parameters{port, baud, queue, 0};
  if (lib.Arm().Connect(parameters).IsError()) return 10;
  // Streaming has to end before Info asks anything, because an arm still sending frames would mix
  // them with the replies. The mode goes back to 0 to match.
  cArvo_Result stop = lib.Arm().Cmd_StopStreamMode();
  if (stop.IsError()) {
    int status = stop.Status();
    lib.Arm().Disconnect();
    return status;
  }
  lib.mode = 0;
  stArvoInfo first{};
  int firstStatus = Info(&first);
  int secondStatus = Info(info);
  // Info reports success as 8, not 0. This exit needs both readings to fail; one failure alone
  // goes on to the checks below.
  if (firstStatus != 8 && secondStatus != 8) {
    lib.Arm().Disconnect();
    return secondStatus;
  }
  // The second reading decides. DecodeSerial does not check that its bytes are digits, so noise
  // can give a number outside 0 to 999999: six zero bytes give -5333328.
  bool plausible = secondStatus == 8 && info->serial >= 0 && info->serial <= 999999;
  // The first reading can veto the port only when it succeeded with a number up to 999999 that
  // differs from the second one.
  bool agree = firstStatus != 8 || first.serial > 999999 || first.serial == info->serial;
  if (plausible && agree) {
    lib.lastPort = port;
    return 0;
  }
  lib.Arm().Disconnect();
  return 12;
}

// Writes the configuration file back when setting the port changed it. A failed write is logged
// and nothing more, so the connection stays up. Connect passes 0 here after a TCP connection.
void SavePort(cArvo_TagFile& file, int port) {
  file.Set("[COM]", std::to_string(port));
  if (file.Changed() && !file.Write(LinkFile())) {
    cArvo_Log::Instance().Write(LOG_ERR, _T("Failed to save file \"%s\""),
                                static_cast<const TCHAR*>(LinkFile()));
  }
}

}  // namespace

// Reads all files of one arm into locals and copies them to the library at the end, so a failure
// (11) leaves the earlier configuration and parameters in place, with filesLoaded false.
int LoadArmFiles(cArvo_Library& lib, int serial) {
  lib.filesLoaded = false;
  cArvo_ArmConfig config;
  if (!ReadArmConfiguration(ArmFileName(lib.folder, serial, _T(".ini")), serial, &config)) return 11;
  cArvo_Parameters parameters;
  if (!ReadZones(ArmFileName(lib.folder, serial, _T(".oor")), &parameters)) return 11;
  MString plain = ArmFileName(lib.folder, serial, _T(".par"));
  MString local = ArmFileName(lib.folder, serial, _T("Local.par"));
  if (plain.GetLength() > 260 || local.GetLength() > 260) return 11;
  // Each candidate file is read into its own copy of the parameters that ReadZones filled, so a
  // partly read file cannot disturb the other.
  cArvo_Parameters plainRead = parameters;
  cArvo_Parameters localRead = parameters;
  bool hasPlain = ReadParameters(plain, config.axes, &plainRead);
  bool hasLocal = ReadParameters(local, config.axes, &localRead);
  // Equal results mean that both files were readable, which leaves the choice open, or that
  // neither was.
  if (hasPlain == hasLocal) {
    cArvo_Log::Instance().Write(LOG_ERR, _T("Exactly one of \"%s\" and \"%s\" must be readable"),
                                static_cast<const TCHAR*>(plain), static_cast<const TCHAR*>(local));
    return 11;
  }
  lib.config = config;
  lib.parameters = hasPlain ? plainRead : localRead;
  // activeProbe counts from 1 and indexes probes with one subtracted, so it must lie in 1 to 5
  // before the next line. A valid selection survives a reload, but its touch trigger is taken from
  // the new parameters.
  if (lib.activeProbe < 1 || lib.activeProbe > 5) lib.activeProbe = 1;
  lib.activeTouchTrigger = lib.parameters.probes[lib.activeProbe - 1].touchTrigger;
  lib.filesLoaded = true;
  return 0;
}

// Fills records with the present serial ports and returns how many are complete. The count
// advances at the very end of the loop body, so a device that fails at any step leaves its slot
// for the next device.
int FindExistingComPorts(stArvoComPort* records, int capacity) {
  cArvo_Log& log = cArvo_Log::Instance();
  HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_COMPORT, nullptr, nullptr,
                                      DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_DEVINFO_HANDLE) {
    log.Write(LOG_ERR, _T("SetupDiGetClassDevs() failed (%u)"), GetLastError());
    return 0;
  }
  int count = 0;
  SP_DEVINFO_DATA data{};
  // SetupAPI checks this size, and enumeration fails if it is not set beforehand.
  data.cbSize = sizeof(data);
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &data); ++i) {
    DWORD required = 0;
    // This call asks for the needed length and is expected to fail with ERROR_INSUFFICIENT_BUFFER;
    // any other error skips the device.
    if (!SetupDiGetDeviceInstanceIdW(set, &data, nullptr, 0, &required) &&
        GetLastError() != static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) {
      log.Write(LOG_ERR, _T("SetupDiGetDeviceInstanceId(%u) for get size failed (%u)"), i, GetLastError());
      continue;
    }
    if (count >= capacity) {
      log.Write(LOG_ERR, _T("FindExistingComPorts: max port count of %d exceeded"), capacity);
      break;
    }
    // The identifier and its terminator must fit the record's field.
    if (required > kFieldChars) {
      log.Write(LOG_ERR, _T("FindExistingComPorts: buffer not sufficient to store port name of %d characters!"),
                static_cast<int>(required));
      continue;
    }
    stArvoComPort& record = records[count];
    if (!SetupDiGetDeviceInstanceIdW(set, &data, record.instanceId, kFieldChars, nullptr)) {
      log.Write(LOG_ERR, _T("SetupDiGetDeviceInstanceId(%u) failed (%u)"), i, GetLastError());
      continue;
    }
    MString path;
    path.Format(_T("System\\CurrentControlSet\\Enum\\%s\\Device Parameters"), record.instanceId);
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS) {
      log.Write(LOG_ERR, _T("RegOpenKeyEx(%s) failed (%u)"), static_cast<const TCHAR*>(path), rc);
      continue;
    }
    DWORD size = 0;
    DWORD type = 0;
    // Without a data buffer the query returns just the size, in bytes rather than characters.
    rc = RegQueryValueExW(key, u"PortName", nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS) {
      log.Write(LOG_ERR, _T("RegQueryValueEx(\"PortName\") for size failed (%u)"), rc);
      RegCloseKey(key);
      continue;
    }
    if (size >= 2 * kFieldChars + 2) {
      log.Write(LOG_ERR, _T("buffer not sufficient to store port name of %d characters!"),
                static_cast<int>(size / 2));
      RegCloseKey(key);
      continue;
    }
    // Registry strings need not end in a terminator. Clearing the field and offering all but its
    // last character keeps the name terminated.
    std::memset(record.portName, 0, sizeof(record.portName));
    size = sizeof(record.portName) - sizeof(char16_t);
    rc = RegQueryValueExW(key, u"PortName", nullptr, &type, reinterpret_cast<BYTE*>(record.portName), &size);
    // Closed before the result is looked at, so the exits below need not close the key.
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) {
      log.Write(LOG_ERR, _T("RegQueryValueEx(\"PortName\") failed (%u)"), rc);
      continue;
    }
    std::u16string name = record.portName;
    size_t com = name.find(u"COM");
    if (com == std::u16string::npos) {
      log.Write(LOG_ERR, _T("Unable to find a COM port in PortName for %s"), record.instanceId);
      continue;
    }
    record.port = 0;
    // Reads the digits after the first "COM": for COM12 the port goes 0, 1, 12. The loop stops
    // once the value reaches 100000, so it cannot exceed 999999 or overflow.
    for (size_t k = com + 3; k < name.size() && name[k] >= u'0' && name[k] <= u'9' && record.port < 100000; ++k) {
      record.port = record.port * 10 + static_cast<unsigned>(name[k] - u'0');
    }
    log.Write(LOG_INFO, _T("Device %s matched as %s"), record.instanceId, record.portName);
    ++count;
  }
  // Both ways out of the loop, the end of the list and the full table, come here, so the device
  // list is released once.
  if (!SetupDiDestroyDeviceInfoList(set)) {
    log.Write(LOG_ERR, _T("SetupDiDestroyDeviceInfoList() failed (%u)"), GetLastError());
  }
  return count;
}

// Returns 0 on success, unlike Info and Disconnect, whose success value is 8. Attempts run in a
// fixed order and stop at the first port that TryPort accepts.
int Connect() {
  cArvo_Library& lib = Lib();
  cArvo_Log& log = cArvo_Log::Instance();
  log.SwitchOnDebuggerOutput();
  cArvo_TagFile file;
  if (!ReadLinkConfiguration(LinkFile(), &file, &lib.link)) {
    log.Write(LOG_ERR, _T("Cannot read file \"%s\""), static_cast<const TCHAR*>(LinkFile()));
    return 11;
  }
  log.SetMask(static_cast<DWORD>(lib.link.logLevel));
  // Checked before Disconnect, so a link that is already open is left alone when the configuration
  // lacks a usable port or baud rate.
  if (lib.link.port == -1 || lib.link.baudRate == -1) return 11;
  lib.Arm().Disconnect();
  lib.mode = 0;
  // Static, so the table is shared by all calls and keeps old entries; just the first found
  // records belong to this call.
  static stArvoComPort ports[kMaxPorts];
  int found = FindExistingComPorts(ports, kMaxPorts);
  const auto configured = static_cast<unsigned>(lib.link.port);
  const auto baud = static_cast<unsigned>(lib.link.baudRate);
  const auto queue = static_cast<unsigned>(lib.link.bufferSize);
  stArvoInfo info{};
  int status = TryPort(configured, baud, queue, &info);
  unsigned answered = configured;
  int savedPort = static_cast<int>(configured);
  if (status != 0) {
    log.Write(LOG_ERR, _T("Connect() failed for preconfigured port COM%u with error %u"), configured,
              static_cast<unsigned>(status));
    lib.Arm().Disconnect();
    status = TryPort(0, 0, queue, &info);
    savedPort = 0;
  }
  if (status != 0) {
    log.Write(LOG_ERR, _T("Connect() failed for TCP"));
    lib.Arm().Disconnect();
    bool tried[kMaxPorts] = {};
    // Pass 0 takes devices whose identifier starts with "USB", pass 1 the remaining ones. With
    // COM1 on the board, COM3 on USB and COM5 configured, COM3 is tried first, then COM1, and COM5
    // is skipped because it has already failed.
    for (int pass = 0; pass < 2 && status != 0; ++pass) {
      for (int i = 0; i < found && status != 0; ++i) {
        std::u16string id = ports[i].instanceId;
        if (tried[i] || ports[i].port == configured || (pass == 0 && id.rfind(u"USB", 0) != 0)) {
          continue;
        }
        tried[i] = true;
        status = TryPort(ports[i].port, baud, queue, &info);
        if (status == 0) {
          answered = ports[i].port;
          savedPort = static_cast<int>(answered);
        } else {
          log.Write(LOG_ERR, _T("Connect() failed for auto detected port COM%u (%s) with error %u"),
                    ports[i].port, ports[i].instanceId, static_cast<unsigned>(status));
          lib.Arm().Disconnect();
        }
      }
    }
    if (status != 0) return status;
  }
  log.Write(LOG_ERR, _T("Connect() succeeded on port COM%u"), answered);
  // The serial number from TryPort selects the files. If they cannot be loaded the link is closed
  // and the port is not saved.
  if (int loaded = LoadArmFiles(lib, info.serial)) {
    lib.Arm().Disconnect();
    return loaded;
  }
  SavePort(file, savedPort);
  return 0;
}

}  // namespace arvo
