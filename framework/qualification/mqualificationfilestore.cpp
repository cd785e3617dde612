/*
 * Finds and names the qualification (qlf) and velocity (svc) files of one localiser and scanner in
 * a folder. File names carry both identities and a twelve-digit time stamp, and the choice of the
 * latest file rests on that stamp, not on file system times. The folder and both identities must
 * be set before Refresh, which fills the two name lists that the queries search. A qualification
 * with a velocity file from the same or the following minute is preferred; without such a pair,
 * each list's newest file is used on its own.
 */
#include "framework/qualification/mqualificationfilestore.h"

#include <chrono>

#include "platform/files/find.h"
#include "platform/format/scanf.h"

namespace {

constexpr TCHAR kQualification[] = _T("qlf");
constexpr TCHAR kVelocity[] = _T("svc");
// Four digits for the year and two each for month, day, hour and minute. The literal widths in the
// formats of Stamp and NewName have to change with it.
constexpr int kStampLength = 12;

// A file name holds 255 characters: the two identities share what the dashes, the stamp and
// the extension leave.
constexpr int kMaxIdentity = (255 - 2 - kStampLength - 4) / 2;

// The second and later units of a character encoded in several.
bool IsContinuation(TCHAR c) {
  if constexpr (sizeof(TCHAR) == 1) {
    // In UTF-8, continuation bytes have 10 as their top two bits.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
  } else {
    // The second half of a UTF-16 surrogate pair.
    return c >= 0xDC00 && c <= 0xDFFF;
  }
}

// The identity cut to fit a file name (never inside a character), with the characters a file
// name cannot hold replaced.
MString SafeIdentity(const MString& identity) {
  static constexpr TCHAR kRefused[] = _T("\\/:*?\"<>|%");
  int length = identity.GetLength();
  // The limit works out as (255 - 2 - 12 - 4) / 2 = 118. If units 117 and 118 form one character,
  // unit 118 is a continuation, so the cut moves back to 117 and the character is dropped whole.
  if (length > kMaxIdentity) {
    length = kMaxIdentity;
    while (length > 0 && IsContinuation(identity.GetAt(length))) --length;
  }
  MString safe;
  for (int i = 0; i < length; ++i) {
    const TCHAR c = identity.GetAt(i);
    // Replacing * and ? also keeps an identity from acting as a wildcard in List's search pattern.
    safe += c < 0x20 || _tcschr(kRefused, c) != nullptr ? _T('_') : c;
  }
  return safe;
}

bool SameTime(const MTime& a, const MTime& b) { return !(a > b) && !(b > a); }

// The minutes since the epoch of a stamp; false for a date or time that does not exist.
bool MinuteNumber(const MTime& t, long long& minutes) {
  using namespace std::chrono;
  const year_month_day date{year(t.year), month(static_cast<unsigned>(t.month)),
                            day(static_cast<unsigned>(t.day))};
  if (!date.ok() || t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59) return false;
  // Counting whole minutes makes the next minute a difference of 1 even across midnight or a
  // month's end: 23:59 is day * 1440 + 1439, and 00:00 of the next day is one more.
  minutes = sys_days(date).time_since_epoch().count() * 1440LL + t.hour * 60 + t.minute;
  return true;
}

// 0 when a velocity file stamped velocity belongs to the qualification stamped qualification
// by the same minute, 1 by the minute after, -1 when it does not belong to it.
int Pairing(const MTime& qualification, const MTime& velocity) {
  // Tested first, so equal stamps match even if they name a date that does not exist; the
  // one-minute rule needs two real dates.
  if (SameTime(qualification, velocity)) return 0;
  long long q = 0, v = 0;
  return MinuteNumber(qualification, q) && MinuteNumber(velocity, v) && v == q + 1 ? 1 : -1;
}

}  // namespace

MQualificationFileStore::MQualificationFileStore() {
  qualificationFiles.SetGrowBy(1);
  velocityFiles.SetGrowBy(1);
}

// Drops one trailing separator, because the functions that build paths add their own.
void MQualificationFileStore::SetFolder(const MString& path) {
  folder = path;
  const int n = folder.GetLength();
  // Paths take both separators.
  if (n > 0 && (folder.GetAt(n - 1) == _T('\\') || folder.GetAt(n - 1) == _T('/'))) {
    folder = folder.Left(n - 1);
  }
}

// Changes the prefix that Stamp expects, so names listed under a different identity no longer
// yield a stamp; call Refresh afterwards. The same holds for SetScannerName.
void MQualificationFileStore::SetLocaliserName(const MString& identity) {
  localiserIdentity = SafeIdentity(identity);
}

void MQualificationFileStore::SetScannerName(const MString& identity) {
  scannerIdentity = SafeIdentity(identity);
}

MString MQualificationFileStore::Prefix() const {
  return localiserIdentity + _T("-") + scannerIdentity;
}

// Returns true even when the folder is missing or nothing matches; the lists are then simply
// empty.
bool MQualificationFileStore::Refresh() {
  List(kQualification, qualificationFiles);
  List(kVelocity, velocityFiles);
  return true;
}

