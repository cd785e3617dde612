// MDeviceInfoBrioD: the device info of a three-channel BrioD sensor controller: the scanner
// part followed by the parts of channels 0, 1 and 2.
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/scandata/mdeviceinfodigitalchannel.h"
#include "framework/scandata/mdeviceinfodigitalscanner.h"
#include "platform/types/wintypes.h"

class MDeviceInfoBrioD {
 public:
  static constexpr BYTE kClassVersion = 1;
  static constexpr int kChannelCount = 3;

  MDeviceInfoBrioD() = default;
  MDeviceInfoBrioD(const MDeviceInfoBrioD& other) = default;
  MDeviceInfoBrioD& operator=(const MDeviceInfoBrioD& other) = default;
  ~MDeviceInfoBrioD() = default;

  void SetDefaults() { *this = MDeviceInfoBrioD(); }

  MDeviceInfoDigitalScanner& GetScannerSettings() { return m_scanner; }
  const MDeviceInfoDigitalScanner& GetScannerSettings() const { return m_scanner; }
  void SetScannerSettings(const MDeviceInfoDigitalScanner& scanner) { m_scanner = scanner; }
  // Channel index 0 to 2; any other raises MException
  // ("MDeviceInfoBrioD", method, "InvalidChannelIndex").
  MDeviceInfoDigitalChannel& GetChannelSettings(int index);
  const MDeviceInfoDigitalChannel& GetChannelSettings(int index) const;
  void SetChannelSettings(int index, const MDeviceInfoDigitalChannel& channel);

  // Version 1 exactly: the scanner part's record, then the three channels' records.
  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;
  // Group tag: "Version" 1, "ScannerSettings", "ChannelSettings0" to "ChannelSettings2".
  bool ReadTagged(MFilerTagged& filer, const MString& tag, const MDeviceInfoBrioD& deflt);
  bool WriteTagged(MFilerTagged& filer, const MString& tag) const;

  void Print() const;

 private:
  MDeviceInfoDigitalScanner m_scanner;
  MDeviceInfoDigitalChannel m_channels[kChannelCount];
};
