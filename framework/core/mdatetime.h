// MTime (a local date and time to the second) and MDate (a calendar date): small values stored
// in settings, records and log files.
#pragma once

#include "framework/core/mstring.h"
#include "platform/chars/tchar.h"
#include "platform/types/wintypes.h"

class MFiler;
class MFilerTagged;

class MTime {
 public:
  // With now the current local time; otherwise every field is 0 until the caller sets it.
  explicit MTime(bool now = false);
  MTime(const MTime& other) = default;
  MTime& operator=(const MTime& other) = default;

  // The current local time: four-digit year, month counted from 1.
  void SetToNow();
  // Strictly later, comparing year, month, day, hour, minute and second in that order.
  bool operator>(const MTime& other) const;

  // printf-style with int arguments: part 0 day, month, year; part 1 hour, minute, second;
  // any other part day, month, year, hour, minute, second.
  MString Format(const TCHAR* format, int part) const;
  // Format of the current time with all six fields.
  static MString NowAsString(const TCHAR* format);

  // Version 2: second, minute, hour, day, month, year as Shorts. Version 1 (read only): second,
  // minute, hour; day and month become 1, the year stays.
  bool WriteBinary(MFiler& filer) const;
  bool ReadBinary(MFiler& filer);

#if !QUORIN_WIDE
  bool operator<(const MTime& other) const;
  bool operator==(const MTime& other) const;
  void SetTime(SHORT hour, SHORT minute, SHORT second);
  void GetTime(SHORT& hour, SHORT& minute, SHORT& second) const;
  // Moves the date by days through the run-time library's local-time normalisation; the time
  // of day stays. False, nothing changed, when the date cannot be normalised.
  bool AddDays(int days);
  // Shorts "Year", "Month", "Day", "Hour", "Min", "Sec" inside the group of tag.
  bool Write(MFilerTagged& filer, const MString& tag) const;
  bool Read(MFilerTagged& filer, const MString& tag, const MTime& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;
  bool ReadImpTagged(MFilerTagged& filer, const MTime& deflt);
#endif

  SHORT hour = 0;    // 0 to 23
  SHORT minute = 0;
  SHORT second = 0;
  SHORT day = 0;     // 1 to 31
  SHORT month = 0;   // 1 to 12
  SHORT year = 0;    // four digits
};

class MDate {
 public:
  // With now today's local date; otherwise every field is 0 until the caller sets it.
  explicit MDate(bool now = false);
  MDate(const MDate& other) = default;
  MDate& operator=(const MDate& other) = default;

  void Set(SHORT day, SHORT month, SHORT year);
  void Get(SHORT& day, SHORT& month, SHORT& year) const;
  void SetToNow();

  bool operator==(const MDate& other) const;
  // Strictly later (or earlier), comparing year, month and day in that order.
  bool operator>(const MDate& other) const;
  bool operator<(const MDate& other) const;

  // Shorts "Year", "Month", "Day" inside the group of tag; the AND of every step.
  bool Write(MFilerTagged& filer, const MString& tag) const;
  bool Read(MFilerTagged& filer, const MString& tag, const MDate& deflt);

#if !QUORIN_WIDE
  // Version 1: day, month, year as Shorts.
  bool WriteBinary(MFiler& filer) const;
  bool ReadBinary(MFiler& filer);
#endif

  SHORT year = 0;
  SHORT month = 0;  // 1 to 12
  SHORT day = 0;    // 1 to 31
};
