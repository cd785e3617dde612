// The tagged value of each type a settings field holds, read with its default and written
// (mtaggedfields::Read and Write), and the visitors of a settings class's field table: rows of
// a tag and a pointer to one member, kept in a std::variant of the member types the class uses.
#pragma once

#include "framework/filers/mfilertagged.h"

namespace mtaggedfields {

inline bool Read(MFilerTagged& f, const MString& tag, LONG* v, LONG d) {
  return f.ReadLong(tag, v, d);
}
inline bool Read(MFilerTagged& f, const MString& tag, ULONG* v, ULONG d) {
  return f.ReadULong(tag, v, d);
}
inline bool Read(MFilerTagged& f, const MString& tag, USHORT* v, USHORT d) {
  return f.ReadUShort(tag, v, d);
}
inline bool Read(MFilerTagged& f, const MString& tag, BYTE* v, BYTE d) {
  return f.ReadByte(tag, v, d);
}
inline bool Read(MFilerTagged& f, const MString& tag, bool* v, bool d) {
  return f.ReadBool(tag, v, d);
}
inline bool Read(MFilerTagged& f, const MString& tag, double* v, double d) {
  return f.ReadDouble(tag, v, d);
}
inline bool Read(MFilerTagged& f, const MString& tag, MString* v, const MString& d) {
  return f.ReadString(tag, v, d);
}

inline bool Write(MFilerTagged& f, const MString& tag, LONG v) { return f.WriteLong(tag, v); }
inline bool Write(MFilerTagged& f, const MString& tag, ULONG v) { return f.WriteULong(tag, v); }
inline bool Write(MFilerTagged& f, const MString& tag, USHORT v) { return f.WriteUShort(tag, v); }
inline bool Write(MFilerTagged& f, const MString& tag, BYTE v) { return f.WriteByte(tag, v); }
inline bool Write(MFilerTagged& f, const MString& tag, bool v) { return f.WriteBool(tag, v); }
inline bool Write(MFilerTagged& f, const MString& tag, double v) { return f.WriteDouble(tag, v); }
inline bool Write(MFilerTagged& f, const MString& tag, const MString& v) {
  return f.WriteString(tag, v);
}

}  // namespace mtaggedfields

// Reads the member of to under tag, the member of deflt as default.
template <class Settings>
struct MTaggedFieldReader {
  MFilerTagged& filer;
  Settings& to;
  const Settings& deflt;
  const TCHAR* tag;
  template <class T>
  bool operator()(T Settings::*member) const {
    return mtaggedfields::Read(filer, tag, &(to.*member), deflt.*member);
  }
};

// Writes the member of from under tag.
template <class Settings>
struct MTaggedFieldWriter {
  MFilerTagged& filer;
  const Settings& from;
  const TCHAR* tag;
  template <class T>
  bool operator()(T Settings::*member) const {
    return mtaggedfields::Write(filer, tag, from.*member);
  }
};
