/*
 * Stores probe settings as nested tagged groups and as XML documents: the settings hold a list of
 * probes, each probe its calibrations, and those a list of calibration results. A record's group
 * carries a version number, and from version 1 on its values sit in an inner group named after
 * that version. Lists are a size followed by numbered element groups. The storage template at the
 * end wraps a record's Read and Write for text and files, and puts the earlier values back when a
 * load fails. An active index of -1 means that no entry is chosen.
 */
#include "localisers/ArvoSettings/arvoprobesettings.h"

#include <ctime>

#include "framework/core/mexception.h"
#include "framework/core/mtextfile.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"

namespace {

constexpr TCHAR kVersion[] = _T("Version");

// Only declared here, so storing a record type without a specialization of its own does not
// compile.
template <class T>
struct DocumentTag;
template <>
struct DocumentTag<MArvoProbeSettings> {
  static constexpr const TCHAR* kTag = _T("Probes");
};
template <>
struct DocumentTag<MArvoProbe> {
  static constexpr const TCHAR* kTag = _T("ProbeInfo");
};

// "Version" of the record's group; 0 when missing or unreadable.
ULONG ReadRecordVersion(MFilerTagged& filer) {
  ULONG version = 0;
  if (!filer.ReadULong(kVersion, &version, 0)) return 0;
  return version;
}

// The tag "ProbeInfo" with index 2 gives "ProbeInfo2". Reading and writing lists both name their
// elements through this, so they agree on the names.
MString Numbered(const MString& tag, int index) {
  MString name;
  name.Format(_T("%s%d"), static_cast<const TCHAR*>(tag), index);
  return name;
}

// The list under tag, each element read into a fresh record; always true.
template <class E>
bool ReadList(MFilerTagged& filer, const MString& tag, std::vector<E>& list) {
  list.clear();
  // Capacity only, not a limit on the number of elements.
  list.reserve(100);
  LONG size = 0;
  // The default passed for the size is the largest LONG, which leaves it to the elements to end
  // the list: the loop stops at the first one that does not read. That element and those after it
  // are dropped, so a size of 3 with element 1 unreadable gives a list of one.
  filer.ReadLong(tag + _T("Size"), &size, 0x7FFFFFFF);
  const E defaults;
  for (LONG i = 0; i < size; ++i) {
    E element;
    if (!element.Read(filer, Numbered(tag, i), defaults)) break;
    list.push_back(element);
  }
  return true;
}

// The size goes first, also for an empty list, and the first element that fails ends the writing.
template <class E>
bool WriteList(MFilerTagged& filer, const MString& tag, const std::vector<E>& list) {
  bool ok = filer.WriteLong(tag + _T("Size"), static_cast<LONG>(list.size()));
  for (size_t i = 0; i < list.size() && ok; ++i) {
    ok = list[i].Write(filer, Numbered(tag, static_cast<int>(i)));
  }
  return ok;
}

// Version 2 opens the group "Version2"; the caller has to close it.
bool BeginVersion(MFilerTagged& filer, ULONG version) {
  MString name;
  name.Format(_T("Version%u"), version);
  return filer.BeginGroup(name);
}

// The group of tag: its "Version" (up to maxVersion), from version 1 on inside the group
// "Version<n>", where body(version) reads the record's values.
template <class Body>
bool ReadVersioned(MFilerTagged& filer, const MString& tag, ULONG maxVersion, Body body) {
  if (!filer.BeginGroup(tag)) return false;
  const ULONG version = ReadRecordVersion(filer);
  // A version above maxVersion skips the body, so the record's fields stay as they were. Version 0
  // runs the body directly in the group of tag, without an inner group.
  bool ok = version <= maxVersion;
  bool inner = false;
  if (ok && version >= 1) {
    inner = BeginVersion(filer, version);
    ok = inner;
  }
  if (ok) ok = body(version);
  // EndGroup stands before ok so that it runs after a failed body too; otherwise the caller would
  // go on reading inside the wrong group.
  if (inner) ok = filer.EndGroup() && ok;
  return filer.EndGroup() && ok;
}

// The group of tag with "Version" = version and body's values in the group "Version<n>".
template <class Body>
bool WriteVersioned(MFilerTagged& filer, const MString& tag, ULONG version, Body body) {
  // The first failure skips every later step, the closing of the groups included, so the caller
  // has to give up the whole document, as SaveToXml does.
  bool ok = filer.BeginGroup(tag);
  ok = ok && filer.WriteULong(kVersion, version) && BeginVersion(filer, version);
  ok = ok && body();
  ok = ok && filer.EndGroup();
  return ok && filer.EndGroup();
}

}  // namespace