void MQualificationFileStore::List(const TCHAR* extension, MTypedPtrArray<MString>& files) const {
  files.RemoveAll();
  // The asterisk admits any text after the prefix; names without a proper stamp stay in the list
  // and are passed over later, when Stamp refuses them.
  const MString pattern = folder + _T("\\") + Prefix() + _T("-*.") + extension;
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(pattern, &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // Only regular files are results: a folder or a pipe named like one is no result.
    if (!(entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
      files.Add(MString(entry.cFileName));
    }
  } while (FindNextFileW(search, &entry));
  FindClose(search);
}

bool MQualificationFileStore::Stamp(const MString& name, MTime& time) const {
  const MString prefix = Prefix() + _T("-");
  if (name.GetLength() < prefix.GetLength() || !(name.Left(prefix.GetLength()) == prefix)) {
    return false;
  }
  const TCHAR* rest = static_cast<const TCHAR*>(name) + prefix.GetLength();
  TCHAR stamp[kStampLength + 1] = {};
  // A shorter text leaves zeros at the end of the buffer, which the digit test then refuses.
  if (_stscanf(rest, _T("%12s"), stamp) != 1) return false;
  // Twelve digits; signs and dashes would otherwise pass as numbers ("2011-03-03").
  for (int i = 0; i < kStampLength; ++i) {
    if (stamp[i] < _T('0') || stamp[i] > _T('9')) return false;
  }
  int year, month, day, hour, minute;
  // The widths split the run of digits into fields. Ranges are not checked here: month 13 passes,
  // and only MinuteNumber turns it down.
  if (_stscanf(stamp, _T("%4d%02d%02d%02d%02d"), &year, &month, &day, &hour, &minute) != 5) {
    return false;
  }
  // Starting from a default MTime gives the fields that the stamp lacks the same value in each
  // result, so they cannot sway a comparison.
  time = MTime();
  time.year = static_cast<SHORT>(year);
  time.month = static_cast<SHORT>(month);
  time.day = static_cast<SHORT>(day);
  time.hour = static_cast<SHORT>(hour);
  time.minute = static_cast<SHORT>(minute);
  return true;
}

// Returns -1 when no name has a readable stamp; among equal stamps the first in the list wins.
int MQualificationFileStore::Newest(const MTypedPtrArray<MString>& files) const {
  int newest = -1;
  MTime newestTime;
  for (int i = 0; i < files.GetSize(); ++i) {
    MTime time;
    if (!Stamp(files.GetAt(i), time) || (newest >= 0 && !(time > newestTime))) continue;
    newest = i;
    newestTime = time;
  }
  return newest;
}

int MQualificationFileStore::Partner(const MTime& qualification) const {
  int partner = -1;
  // Starts above both valid pairings, 0 and 1, so the first match is taken and an exact one still
  // replaces it. For a qualification at 10:00, a velocity file at 10:00 beats one at 10:01 in
  // either list order.
  int best = 2;
  for (int k = 0; k < velocityFiles.GetSize(); ++k) {
    MTime time;
    if (!Stamp(velocityFiles.GetAt(k), time)) continue;
    const int pairing = Pairing(qualification, time);
    if (pairing >= 0 && pairing < best) {
      partner = k;
      best = pairing;
    }
  }
  return partner;
}

bool MQualificationFileStore::NewestPair(int& qualification, int& velocity) const {
  qualification = velocity = -1;
  MTime newestTime;
  for (int i = 0; i < qualificationFiles.GetSize(); ++i) {
    MTime time;
    if (!Stamp(qualificationFiles.GetAt(i), time)) continue;
    if (qualification >= 0 && !(time > newestTime)) continue;
    const int partner = Partner(time);
    // Skipped before newestTime is updated, so a newer qualification without a partner cannot hide
    // an older pair: with qualifications at 10:00 and 11:00 and one velocity file at 10:01, the
    // 10:00 pair is chosen.
    if (partner < 0) continue;
    qualification = i;
    velocity = partner;
    newestTime = time;
  }
  return qualification >= 0;
}

int MQualificationFileStore::LatestQualification() const {
  int qualification, velocity;
  return NewestPair(qualification, velocity) ? qualification : Newest(qualificationFiles);
}

bool MQualificationFileStore::GetLatestQualificationFile(MString& path) const {
  const int newest = LatestQualification();
  if (newest < 0) return false;
  path = folder + _T("\\") + qualificationFiles.GetAt(newest);
  return true;
}

bool MQualificationFileStore::GetLatestVelocityFile(MString& path) const {
  int qualification, velocity;
  // Uses the same pair as LatestQualification, so the two files returned belong together whenever
  // a pair exists. The path stays untouched on failure.
  if (!NewestPair(qualification, velocity)) velocity = Newest(velocityFiles);
  if (velocity < 0) return false;
  path = folder + _T("\\") + velocityFiles.GetAt(velocity);
  return true;
}

bool MQualificationFileStore::GetLatestQualificationTime(MTime& time) const {
  const int newest = LatestQualification();
  // The index test comes first, as -1 must not reach GetAt.
  return newest >= 0 && Stamp(qualificationFiles.GetAt(newest), time);
}

MString MQualificationFileStore::NewName(const TCHAR* extension) {
  // The stamp is taken once and then reused, so the qualification and velocity names agree even if
  // the minute changes between the two calls.
  if (!m_hasStamp) {
    m_stamp.SetToNow();
    m_hasStamp = true;
  }
  MString stamp;
  // Zero padding keeps the stamp at twelve digits (9:05 becomes 0905); field order and widths must
  // match what Stamp reads, or the new files would not be recognised.
  stamp.Format(_T("%4d%02d%02d%02d%02d"), m_stamp.year, m_stamp.month, m_stamp.day,
               m_stamp.hour, m_stamp.minute);
  return folder + _T("\\") + Prefix() + _T("-") + stamp + _T(".") + extension;
}

// Only composes the path; a file saved under it enters the lists at the next Refresh.
bool MQualificationFileStore::NewQualificationFileName(MString& path) {
  path = NewName(kQualification);
  return true;
}

bool MQualificationFileStore::NewVelocityFileName(MString& path) {
  path = NewName(kVelocity);
  return true;
}
