/*
 * Loads, stores and prints a long list of device settings from one table, kFields, instead of
 * naming the members in each method. A table entry pairs a tag with a pointer to a member, and
 * std::visit picks the overload of a small visitor that fits the member's type. The binary, tagged
 * and report methods walk the same table from top to bottom, so they share one order. The binary
 * form holds no tags, which makes the table order part of its format.
 */
#include "framework/scandata/mdeviceinforoze.h"

#include <variant>

#include "framework/filers/mtaggedfields.h"
#include "framework/math/debugprintf.h"

namespace {

using Roze = MDeviceInfoROZE;
using Member = std::variant<MString Roze::*, ULONG Roze::*, bool Roze::*, USHORT Roze::*,
                            LONG Roze::*>;

// One row of the table. Adding, moving or retyping a row changes the binary layout, so it calls
// for a new class version, while section and blankAfter affect the report alone.
struct Field {
  const TCHAR* tag;
  // Names a member of the class, not of one object; the visitors supply the object through
  // info.*m.
  Member member;
  const TCHAR* section;  // report line printed before the field, or null
  bool blankAfter;       // report line followed by an empty line
};

// Every field in record order (binary, tagged and report).
const Field kFields[] = {
    {_T("Alias"), &Roze::Alias, nullptr, false},
    {_T("DeviceName"), &Roze::DeviceName, nullptr, true},
    {_T("DeviceMemory"), &Roze::DeviceMemory, nullptr, false},
    {_T("InternalDeviceID"), &Roze::InternalDeviceID, nullptr, false},
    {_T("Sections"), &Roze::Sections, nullptr, true},
    {_T("bDoesPassthruLUT"), &Roze::bDoesPassthruLUT, _T("---- passthru caps ----\n"), false},
    {_T("MaxPLUTIndex"), &Roze::MaxPLUTIndex, nullptr, false},
    {_T("MaxPLUTValue"), &Roze::MaxPLUTValue, nullptr, false},
    {_T("MaxPaletteIndex"), &Roze::MaxPaletteIndex, nullptr, false},
    {_T("MaxPaletteValue"), &Roze::MaxPaletteValue, nullptr, true},
    {_T("VideoSource"), &Roze::VideoSource, _T("---- video source ----\n"), true},
    {_T("FrameType"), &Roze::FrameType, _T("---- Filter controls ----\n"), false},
    {_T("InputLUT"), &Roze::InputLUT, nullptr, false},
    {_T("InputFilter"), &Roze::InputFilter, nullptr, false},
    {_T("bDoesProgrA2D"), &Roze::bDoesProgrA2D, _T("---- a/d controls ----\n"), false},
    {_T("BlackLevel"), &Roze::BlackLevel, nullptr, false},
    {_T("WhiteLevel"), &Roze::WhiteLevel, nullptr, true},
    {_T("BLRmin"), &Roze::BLRmin, nullptr, false},
    {_T("BLRmax"), &Roze::BLRmax, nullptr, false},
    {_T("BLRgranularity"), &Roze::BLRgranularity, nullptr, false},
    {_T("BLRnominal"), &Roze::BLRnominal, nullptr, true},
    {_T("WLRmin"), &Roze::WLRmin, nullptr, false},
    {_T("WLRmax"), &Roze::WLRmax, nullptr, false},
    {_T("WLRgranularity"), &Roze::WLRgranularity, nullptr, false},
    {_T("WLRnominal"), &Roze::WLRnominal, nullptr, true},
    {_T("SyncSource"), &Roze::SyncSource, _T("---- Video signal controls ----\n"), false},
    {_T("SyncThreshold"), &Roze::SyncThreshold, nullptr, false},
    {_T("VarScanFlags"), &Roze::VarScanFlags, nullptr, false},
    {_T("VideoType"), &Roze::VideoType, nullptr, true},
    {_T("ActiveLineCount"), &Roze::ActiveLineCount, _T("---- Active video controls ----\n"), false},
    {_T("ActivePixelCount"), &Roze::ActivePixelCount, nullptr, false},
    {_T("BackPorchStart"), &Roze::BackPorchStart, nullptr, false},
    {_T("ClampEnd"), &Roze::ClampEnd, nullptr, false},
    {_T("ClampStart"), &Roze::ClampStart, nullptr, false},
    {_T("FirstActiveLine"), &Roze::FirstActiveLine, nullptr, false},
    {_T("FirstActivePixel"), &Roze::FirstActivePixel, nullptr, false},
    {_T("LinesPerField"), &Roze::LinesPerField, nullptr, false},
    {_T("PixelsPerLine"), &Roze::PixelsPerLine, nullptr, true},
    {_T("HSyncInsertPos"), &Roze::HSyncInsertPos, _T("---- Sync sentinel controls ----\n"), false},
    {_T("HSyncSearchPos"), &Roze::HSyncSearchPos, nullptr, false},
    {_T("SyncSentinel"), &Roze::SyncSentinel, nullptr, false},
    {_T("VSyncInsertPos"), &Roze::VSyncInsertPos, nullptr, false},
    {_T("VSyncSearchPos"), &Roze::VSyncSearchPos, nullptr, true},
    {_T("FrameHeight"), &Roze::FrameHeight, _T("---- Frame controls ----\n"), false},
    {_T("FrameLeft"), &Roze::FrameLeft, nullptr, false},
    {_T("FrameTop"), &Roze::FrameTop, nullptr, false},
    {_T("FrameWidth"), &Roze::FrameWidth, nullptr, false},
    {_T("HorFrameInc"), &Roze::HorFrameInc, nullptr, false},
    {_T("VerFrameInc"), &Roze::VerFrameInc, nullptr, true},
    {_T("ClockFlags"), &Roze::ClockFlags, _T("---- Pixel clock controls ----\n"), false},
    {_T("ClockFreq"), &Roze::ClockFreq, nullptr, false},
    {_T("ClockSource"), &Roze::ClockSource, nullptr, true},
    {_T("CFLmin"), &Roze::CFLmin, nullptr, false},
    {_T("CFLmax"), &Roze::CFLmax, nullptr, false},
    {_T("CFLgranularity"), &Roze::CFLgranularity, nullptr, false},
    {_T("CFLnominal"), &Roze::CFLnominal, nullptr, true},
};

// Writes one member of info. It holds references, so it must not outlive the filer or the object;
// here it lives for a single visit. A new type in Member needs an overload in each visitor, or
// std::visit will not compile.
struct BinaryWriter {
  MFiler& filer;
  const Roze& info;
  // Used by the MString overload alone; the numbers and flags are written alike for both values.
  BYTE stringVersion;
  bool operator()(MString Roze::*m) const { return (info.*m).WriteBinary(filer, stringVersion); }
  bool operator()(ULONG Roze::*m) const { return filer.WriteULong(info.*m); }
  bool operator()(bool Roze::*m) const { return filer.WriteBool(info.*m); }
  bool operator()(USHORT Roze::*m) const { return filer.WriteUShort(info.*m); }
  bool operator()(LONG Roze::*m) const { return filer.WriteLong(info.*m); }
};

// Counterpart of BinaryWriter: the types must be read with matching calls. It takes info as
// non-const because it stores into the members.
struct BinaryReader {
  MFiler& filer;
  Roze& info;
  // No string version is passed in, so one reader serves WriteBinary and WriteBinaryLegacy alike.
  bool operator()(MString Roze::*m) const { return (info.*m).ReadBinary(filer); }
  bool operator()(ULONG Roze::*m) const { return filer.ReadULong(&(info.*m)); }
  bool operator()(bool Roze::*m) const { return filer.ReadBool(&(info.*m)); }
  bool operator()(USHORT Roze::*m) const { return filer.ReadUShort(&(info.*m)); }
  bool operator()(LONG Roze::*m) const { return filer.ReadLong(&(info.*m)); }
};

struct Printer {
  const Roze& info;
  const TCHAR* tag;
  // Line ending chosen by Print: one newline, or two to leave an empty line.
  const TCHAR* end;
  void operator()(MString Roze::*m) const {
    DebugPrintf(_T("%s: %s%s"), tag, static_cast<const TCHAR*>(info.*m), end);
  }
  void operator()(ULONG Roze::*m) const { DebugPrintf(_T("%s: %u%s"), tag, info.*m, end); }
  void operator()(bool Roze::*m) const {
    DebugPrintf(_T("%s: %s%s"), tag, info.*m ? _T("true") : _T("false"), end);
  }
  void operator()(USHORT Roze::*m) const {
    // The cast gives %u the unsigned int it expects; a USHORT passed bare would be promoted to
    // int.
    DebugPrintf(_T("%s: %u%s"), tag, static_cast<unsigned>(info.*m), end);
  }
  void operator()(LONG Roze::*m) const { DebugPrintf(_T("%s: %d%s"), tag, info.*m, end); }
};

}  // namespace

