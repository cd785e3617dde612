/*
 * Moves the settings between memory and a tagged XML file, and checks the file and folder names
 * found in them. ReadSettingsFile loads the text, ReadDocument wraps it in a filer, and Read takes
 * over the keys through ReadKeys, all or none; WriteSettingsFile goes the opposite way through
 * WriteDocument and Write. Reading and writing share the group and key names, so a change to one
 * side needs the same change on the other. The two Safe functions work apart from this, on a
 * configured name at the time it is used, and log when they replace it.
 */
#include "localisers/CoQuorinZeq/zeqsettings.h"

#include "framework/core/mexception.h"
#include "framework/core/mtextfile.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "localisers/CoQuorinZeq/zeqlog.h"
#include "platform/files/fileapi.h"

namespace {

const TCHAR kGroup[] = _T("ZeqSettings");

// The cast to unsigned turns a negative angle into a huge one, so -1 fails the upper bound.
bool AngleInRange(LONG angle) {
  const auto a = static_cast<ULONG>(angle);
  return a >= static_cast<ULONG>(stZeqSettings::kMinAngle) && a <= static_cast<ULONG>(stZeqSettings::kMaxAngle);
}

}  // namespace

bool stZeqSettings::ReadKeys(MFilerTagged& filer) {
  // A default-constructed object supplies the default passed with each read, so the defaults stay
  // defined in one place.
  const stZeqSettings d;
  bool ok = filer.ReadLong(_T("ActiveMethod"), &ActiveMethod, d.ActiveMethod);
  // &= does not short-circuit, so the remaining keys are still read after a failure; Read undoes
  // the partial result.
  ok &= filer.ReadBool(_T("StaticCapture"), &StaticCapture, d.StaticCapture);
  ok &= filer.ReadDouble(_T("MaxPosDelay"), &MaxPosDelay, d.MaxPosDelay);
  // EndGroup is called only for a group that was entered, which keeps the nesting balanced when
  // one cannot be opened.
  if (filer.BeginGroup(_T("ConeStatic"))) {
    ok &= filer.ReadLong(_T("NumPoints"), &ConeStatic.NumPoints, d.ConeStatic.NumPoints);
    ok &= filer.ReadLong(_T("NumDirections"), &ConeStatic.NumDirections, d.ConeStatic.NumDirections);
    ok &= filer.EndGroup();
  } else {
    ok = false;
  }
  if (filer.BeginGroup(_T("ConeDynamic"))) {
    ok &= filer.ReadLong(_T("NumPoints"), &ConeDynamic.NumPoints, d.ConeDynamic.NumPoints);
    ok &= filer.ReadLong(_T("NumDirections"), &ConeDynamic.NumDirections, d.ConeDynamic.NumDirections);
    ok &= filer.ReadLong(_T("StartAngle"), &ConeDynamic.StartAngle, d.ConeDynamic.StartAngle);
    // One angle out of range fails the whole read; it is not clamped.
    ok &= AngleInRange(ConeDynamic.StartAngle);
    ok &= filer.ReadLong(_T("EndAngle"), &ConeDynamic.EndAngle, d.ConeDynamic.EndAngle);
    ok &= AngleInRange(ConeDynamic.EndAngle);
    ok &= filer.EndGroup();
  } else {
    ok = false;
  }
  if (filer.BeginGroup(_T("Sphere"))) {
    ok &= filer.ReadLong(_T("NumPoints"), &Sphere.NumPoints, d.Sphere.NumPoints);
    ok &= filer.ReadLong(_T("NumDirections"), &Sphere.NumDirections, d.Sphere.NumDirections);
    ok &= filer.ReadDouble(_T("Diameter"), &Sphere.Diameter, d.Sphere.Diameter);
    ok &= filer.ReadLong(_T("NumIterations"), &Sphere.NumIterations, d.Sphere.NumIterations);
    ok &= filer.EndGroup();
  } else {
    ok = false;
  }
  if (filer.BeginGroup(_T("Sound"))) {
    ok &= filer.ReadBool(_T("DisableSounds"), &Sound.DisableSounds, d.Sound.DisableSounds);
    ok &= filer.ReadBool(_T("UseSoundCard"), &Sound.UseSoundCard, d.Sound.UseSoundCard);
    ok &= filer.ReadString(_T("SoundsFolder"), &Sound.SoundsFolder, d.Sound.SoundsFolder);
    ok &= filer.EndGroup();
  } else {
    ok = false;
  }
  // Dump is the last group, so there is nothing left to read and the result is already false.
  if (!filer.BeginGroup(_T("Dump"))) return false;
  ok &= filer.ReadBool(_T("DumpCapturedData"), &Dump.DumpCapturedData, d.Dump.DumpCapturedData);
  ok &= filer.ReadString(_T("RawDataDumpFile"), &Dump.RawDataDumpFile, d.Dump.RawDataDumpFile);
  ok &= filer.ReadString(_T("ResultsDumpFile"), &Dump.ResultsDumpFile, d.Dump.ResultsDumpFile);
  ok &= filer.EndGroup();
  return ok;
}

