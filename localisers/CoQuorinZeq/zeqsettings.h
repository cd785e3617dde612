// stZeqSettings: the qualification's configuration, and the settings document that holds it
// under the group "ZeqSettings" of a tagged XML document with the root "MFilerTaggedXml".
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/mfilertagged.h"

struct stZeqSettings {
  virtual ~stZeqSettings() = default;
  // The group's keys in document order, all or nothing: a failed read restores the record.
  virtual bool Read(MFilerTagged& filer, const MString& group);
  // Every key, whatever failed before; true when every write succeeded.
  virtual bool Write(MFilerTagged& filer, const MString& group) const;

  struct ConeStaticGroup {
    LONG NumPoints = 15;
    LONG NumDirections = 3;
  };
  struct ConeDynamicGroup {
    LONG NumPoints = 30;
    LONG NumDirections = 3;
    LONG StartAngle = 10;
    LONG EndAngle = 60;
  };
  struct SphereGroup {
    LONG NumPoints = 9;
    LONG NumDirections = 5;
    double Diameter = 0.0;
    LONG NumIterations = 10;
  };
  struct SoundGroup {
    bool DisableSounds = false;
    bool UseSoundCard = true;
    MString SoundsFolder = _T("Sound");
  };
  struct DumpGroup {
    bool DumpCapturedData = true;
    MString RawDataDumpFile = _T("RawDataDumpFile.asc");
    MString ResultsDumpFile = _T("ResultsDumpFile.asc");
  };

  LONG ActiveMethod = 0;
  bool StaticCapture = false;
  double MaxPosDelay = 2.0;
  ConeStaticGroup ConeStatic;
  ConeDynamicGroup ConeDynamic;
  SphereGroup Sphere;
  SoundGroup Sound;
  DumpGroup Dump;

  static constexpr LONG kMinAngle = 10;
  static constexpr LONG kMaxAngle = 80;

 private:
  bool ReadKeys(MFilerTagged& filer);
};

// The record bound to its XML document.
template <class Settings>
class cXMLStorage : public Settings {
 public:
  // False for a text that is no such document or a group that does not read.
  bool ReadDocument(const MString& text, const MString& group);
  bool WriteDocument(const MString& group, MString* text) const;
};

extern template class cXMLStorage<stZeqSettings>;
using ZeqSettingsStorage = cXMLStorage<stZeqSettings>;

// The file's "ZeqSettings" read into storage; false, with the reason when asked, when the file
// cannot be read or holds no complete settings document (storage then keeps its values).
bool ReadSettingsFile(const MString& fileName, ZeqSettingsStorage& storage, MString* reason = nullptr);
// The storage written as the file's whole content; false when it cannot be written.
bool WriteSettingsFile(const MString& fileName, const ZeqSettingsStorage& storage);
// An unreadable settings file kept beside itself as "<name>.bak" before it is written over;
// false when there was nothing to keep or the copy failed.
bool KeepSettingsFile(const MString& fileName);

// A dump file's name from the settings when it is a bare file name (no folder separator, no
// ".."), else the default.
MString SafeDumpFileName(const MString& configured, const TCHAR* fallback);
// The sounds folder when it is a relative path without "..", else the default "Sound".
MString SafeSoundsFolder(const MString& configured);