// A new record is dated with the current time, cut to a DWORD. ReadList's default record is made
// the same way, so its date is the time of reading.
MArvoProbeCalibrationInfo::MArvoProbeCalibrationInfo()
    : CalDate(static_cast<DWORD>(static_cast<unsigned long long>(std::time(nullptr)))) {}

bool MArvoProbeCalibrationInfo::Read(MFilerTagged& filer, const MString& tag,
                                     const MArvoProbeCalibrationInfo& d) {
  return ReadVersioned(filer, tag, 1, [&](ULONG) {
    // Each read stands before "&& ok", so one failed value does not keep the following ones from
    // being read.
    bool ok = filer.ReadDouble(_T("OffsetX"), &OffsetX, d.OffsetX);
    ok = filer.ReadDouble(_T("OffsetY"), &OffsetY, d.OffsetY) && ok;
    ok = filer.ReadDouble(_T("OffsetZ"), &OffsetZ, d.OffsetZ) && ok;
    ULONG date = CalDate;
    ok = filer.ReadULong(_T("CalDate"), &date, d.CalDate) && ok;
    CalDate = date;
    ok = filer.ReadDouble(_T("CalStdDev"), &CalStdDev, d.CalStdDev) && ok;
    ok = filer.ReadDouble(_T("CalCondNum"), &CalCondNum, d.CalCondNum) && ok;
    ok = filer.ReadLong(_T("CalMethod"), &CalMethod, d.CalMethod) && ok;
    // A method outside 0 to 4 becomes -1 without failing the record.
    if (CalMethod < 0 || CalMethod > 4) CalMethod = -1;
    return ok;
  });
}

bool MArvoProbeCalibrationInfo::Write(MFilerTagged& filer, const MString& tag) const {
  // This version has to stay within the maximum that Read accepts, or written records could not be
  // read back.
  return WriteVersioned(filer, tag, 1, [&] {
    return filer.WriteDouble(_T("OffsetX"), OffsetX) && filer.WriteDouble(_T("OffsetY"), OffsetY) &&
           filer.WriteDouble(_T("OffsetZ"), OffsetZ) && filer.WriteULong(_T("CalDate"), CalDate) &&
           filer.WriteDouble(_T("CalStdDev"), CalStdDev) &&
           filer.WriteDouble(_T("CalCondNum"), CalCondNum) &&
           filer.WriteLong(_T("CalMethod"), CalMethod);
  });
}

bool MArvoProbeCalibration::Read(MFilerTagged& filer, const MString& tag,
                                 const MArvoProbeCalibration& d) {
  return ReadVersioned(filer, tag, 1, [&](ULONG) {
    const bool ok = filer.ReadLong(_T("ActiveCalibration"), &ActiveCalibration, d.ActiveCalibration);
    ReadList(filer, _T("CalibrationInfo"), CalibrationInfo);
    // Checked after the list is read, since the list may end early: index 2 with two entries left
    // becomes -1.
    if (ActiveCalibration >= static_cast<LONG>(CalibrationInfo.size())) ActiveCalibration = -1;
    return ok;
  });
}

bool MArvoProbeCalibration::Write(MFilerTagged& filer, const MString& tag) const {
  return WriteVersioned(filer, tag, 1, [&] {
    return filer.WriteLong(_T("ActiveCalibration"), ActiveCalibration) &&
           WriteList(filer, _T("CalibrationInfo"), CalibrationInfo);
  });
}

// Null when the index names no entry. The pointer leads into the list, so adding a calibration can
// invalidate it.
const MArvoProbeCalibrationInfo* MArvoProbeCalibration::GetActiveCalibration() const {
  if (ActiveCalibration < 0 || ActiveCalibration >= static_cast<LONG>(CalibrationInfo.size())) {
    return nullptr;
  }
  return &CalibrationInfo[static_cast<size_t>(ActiveCalibration)];
}

