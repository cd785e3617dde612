#include "framework/core/mdatetime.h"

#include <ctime>
#include <tuple>

#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "platform/time/system_time.h"

namespace {

constexpr MClassVersion kTimeVersion{_T("MTime"), 2};

auto Key(const MTime& t) { return std::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second); }
auto Key(const MDate& d) { return std::make_tuple(d.year, d.month, d.day); }

}  // namespace

MTime::MTime(bool now) {
  if (now) SetToNow();
}

void MTime::SetToNow() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  hour = static_cast<SHORT>(now.wHour);
  minute = static_cast<SHORT>(now.wMinute);
  second = static_cast<SHORT>(now.wSecond);
  day = static_cast<SHORT>(now.wDay);
  month = static_cast<SHORT>(now.wMonth);
  year = static_cast<SHORT>(now.wYear);
}

bool MTime::operator>(const MTime& other) const { return Key(*this) > Key(other); }

MString MTime::Format(const TCHAR* format, int part) const {
  MString text;
  if (part == 0) {
    text.Format(format, int{day}, int{month}, int{year});
  } else if (part == 1) {
    text.Format(format, int{hour}, int{minute}, int{second});
  } else {
    text.Format(format, int{day}, int{month}, int{year}, int{hour}, int{minute}, int{second});
  }
  return text;
}

MString MTime::NowAsString(const TCHAR* format) { return MTime(true).Format(format, 2); }

bool MTime::WriteBinary(MFiler& filer) const {
  kTimeVersion.Write(filer);
  bool ok = filer.WriteShort(second);
  ok &= filer.WriteShort(minute);
  ok &= filer.WriteShort(hour);
  ok &= filer.WriteShort(day);
  ok &= filer.WriteShort(month);
  ok &= filer.WriteShort(year);
  return ok;
}

bool MTime::ReadBinary(MFiler& filer) {
  BYTE version = kTimeVersion.Read(filer);
  if (version != 1 && version != 2) return false;
  bool ok = filer.ReadShort(&second);
  ok &= filer.ReadShort(&minute);
  ok &= filer.ReadShort(&hour);
  if (version == 1) {
    day = 1;
    month = 1;
    return ok;
  }
  ok &= filer.ReadShort(&day);
  ok &= filer.ReadShort(&month);
  ok &= filer.ReadShort(&year);
  return ok;
}

#if !QUORIN_WIDE

bool MTime::operator<(const MTime& other) const { return Key(*this) < Key(other); }

bool MTime::operator==(const MTime& other) const { return Key(*this) == Key(other); }

void MTime::SetTime(SHORT h, SHORT m, SHORT s) {
  hour = h;
  minute = m;
  second = s;
}

void MTime::GetTime(SHORT& h, SHORT& m, SHORT& s) const {
  h = hour;
  m = minute;
  s = second;
}

bool MTime::AddDays(int days) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day + days;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  if (std::mktime(&t) == static_cast<std::time_t>(-1)) return false;
  day = static_cast<SHORT>(t.tm_mday);
  month = static_cast<SHORT>(t.tm_mon + 1);
  year = static_cast<SHORT>(t.tm_year + 1900);
  return true;
}

bool MTime::Write(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok &= WriteImpTagged(filer);
  ok &= filer.EndGroup();
  return ok;
}

bool MTime::Read(MFilerTagged& filer, const MString& tag, const MTime& deflt) {
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  const bool ok = ReadImpTagged(filer, deflt);
  return filer.EndGroup() && ok;
}

bool MTime::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = filer.WriteShort(_T("Year"), year);
  ok &= filer.WriteShort(_T("Month"), month);
  ok &= filer.WriteShort(_T("Day"), day);
  ok &= filer.WriteShort(_T("Hour"), hour);
  ok &= filer.WriteShort(_T("Min"), minute);
  ok &= filer.WriteShort(_T("Sec"), second);
  return ok;
}

bool MTime::ReadImpTagged(MFilerTagged& filer, const MTime& deflt) {
  bool ok = filer.ReadShort(_T("Year"), &year, deflt.year);
  ok &= filer.ReadShort(_T("Month"), &month, deflt.month);
  ok &= filer.ReadShort(_T("Day"), &day, deflt.day);
  ok &= filer.ReadShort(_T("Hour"), &hour, deflt.hour);
  ok &= filer.ReadShort(_T("Min"), &minute, deflt.minute);
  ok &= filer.ReadShort(_T("Sec"), &second, deflt.second);
  return ok;
}

#endif

MDate::MDate(bool now) {
  if (now) SetToNow();
}

void MDate::Set(SHORT d, SHORT m, SHORT y) {
  day = d;
  month = m;
  year = y;
}

void MDate::Get(SHORT& d, SHORT& m, SHORT& y) const {
  d = day;
  m = month;
  y = year;
}

void MDate::SetToNow() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  Set(static_cast<SHORT>(now.wDay), static_cast<SHORT>(now.wMonth), static_cast<SHORT>(now.wYear));
}

bool MDate::operator==(const MDate& other) const { return Key(*this) == Key(other); }

bool MDate::operator>(const MDate& other) const { return Key(*this) > Key(other); }

bool MDate::operator<(const MDate& other) const { return Key(*this) < Key(other); }

bool MDate::Write(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok &= filer.WriteShort(_T("Year"), year);
  ok &= filer.WriteShort(_T("Month"), month);
  ok &= filer.WriteShort(_T("Day"), day);
  ok &= filer.EndGroup();
  return ok;
}

bool MDate::Read(MFilerTagged& filer, const MString& tag, const MDate& deflt) {
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  bool ok = filer.ReadShort(_T("Year"), &year, deflt.year);
  ok &= filer.ReadShort(_T("Month"), &month, deflt.month);
  ok &= filer.ReadShort(_T("Day"), &day, deflt.day);
  ok &= filer.EndGroup();
  return ok;
}

#if !QUORIN_WIDE

constexpr MClassVersion kDateVersion{_T("MDate"), 1};

bool MDate::WriteBinary(MFiler& filer) const {
  kDateVersion.Write(filer);
  bool ok = filer.WriteShort(day);
  ok &= filer.WriteShort(month);
  ok &= filer.WriteShort(year);
  return ok;
}

bool MDate::ReadBinary(MFiler& filer) {
  if (kDateVersion.Read(filer) != 1) return false;
  bool ok = filer.ReadShort(&day);
  ok &= filer.ReadShort(&month);
  ok &= filer.ReadShort(&year);
  return ok;
}

#endif