bool stZeqSettings::Read(MFilerTagged& filer, const MString& group) {
  // ReadKeys writes straight into the members, so a copy is taken first and put back on failure;
  // the caller then keeps its earlier settings in full.
  const stZeqSettings before(*this);
  bool ok = filer.BeginGroup(group);
  if (ok) {
    ok = ReadKeys(filer);
    // The group is closed even when a key failed, so the filer is left at the level where it
    // started.
    ok &= filer.EndGroup();
  }
  if (!ok) *this = before;
  return ok;
}

// A failure does not stop the writing; it only makes the final result false.
bool stZeqSettings::Write(MFilerTagged& filer, const MString& group) const {
  bool ok = filer.BeginGroup(group);
  ok &= filer.WriteLong(_T("ActiveMethod"), ActiveMethod);
  ok &= filer.WriteBool(_T("StaticCapture"), StaticCapture);
  ok &= filer.WriteDouble(_T("MaxPosDelay"), MaxPosDelay);
  ok &= filer.BeginGroup(_T("ConeStatic"));
  ok &= filer.WriteLong(_T("NumPoints"), ConeStatic.NumPoints);
  ok &= filer.WriteLong(_T("NumDirections"), ConeStatic.NumDirections);
  ok &= filer.EndGroup();
  ok &= filer.BeginGroup(_T("ConeDynamic"));
  ok &= filer.WriteLong(_T("NumPoints"), ConeDynamic.NumPoints);
  ok &= filer.WriteLong(_T("NumDirections"), ConeDynamic.NumDirections);
  ok &= filer.WriteLong(_T("StartAngle"), ConeDynamic.StartAngle);
  ok &= filer.WriteLong(_T("EndAngle"), ConeDynamic.EndAngle);
  ok &= filer.EndGroup();
  ok &= filer.BeginGroup(_T("Sphere"));
  ok &= filer.WriteLong(_T("NumPoints"), Sphere.NumPoints);
  ok &= filer.WriteLong(_T("NumDirections"), Sphere.NumDirections);
  ok &= filer.WriteDouble(_T("Diameter"), Sphere.Diameter);
  ok &= filer.WriteLong(_T("NumIterations"), Sphere.NumIterations);
  ok &= filer.EndGroup();
  ok &= filer.BeginGroup(_T("Sound"));
  ok &= filer.WriteBool(_T("DisableSounds"), Sound.DisableSounds);
  ok &= filer.WriteBool(_T("UseSoundCard"), Sound.UseSoundCard);
  ok &= filer.WriteString(_T("SoundsFolder"), Sound.SoundsFolder);
  ok &= filer.EndGroup();
  ok &= filer.BeginGroup(_T("Dump"));
  ok &= filer.WriteBool(_T("DumpCapturedData"), Dump.DumpCapturedData);
  ok &= filer.WriteString(_T("RawDataDumpFile"), Dump.RawDataDumpFile);
  ok &= filer.WriteString(_T("ResultsDumpFile"), Dump.ResultsDumpFile);
  ok &= filer.EndGroup();
  ok &= filer.EndGroup();
  return ok;
}