void MArvoProbeCalibration::AddCalibration(const MArvoProbeCalibrationInfo& record, bool makeActive,
                                           bool replaceActive) {
  // Replacing keeps the index and ignores makeActive. Without an active calibration the record is
  // appended instead, and becomes active only if makeActive is set.
  if (replaceActive && GetActiveCalibration()) {
    CalibrationInfo[static_cast<size_t>(ActiveCalibration)] = record;
    return;
  }
  CalibrationInfo.push_back(record);
  if (makeActive) ActiveCalibration = static_cast<LONG>(CalibrationInfo.size()) - 1;
}

bool MArvoProbe::Read(MFilerTagged& filer, const MString& tag, const MArvoProbe& d) {
  return ReadVersioned(filer, tag, 2, [&](ULONG version) {
    // This flag covers the first four values and only decides whether the kind is taken over. The
    // record's result comes from the calibrations and the serial number, and a false one ends the
    // list in ReadList.
    bool all = filer.ReadString(_T("Name"), &Name, d.Name);
    all = filer.ReadDouble(_T("Diameter"), &Diameter, d.Diameter) && all;
    all = filer.ReadDouble(_T("Debounce"), &Debounce, d.Debounce) && all;
    LONG type = d.TypeInfo;
    all = filer.ReadLong(_T("TypeInfo"), &type, d.TypeInfo) && all;
    if (all) TypeInfo = type;  // otherwise the kind stays as it was
    bool ok = Calibrations.Read(filer, _T("Calibrations"), d.Calibrations);
    // Older records carry no serial number, and the field then keeps its value.
    if (version == 2) {
      ULONG serial = SerialNo;
      ok = filer.ReadULong(_T("SerialNo"), &serial, 0) && ok;
      SerialNo = serial;
    }
    return ok;
  });
}

bool MArvoProbe::Write(MFilerTagged& filer, const MString& tag) const {
  return WriteVersioned(filer, tag, 2, [&] {
    return filer.WriteString(_T("Name"), Name) && filer.WriteDouble(_T("Diameter"), Diameter) &&
           filer.WriteDouble(_T("Debounce"), Debounce) &&
           filer.WriteLong(_T("TypeInfo"), TypeInfo) &&
           Calibrations.Write(filer, _T("Calibrations")) &&
           filer.WriteULong(_T("SerialNo"), SerialNo);
  });
}

bool MArvoProbeSettings::Read(MFilerTagged& filer, const MString& tag, const MArvoProbeSettings& d) {
  if (!filer.BeginGroup(tag)) return false;
  const ULONG version = ReadRecordVersion(filer);
  bool ok = version <= 2;
  // Versions 0 and 1 hold the same values, version 1 in an inner group; Atodetect is left as it
  // was.
  if (ok && version <= 1) {
    bool inner = false;
    if (version == 1) {
      inner = BeginVersion(filer, 1);
      ok = inner;
    }
    if (ok) {
      filer.ReadLong(_T("ActiveProbe"), &ActiveProbe, d.ActiveProbe);
      ok = ReadList(filer, _T("ProbeInfo"), ProbeInfo);
    }
    if (inner) ok = filer.EndGroup() && ok;
  } else if (ok) {
    // The values are read even if this group did not open, but the result is then false and no
    // EndGroup is called for it.
    const bool inner = BeginVersion(filer, 2);
    filer.ReadLong(_T("ActiveProbe"), &ActiveProbe, d.ActiveProbe);
    ok = ReadList(filer, _T("ProbeInfo"), ProbeInfo);
    ok = filer.ReadBool(_T("Atodetect"), &Atodetect, true) && ok;
    ok = inner && filer.EndGroup() && ok;
  }
  if (ActiveProbe >= static_cast<LONG>(ProbeInfo.size())) ActiveProbe = -1;
  return filer.EndGroup() && ok;
}