// Success needs the version and all fields to be read. After a failed field the loop goes on, so
// the object may be left partly updated.
bool MDeviceInfoROZE::ReadBinary(MFiler& filer) {
  // Only the current version is accepted, and a mismatch returns before a field is changed.
  if (filer.ReadVersion(_T("MDeviceInfoROZE")) != kClassVersion) return false;
  bool ok = true;
  // The visit stands left of && so that it runs even after a failure; reversed, the remaining
  // fields would be skipped.
  for (const Field& field : kFields) ok = std::visit(BinaryReader{filer, *this}, field.member) && ok;
  return ok;
}

bool MDeviceInfoROZE::WriteBinary(MFiler& filer) const { return WriteRecord(filer, 2); }

// Differs from WriteBinary only in the string version; the class version in the record is the
// same.
bool MDeviceInfoROZE::WriteBinaryLegacy(MFiler& filer) const { return WriteRecord(filer, 1); }

// Common body of the two writers. The version goes first because ReadBinary checks it before
// reading a field.
bool MDeviceInfoROZE::WriteRecord(MFiler& filer, BYTE stringVersion) const {
  bool ok = filer.WriteVersion(_T("MDeviceInfoROZE"), kClassVersion);
  for (const Field& field : kFields) {
    ok = std::visit(BinaryWriter{filer, *this, stringVersion}, field.member) && ok;
  }
  return ok;
}

