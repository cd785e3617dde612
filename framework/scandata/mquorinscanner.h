// MQuorinScanner: the scanner description held by a calibration file: the channel count of
// the file forms, one calibration map per channel (up to three) and the scanner properties.
// The binary form (version 13; versions 1 to 12 are converted by MLegacyCalibrationConverter)
// is the calibration file; the tagged form serves calibration files in tagged ASCII text.
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/math/mtransform.h"
#include "framework/scandata/mcalibrationmap.h"
#include "framework/scandata/mfgprofile.h"
#include "framework/scandata/mfieldofview.h"
#include "framework/scandata/mscannerproperties.h"
#include "platform/types/wintypes.h"

class MQuorinScanner {
 public:
  static constexpr BYTE kVersion = 13;
  static constexpr int kMaxChannels = 3;

  // channels is taken unchecked.
  explicit MQuorinScanner(LONG channels = 1);
  MQuorinScanner(const MQuorinScanner& other);
  MQuorinScanner& operator=(const MQuorinScanner& other) { return Assign(other); }
  ~MQuorinScanner() = default;

  // Channels, the maps of channels 0 to Channels - 1 (at most three) and the properties;
  // maps at or above the new count keep their content; the version becomes -1.
  MQuorinScanner& Assign(const MQuorinScanner& other);

  LONG GetChannelCount() const { return m_channels; }
  void SetChannelCount(LONG channels) { m_channels = channels; }
  // 3 for the three-channel scanner types (2, 4, 16, 17, 18, 22, 23), else 1.
  int GetNumberOfChannels() const;
  static bool IsValidChannel(int channel) { return channel >= 0 && channel < kMaxChannels; }
  // The per-channel accessors throw MException ("InvalidChannel") for an index outside 0..2.
  MCalibrationMap& GetCalibrationMap(int channel);
  const MCalibrationMap& GetCalibrationMap(int channel) const;
  void SetCalibrationMap(int channel, const MCalibrationMap& map);
  const MFieldOfView& GetFieldOfView(int channel) const;
  const MTransform3D& GetLaser2Scanner(int channel) const;

  const MScannerProperties& GetProperties() const { return m_properties; }
  MScannerProperties& GetProperties() { return m_properties; }
  void GetProperties(MScannerProperties& out) const { out = m_properties; }
  void SetProperties(const MScannerProperties& properties) { m_properties = properties; }
  // The version of the form last read (-1 after construction and copies).
  int GetReadVersion() const { return m_version; }
  static BYTE GetVersion() { return kVersion; }

  LONG GetFirstLine() const { return m_properties.GetFirstLine(); }
  void SetFirstLine(LONG line) { m_properties.SetFirstLine(line); }
  LONG GetNumActiveLine() const { return m_properties.GetNumActiveLine(); }
  void SetNumActiveLine(LONG count) { m_properties.SetNumActiveLine(count); }
  LONG GetLaserType() const { return m_properties.GetLaserType(); }
  bool SetLaserType(LONG type) { return m_properties.SetLaserType(type); }
  LONG GetFrameRate() const { return m_properties.GetFrameRate(); }
  bool SetFrameRate(LONG rate) { return m_properties.SetFrameRate(rate); }
  MFGProfile& GetFGProfile(MFGProfile& profile) const { return m_properties.GetFGProfile(profile); }
  bool SetFGProfile(const MFGProfile& profile) {
    m_properties.SetFGProfile(profile);
    return true;
  }
  const MTransform3D& GetAutoJoint() const { return m_properties.GetAutoJoint(); }
  void SetAutoJoint(const MTransform3D& t) { m_properties.SetAutoJoint(t); }
  bool GetHasTransfo() const { return m_properties.GetHasTransfo(); }
  const MGuidVersioned& GetGuid() const { return m_properties.GetGuid(); }
  bool RenewGuid() { return m_properties.RenewGuid(); }
  void IncrementGuidVersion() { m_properties.IncrementGuidVersion(); }
  const MString& GetInfo() const { return m_properties.GetInfo(); }
  void SetInfo(const MString& info) { m_properties.SetInfo(info); }
  const MString& GetUpdateInfo() const { return m_properties.GetUpdateInfo(); }
  void SetUpdateInfo(const MString& info) { m_properties.SetUpdateInfo(info); }
  double GetSigma() const { return m_properties.GetSigma(); }
  void SetSigma(double sigma) { m_properties.SetSigma(sigma); }

  // Version byte 1 to 13: 13 is the channel count (1 or 3), the channels' maps and the
  // properties; older versions go to the legacy converter. Any other version, or a count other
  // than 1 or 3, gives false without reading further.
  bool ReadBinary(MFiler& filer);
  // Version 13, Channels as it stands and the maps of channels 0 to Channels - 1; false when
  // Channels is above three (the description holds three maps only).
  bool WriteBinary(MFiler& filer) const;
  // The group of tag holding "Version" (13 and up), "Channels" (1 or 3), "Properties" and
  // "Map0".. per channel, each read with the defaults description's value as default.
  bool ReadTagged(MFilerTagged& filer, const MString& tag, const MQuorinScanner& deflt);
  bool WriteTagged(MFilerTagged& filer, const MString& tag) const;

  // A calibration file: tagged ASCII text with the outermost group "Calibration" when the name
  // ends in ".asc" (any case), else the binary form.
  static bool IsAsciiFileName(const MString& name);
  bool ReadFile(const MString& name);
  bool WriteFile(const MString& name) const;

  void Print() const;

 private:
  // The number of maps the forms hold: Channels limited to 0..3.
  int StoredMaps() const;
  bool ReadTaggedBody(MFilerTagged& filer, const MQuorinScanner& deflt);
  bool WriteTaggedBody(MFilerTagged& filer) const;

  LONG m_channels;
  MCalibrationMap m_maps[kMaxChannels];
  MScannerProperties m_properties;
  int m_version = -1;
};
