// Round trips of record readers for the fuzz targets. A record that reads from the input is
// written again; that form must read into a fresh record (binary: using up exactly its bytes)
// and write once more to the same form. A reader that gives true for what its writer cannot
// give back, or a writer that loses or changes what was read, stops the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "framework/core/mexception.h"
#include "framework/core/mstring.h"
#include "framework/filers/mcountingfiler.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mmemoryfiler.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "platform/chars/utf.h"

namespace fuzz_records {

// The tag under which the tagged targets read and write their record.
inline const TCHAR* const kTag = _T("R");

class MemoryReader : public IInFilerStreamBinary {
 public:
  using IInFilerStreamBinary::IInFilerStreamBinary;
  std::uint64_t Left() const { return Remaining(); }
};

// The binary form of count bytes that write gives.
template <class Write>
std::vector<std::uint8_t> BinaryFormCounted(Write write, ULONG count) {
  std::vector<std::uint8_t> bytes(count);
  IOutFilerStreamBinary out(bytes.data(), bytes.size());
  MFiler filer(nullptr, &out);
  if (!write(filer) || out.GetPosition() != bytes.size()) std::abort();
  return bytes;
}

template <class Write>
std::vector<std::uint8_t> BinaryForm(Write write) {
  IOutFilerCounterBinary counter;
  MFiler counting(nullptr, &counter);
  if (!write(counting)) std::abort();
  return BinaryFormCounted(write, counter.GetCount());
}

// read (T&, MFiler&) and write (const T&, MFiler&) give the record's binary form.
template <class T, class Read, class Write>
void BinaryRoundTrip(const std::uint8_t* data, std::size_t size, Read read, Write write) {
  T first;
  {
    MemoryReader in(data, size);
    MFiler filer(&in, nullptr);
    if (!read(first, filer)) return;
  }
  IOutFilerCounterBinary counter;
  MFiler counting(nullptr, &counter);
  if (!write(first, counting)) {
    // Narrow text read from a version-1 string keeps its bytes, which need not have a UTF-16
    // form; its record cannot be written, and says so. Any other build writes what it read.
#if defined(QUORIN_WIDE) && QUORIN_WIDE
    std::abort();
#else
    return;
#endif
  }
  const std::vector<std::uint8_t> bytes =
      BinaryFormCounted([&](MFiler& f) { return write(first, f); }, counter.GetCount());
  T second;
  MemoryReader in(bytes.data(), bytes.size());
  MFiler filer(&in, nullptr);
  if (!read(second, filer) || in.Left() != 0) std::abort();
  if (BinaryForm([&](MFiler& f) { return write(second, f); }) != bytes) std::abort();
}

// The input as text of the build's characters (UTF-8 taken to UTF-16 in the wide build).
inline MString Text(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  return MString(platform::ToTString<TCHAR>(bytes).c_str());
}

template <class Write>
MString TaggedForm(Write write) {
  MOutFilerTaggedXml out(_T("MFilerTaggedXml"));
  MFilerTagged filer(nullptr, &out);
  MString text;
  if (!write(filer) || !out.GetDocument(&text)) std::abort();
  return text;
}

// read (T&, MFilerTagged&) and write (const T&, MFilerTagged&) give the record's tagged form
// in a tagged XML document.
template <class T, class Read, class Write>
void TaggedRoundTrip(const MString& text, Read read, Write write) {
  T first;
  {
    MInFilerTaggedXml in(text, _T("MFilerTaggedXml"));
    MFilerTagged filer(&in, nullptr);
    if (!read(first, filer)) return;
  }
  const MString written = TaggedForm([&](MFilerTagged& f) { return write(first, f); });
  T second;
  MInFilerTaggedXml in(written, _T("MFilerTaggedXml"));
  MFilerTagged filer(&in, nullptr);
  if (!read(second, filer)) std::abort();
  if (!(TaggedForm([&](MFilerTagged& f) { return write(second, f); }) == written)) std::abort();
}

// A record's readers and writers by whichever names its class gives them. The tagged reads take
// a default record where the class asks for one; a reader that raises (as some may for values
// they refuse) has read nothing.
template <class T>
bool ReadBinaryRecord(T& t, MFiler& f) {
  if constexpr (requires { t.ReadBinary(f); }) {
    return t.ReadBinary(f);
  } else {
    return t.ReadImp(f);
  }
}

template <class T>
bool WriteBinaryRecord(const T& t, MFiler& f) {
  if constexpr (requires { t.WriteBinary(f); }) {
    return t.WriteBinary(f);
  } else {
    return t.WriteImp(f);
  }
}

template <class T>
bool ReadTaggedRecord(T& t, MFilerTagged& f) {
  try {
    if constexpr (requires { t.Read(f, MString(), t); }) {
      return t.Read(f, kTag, T());
    } else if constexpr (requires { t.ReadTagged(f, MString(), t); }) {
      return t.ReadTagged(f, kTag, T());
    } else if constexpr (requires { t.Read(f, MString()); }) {
      return t.Read(f, kTag);
    } else {
      return t.ReadTagged(f, kTag);
    }
  } catch (const MException&) {
    return false;
  }
}

template <class T>
bool WriteTaggedRecord(const T& t, MFilerTagged& f) {
  if constexpr (requires { t.Write(f, MString()); }) {
    return t.Write(f, kTag);
  } else {
    return t.WriteTagged(f, kTag);
  }
}

template <class T>
void BinaryRecord(const std::uint8_t* data, std::size_t size) {
  BinaryRoundTrip<T>(data, size, ReadBinaryRecord<T>, WriteBinaryRecord<T>);
}

template <class T>
void TaggedRecord(const std::uint8_t* data, std::size_t size) {
  TaggedRoundTrip<T>(Text(data, size), ReadTaggedRecord<T>, WriteTaggedRecord<T>);
}

using RecordReader = void (*)(const std::uint8_t* data, std::size_t size);

// The reader the first byte chooses, given the rest.
template <std::size_t N>
void RunRecordReader(const RecordReader (&readers)[N], const std::uint8_t* data,
                     std::size_t size) {
  if (size < 1) return;
  readers[data[0] % N](data + 1, size - 1);
}

}  // namespace fuzz_records
