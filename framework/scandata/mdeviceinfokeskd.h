// MDeviceInfoKeskD: the device info of a one-channel KeskD sensor controller: the scanner part
// followed by one channel part.
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/scandata/mdeviceinfodigitalchannel.h"
#include "framework/scandata/mdeviceinfodigitalscanner.h"
#include "platform/types/wintypes.h"

class MDeviceInfoKeskD {
 public:
  static constexpr BYTE kClassVersion = 2;
  static constexpr LONG kTaggedVersion = 2;

  MDeviceInfoKeskD() = default;
  MDeviceInfoKeskD(const MDeviceInfoKeskD& other) = default;
  MDeviceInfoKeskD& operator=(const MDeviceInfoKeskD& other) = default;
  ~MDeviceInfoKeskD() = default;

  void SetDefaults() { *this = MDeviceInfoKeskD(); }

  MDeviceInfoDigitalScanner& GetScannerSettings() { return m_scanner; }
  const MDeviceInfoDigitalScanner& GetScannerSettings() const { return m_scanner; }
  void SetScannerSettings(const MDeviceInfoDigitalScanner& scanner) { m_scanner = scanner; }
  MDeviceInfoDigitalChannel& GetChannelSettings() { return m_channel; }
  const MDeviceInfoDigitalChannel& GetChannelSettings() const { return m_channel; }
  void SetChannelSettings(const MDeviceInfoDigitalChannel& channel) { m_channel = channel; }

  // Version 2: the two parts' records; version 1: one flat record. Writes version 2.
  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;
  // The flat version-1 record, for the legacy profile writer.
  bool WriteBinaryVersion1(MFiler& filer) const;

  // Group tag: "Version" (2, or 1 for the flat list), then "ScannerSettings" and
  // "ChannelSettings".
  bool ReadTagged(MFilerTagged& filer, const MString& tag, const MDeviceInfoKeskD& deflt);
  bool WriteTagged(MFilerTagged& filer, const MString& tag) const;
  // The group forms under the names the measurement settings conversions use.
  bool Read(MFilerTagged& filer, const MString& tag, const MDeviceInfoKeskD& deflt) {
    return ReadTagged(filer, tag, deflt);
  }
  bool Write(MFilerTagged& filer, const MString& tag) const { return WriteTagged(filer, tag); }

  void Print() const;

 private:
  bool ReadBinaryVersion1(MFiler& filer);
  bool ReadTaggedVersion1(MFilerTagged& filer, const MDeviceInfoKeskD& deflt);

  MDeviceInfoDigitalScanner m_scanner;
  MDeviceInfoDigitalChannel m_channel;
};
