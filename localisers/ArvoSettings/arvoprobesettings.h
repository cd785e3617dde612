// The probe database of one Arvo arm: its probes, each with the history of its tip
// calibrations, the active probe and the autodetection switch; and its tagged XML form
// (root "MFilerTaggedXml", the database under "Probes", one probe under "ProbeInfo"), which is
// both the content of the database file ("%06d.mpdb" after the arm's serial number) and what
// the probe manager hands out and takes back. Versions 0 and 1 of every record are read.
//
// Lists are read as "<tag>Size" and "<tag>0", "<tag>1", ...: without the size up to the first
// element missing, and up to the first element that does not read. Each element is read into
// a fresh record, so a value missing in one element never takes the previous element's.
#pragma once

#include <vector>

#include "framework/core/mstring.h"
#include "framework/filers/mfilertagged.h"
#include "platform/types/wintypes.h"

// One tip calibration (version 1).
struct MArvoProbeCalibrationInfo {
  MArvoProbeCalibrationInfo();
  virtual ~MArvoProbeCalibrationInfo() = default;
  MArvoProbeCalibrationInfo(const MArvoProbeCalibrationInfo&) = default;
  MArvoProbeCalibrationInfo& operator=(const MArvoProbeCalibrationInfo&) = default;

  virtual bool Read(MFilerTagged& filer, const MString& tag, const MArvoProbeCalibrationInfo& d);
  virtual bool Write(MFilerTagged& filer, const MString& tag) const;

  double OffsetX = 0.0;  // mm
  double OffsetY = 0.0;
  double OffsetZ = 0.0;
  DWORD CalDate;  // seconds since 1970 (UTC), low 32 bits; construction time by default
  double CalStdDev = 0.0;
  double CalCondNum = 0.0;
  LONG CalMethod = -1;  // -1 none, 0 CMS, 1 cone static, 2 cone dynamic, 3 sphere, 4 plane
};

// The calibrations of one probe (version 1).
struct MArvoProbeCalibration {
  virtual ~MArvoProbeCalibration() = default;

  virtual bool Read(MFilerTagged& filer, const MString& tag, const MArvoProbeCalibration& d);
  virtual bool Write(MFilerTagged& filer, const MString& tag) const;

  // The entry at ActiveCalibration, or null.
  const MArvoProbeCalibrationInfo* GetActiveCalibration() const;
  // replaceActive with a valid active index: copies record over it; otherwise appends a copy
  // and, with makeActive, makes it the active one.
  void AddCalibration(const MArvoProbeCalibrationInfo& record, bool makeActive, bool replaceActive);

  LONG ActiveCalibration = -1;
  std::vector<MArvoProbeCalibrationInfo> CalibrationInfo;
};

inline constexpr LONG kProbeHard = 64;
inline constexpr LONG kProbeRenishaw = 128;  // touch trigger: the arm's electronic probe
inline constexpr LONG kProbeFloating = 192;

// One probe (version 2).
struct MArvoProbe {
  virtual ~MArvoProbe() = default;

  virtual bool Read(MFilerTagged& filer, const MString& tag, const MArvoProbe& d);
  virtual bool Write(MFilerTagged& filer, const MString& tag) const;

  bool IsElectronic() const { return TypeInfo == kProbeRenishaw; }

  MString Name;
  double Diameter = 0.0;  // mm
  LONG TypeInfo = kProbeFloating;
  double Debounce = 0.0;  // s
  MArvoProbeCalibration Calibrations;
  DWORD SerialNo = 0;  // as the arm reports it; 0 when none was recorded
};

// The database root (version 2).
struct MArvoProbeSettings {
  virtual ~MArvoProbeSettings() = default;

  virtual bool Read(MFilerTagged& filer, const MString& tag, const MArvoProbeSettings& d);
  virtual bool Write(MFilerTagged& filer, const MString& tag) const;

  MArvoProbe* GetProbe(LONG index);
  const MArvoProbe* GetProbe(LONG index) const;
  const MArvoProbe* GetActiveProbe() const { return GetProbe(ActiveProbe); }
  // The index when valid, else -1.
  void SetActiveProbe(LONG index);
  LONG AddProbe(const MArvoProbe& probe);
  bool GetAutodetect() const { return Atodetect; }
  void SetAutodetect(bool on) { Atodetect = on; }
  // The index of the last probe of this kind and serial number (16 bits); -1 for none, or
  // when kind or serial is 0.
  LONG FindProbe(LONG kind, DWORD serial) const;

  std::vector<MArvoProbe> ProbeInfo;
  LONG ActiveProbe = -1;
  bool Atodetect = true;
};

// A record with its document form.
template <class T>
class cXMLStorage : public T {
 public:
  // Replaces the content by the document's; a failed read leaves it unchanged.
  bool LoadFromXml(const MString& text);
  bool LoadFromFile(const MString& path);
  bool SaveToXml(MString& text) const;
  bool SaveToFile(const MString& path) const;
};

// The database file of an arm in folder (which ends with a separator): "%06d." of the serial
// number ("000000." when not positive) and the extension.
MString ProbeDatabaseFileName(const MString& folder, LONG serial, const TCHAR* extension);