bool MDeviceInfoROZE::ReadTagged(MFilerTagged& filer, const MString& tag,
                                 const MDeviceInfoROZE& deflt) {
  // A missing group copies deflt whole and still reports false; EndGroup is skipped because
  // nothing was opened.
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  bool ok = true;
  for (const Field& field : kFields) {
    // The reader gets deflt and the tag along with the target, so it has the same member of deflt
    // at hand as the fallback.
    ok = std::visit(MTaggedFieldReader<Roze>{filer, *this, deflt, field.tag}, field.member) && ok;
  }
  // EndGroup is evaluated first, so the group is closed even if a field failed.
  return filer.EndGroup() && ok;
}

// Writes under the tags ReadTagged uses, as both take them from the table; renaming a tag there
// cuts the link to stored values.
bool MDeviceInfoROZE::WriteTagged(MFilerTagged& filer, const MString& tag) const {
  if (!filer.BeginGroup(tag)) return false;
  bool ok = true;
  for (const Field& field : kFields) {
    ok = std::visit(MTaggedFieldWriter<Roze>{filer, *this, field.tag}, field.member) && ok;
  }
  return filer.EndGroup() && ok;
}

void MDeviceInfoROZE::Print() const {
  for (const Field& field : kFields) {
    // Goes through %s so that the heading is printed as text and not interpreted as a format.
    if (field.section != nullptr) DebugPrintf(_T("%s"), field.section);
    // DeviceName, for example, has blankAfter set, so its line ends in two newlines and an empty
    // line separates it from DeviceMemory.
    std::visit(Printer{*this, field.tag, field.blankAfter ? _T("\n\n") : _T("\n")}, field.member);
  }
}