template <class Settings>
bool cXMLStorage<Settings>::ReadDocument(const MString& text, const MString& group) {
  MInFilerTaggedXml reader(text, kSettingsDocumentRoot);
  if (!reader.IsValid()) return false;
  // The filer gets a reader and no writer here; WriteDocument does the reverse.
  MFilerTagged filer(&reader, nullptr);
  return this->Read(filer, group);
}

template <class Settings>
bool cXMLStorage<Settings>::WriteDocument(const MString& group, MString* text) const {
  MOutFilerTaggedXml writer(kSettingsDocumentRoot);
  MFilerTagged filer(nullptr, &writer);
  const bool ok = this->Write(filer, group);
  // GetDocument stands first so that the text is fetched even when a key failed; with ok in front
  // it would be skipped.
  return writer.GetDocument(text) && ok;
}

// The member bodies above are visible in this file only, so other files can link against them just
// for the types instantiated here.
template class cXMLStorage<stZeqSettings>;

// An empty text in why means success, so each failure path has to set one. The reason is also
// assigned on success, which clears an old message of the caller's.
bool ReadSettingsFile(const MString& fileName, ZeqSettingsStorage& storage, MString* reason) {
  MString why;
  try {
    MTextFile file(fileName, MTextFile::kRead);
    MString text;
    if (!file.Open()) {
      why = _T("the file cannot be opened");
    } else {
      file.ReadString(text);
      if (!storage.ReadDocument(text, kGroup)) why = _T("the file holds no complete settings document");
    }
  } catch (const MException&) {
    why = _T("the file cannot be read");
  }
  if (reason) *reason = why;
  return why.IsEmpty();
}

bool WriteSettingsFile(const MString& fileName, const ZeqSettingsStorage& storage) {
  try {
    MString text;
    // The document is built before the file is opened, so a failure to build it leaves an existing
    // file untouched.
    if (!storage.WriteDocument(kGroup, &text)) return false;
    MTextFile file(fileName, MTextFile::kWrite);
    if (!file.Open()) return false;
    file.WriteString(text);
    return true;
  } catch (const MException&) {
    return false;
  }
}

bool KeepSettingsFile(const MString& fileName) {
  if (GetFileAttributes(fileName) == INVALID_FILE_ATTRIBUTES) return false;
  const MString backup = fileName + _T(".bak");
  // FALSE lets the copy replace an earlier backup, so only the latest one is kept.
  return CopyFile(static_cast<const TCHAR*>(fileName), static_cast<const TCHAR*>(backup), FALSE) != FALSE;
}

namespace {

// Matches two dots anywhere, so a plain name such as "a..b" counts as a parent step too.
bool HasParentStep(const MString& path) {
  return path.Find(MString(_T(".."))) >= 0;
}

}  // namespace

// Accepts a name without separators, colon or double dots: "run.asc" is returned as it is, while
// "logs\run.asc", "C:run.asc" and an empty name give the fallback and a warning.
MString SafeDumpFileName(const MString& configured, const TCHAR* fallback) {
  const bool bare = !configured.IsEmpty() && configured.Find(_T('\\')) < 0 && configured.Find(_T('/')) < 0 &&
                    configured.Find(_T(':')) < 0 && !HasParentStep(configured);
  if (bare) return configured;
  ZeqLog(MLogWarning, _T("SafeDumpFileName"),
         MString(_T("Dump file name is no bare file name, using ")) + fallback + _T(": ") + configured);
  return fallback;
}

// Unlike a dump file name, the folder may be empty or have several levels: "a\b" passes, while
// "\a", "C:\a" and "a\..\b" are replaced by the default folder.
MString SafeSoundsFolder(const MString& configured) {
  // The test for empty has to come first, as GetAt(0) needs a first character.
  const bool relative = configured.IsEmpty() ||
                        (configured.GetAt(0) != _T('\\') && configured.GetAt(0) != _T('/') &&
                         configured.Find(_T(':')) < 0 && !HasParentStep(configured));
  if (relative) return configured;
  const MString fallback = stZeqSettings().Sound.SoundsFolder;
  ZeqLog(MLogWarning, _T("SafeSoundsFolder"),
         MString(_T("Sounds folder is no relative folder, using ")) + fallback + _T(": ") + configured);
  return fallback;
}