bool MArvoProbeSettings::Write(MFilerTagged& filer, const MString& tag) const {
  return WriteVersioned(filer, tag, 2, [&] {
    return filer.WriteLong(_T("ActiveProbe"), ActiveProbe) &&
           WriteList(filer, _T("ProbeInfo"), ProbeInfo) &&
           filer.WriteBool(_T("Atodetect"), Atodetect);
  });
}

MArvoProbe* MArvoProbeSettings::GetProbe(LONG index) {
  if (index < 0 || index >= static_cast<LONG>(ProbeInfo.size())) return nullptr;
  return &ProbeInfo[static_cast<size_t>(index)];
}

const MArvoProbe* MArvoProbeSettings::GetProbe(LONG index) const {
  // The other overload changes nothing itself, so the cast only shares its range check.
  return const_cast<MArvoProbeSettings*>(this)->GetProbe(index);
}

// An index out of range clears the choice.
void MArvoProbeSettings::SetActiveProbe(LONG index) { ActiveProbe = GetProbe(index) ? index : -1; }

LONG MArvoProbeSettings::AddProbe(const MArvoProbe& probe) {
  ProbeInfo.push_back(probe);
  return static_cast<LONG>(ProbeInfo.size()) - 1;
}

LONG MArvoProbeSettings::FindProbe(LONG kind, DWORD serial) const {
  // Only the low 16 bits of the serial count: 0x12345 is looked up as 0x2345, and 0x10000 becomes
  // 0, which finds nothing.
  const DWORD serial16 = serial & 0xFFFF;
  if (kind == 0 || serial16 == 0) return -1;
  // Searched from the end, so among duplicates the probe added last is found.
  for (LONG i = static_cast<LONG>(ProbeInfo.size()) - 1; i >= 0; --i) {
    const MArvoProbe& probe = ProbeInfo[static_cast<size_t>(i)];
    if (probe.SerialNo == serial16 && probe.TypeInfo == kind) return i;
  }
  return -1;
}

template <class T>
bool cXMLStorage<T>::LoadFromXml(const MString& text) {
  // Read fills the fields as it goes, so a failure midway would otherwise leave a mix of old and
  // new values.
  const T saved = *this;
  MInFilerTaggedXml reader(text, kSettingsDocumentRoot);
  MFilerTagged filer(&reader, nullptr);
  const T defaults;
  const bool ok = reader.IsValid() && T::Read(filer, DocumentTag<T>::kTag, defaults);
  if (!ok) static_cast<T&>(*this) = saved;
  return ok;
}

template <class T>
bool cXMLStorage<T>::LoadFromFile(const MString& path) {
  if (path.GetLength() == 0) return false;
  try {
    MTextFile file(path, MTextFile::kRead);
    if (!file.Open()) return false;
    MString text;
    file.ReadString(text);
    return LoadFromXml(text);
  } catch (const MException&) {
    return false;
  }
}

template <class T>
bool cXMLStorage<T>::SaveToXml(MString& text) const {
  MOutFilerTaggedXml writer(kSettingsDocumentRoot);
  MFilerTagged filer(nullptr, &writer);
  if (!T::Write(filer, DocumentTag<T>::kTag)) return false;
  return writer.GetDocument(&text);
}

template <class T>
bool cXMLStorage<T>::SaveToFile(const MString& path) const {
  if (path.GetLength() == 0) return false;
  // The text is complete before the file is opened for writing, so a record that cannot be written
  // leaves an existing file alone.
  MString text;
  if (!SaveToXml(text)) return false;
  try {
    MTextFile file(path, MTextFile::kWrite);
    if (!file.Open()) return false;
    file.WriteString(text);
    return true;
  } catch (const MException&) {
    return false;
  }
}

// The member bodies are in this source file, so another stored type needs its own line here
// besides its DocumentTag.
template class cXMLStorage<MArvoProbeSettings>;
template class cXMLStorage<MArvoProbe>;

// Nothing is put between folder and number, so the folder has to end with its separator. Serial 42
// with extension "xml" gives "000042.xml", a negative serial gives 000000, and longer numbers are
// not cut.
MString ProbeDatabaseFileName(const MString& folder, LONG serial, const TCHAR* extension) {
  MString name;
  name.Format(_T("%s%06d.%s"), static_cast<const TCHAR*>(folder), serial > 0 ? serial : 0,
              extension);
  return name;
}
