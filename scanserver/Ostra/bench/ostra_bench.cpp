// The scan runtime's file transfer against the least work its answers need: a raw file of
// 20 MB through GetFile against a plain read loop of the same file, and a compressed
// calibration of about 5 MB read with the compressed binary filer (alone and through
// GetConfigurationFile) against zlib's uncompress of the same blocks, and 5 MiB of doubles
// read value by value against the same.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/filers/mcountingfiler.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mmemoryfiler.h"
#include "framework/scandata/mcalibrationmap.h"
#include "framework/scandata/mmapping2d.h"
#include "framework/scandata/mquorinscanner.h"
#include "platform/chars/utf.h"
#include "platform/com/comobject.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/ccomvariant.h"
#include "scanserver/Ostra/ccomfiletransfer.h"
#include "scanserver/Ostra/iinfilerbinarycompressed.h"
#include "scanserver/Ostra/tests/support/compressedblocks.h"
#include "scanserver/Ostra/tests/support/ostrainstallation.h"

namespace {

// A writer of the compressed form's raw data: values are gathered into blocks of at most the
// reader's capacity, none straddling two, a string's count and characters each one value.
class BlockWriter : public IOutFiler {
 public:
  bool WriteULonglong(ULONGLONG value) override { return Put(&value, sizeof value); }
  bool WriteLonglong(LONGLONG value) override { return Put(&value, sizeof value); }
  // The count is in UTF-16 units without the terminator, but the terminator is written too:
  // "Benchmark rig" gives a count of 13 and then 28 bytes. An empty string is its count alone.
  bool WriteString(const MString& text) override {
    const std::u16string units = platform::Utf8ToUtf16(std::string(static_cast<const TCHAR*>(text)));
    const LONG count = static_cast<LONG>(units.size());
    if (!Put(&count, sizeof count)) return false;
    if (count == 0) return true;
    return Put(units.c_str(), (units.size() + 1) * sizeof(char16_t));
  }
  bool WriteChar(char value) override { return Put(&value, sizeof value); }
  bool WriteDouble(double value) override { return Put(&value, sizeof value); }
  bool WriteFloat(float value) override { return Put(&value, sizeof value); }
  bool WriteBool(bool value) override {
    // Stored as one byte of 1 or 0, independent of how the compiler represents a bool.
    const BYTE byte = value ? 1 : 0;
    return Put(&byte, sizeof byte);
  }
  bool WriteByte(BYTE value) override { return Put(&value, sizeof value); }
  bool WriteUShort(USHORT value) override { return Put(&value, sizeof value); }
  bool WriteShort(SHORT value) override { return Put(&value, sizeof value); }
  bool WriteULong(ULONG value) override { return Put(&value, sizeof value); }
  bool WriteLong(LONG value) override { return Put(&value, sizeof value); }

  // The file's bytes: each block packed behind its sizes.
  std::string File() {
    // The last block is usually only partly filled and has to be closed here, or its values would
    // be missing from the file. The finished blocks are kept, so a second call without further
    // writes gives the same bytes.
    if (!m_current.empty()) m_blocks.push_back(m_current);
    m_current.clear();
    std::string file;
    for (const std::string& block : m_blocks) file += ostratest::CompressedBlock(block);
    return file;
  }

 private:
  bool Put(const void* bytes, size_t width) {
    // A value that does not fit whole starts the next block: with 4 bytes left, an 8-byte double
    // moves on and the current block stays 4 bytes short. A value that fills the block exactly
    // still goes in.
    if (m_current.size() + width > IInFilerBinaryCompressed::kBlockCapacity) {
      m_blocks.push_back(m_current);
      m_current.clear();
    }
    m_current.append(static_cast<const char*>(bytes), width);
    return true;
  }

  std::vector<std::string> m_blocks;
  std::string m_current;
};

// A calibration whose map has about 5 MB of control points.
MQuorinScanner LargeCalibration() {
  MQuorinScanner calibration(1);
  calibration.SetInfo(_T("Benchmark rig"));
  MCalibrationMap map;
  // 560 by 560 makes 313,600 control points, which is what brings the data to its size of about 5
  // MB.
  map.SetXZMapping(MMapping2D(560, 560));
  calibration.SetCalibrationMap(0, map);
  return calibration;
}

// The installation holding both files, made once.
struct Files {
  // Writes every input file up front, so the benchmarks only read. The calibration is written
  // before the profile that is given its path.
  Files() {
    std::string bytes(20u << 20, '\0');
    // A fixed seed gives the same file on each run, so timings can be compared. The multiplication
    // wraps at 32 bits by design, and the top byte is taken because the low bits of such a
    // generator repeat after short periods.
    std::uint32_t seed = 12345;
    for (char& c : bytes) {
      seed = seed * 1664525u + 1013904223u;
      c = static_cast<char>(seed >> 24);
    }
    rawFile = installation.File("large.bin");
    ostratest::WriteFileBytes(rawFile, bytes);

    BlockWriter writer;
    // Has a writer and no reader, so this filer serves for writing only.
    MFiler filer(nullptr, &writer);
    LargeCalibration().WriteBinary(filer);
    calibrationFile = installation.File("calibration.cal");
    ostratest::WriteFileBytes(calibrationFile, writer.File());
    installation.WriteProfile(calibrationFile, installation.File("roze.cfg"));

    BlockWriter doubles;
    for (int i = 0; i < kDoubleCount; ++i) doubles.WriteDouble(i * 0.001);
    doublesFile = installation.File("doubles.bin");
    ostratest::WriteFileBytes(doublesFile, doubles.File());
  }
  // 5 x 131,072 = 655,360 doubles of 8 bytes each, 5,242,880 bytes in all.
  static constexpr int kDoubleCount = 5 << 17;  // 5 MiB
  ostratest::Installation installation;
  std::string rawFile;
  std::string calibrationFile;
  std::string doublesFile;
};

Files& TheFiles() {
  // Built on the first call, which comes from a benchmark and so after main has set up the
  // temporary root. An object at namespace scope would be built before main runs.
  static Files files;
  return files;
}

// A file transfer object, held by its interface pointer.
struct Transfer {
  Transfer() {
    CComObject<CCoMFileTransfer>* made = nullptr;
    CComObject<CCoMFileTransfer>::CreateInstance(&made);
    // CreateInstance hands out an object with no reference counted yet; the holder takes the first
    // one. The plain pointer beside it owns nothing and is valid only as long as the holder.
    holder = static_cast<DIFileTransfer*>(made);
    object = made;
  }
  CComPtr<DIFileTransfer> holder;
  CCoMFileTransfer* object = nullptr;
};

void BM_GetFile20MB(benchmark::State& state) {
  // Called ahead of the loop so that making the files is not timed.
  TheFiles();
  Transfer transfer;
  BSTR name = SysAllocString(u"Configuration\\large.bin");
  for (auto _ : state) {
    // Declared inside the loop, so freeing the returned array is part of each timed iteration and
    // the arrays do not pile up.
    CComVariant stream;
    if (transfer.object->GetFile(name, &stream) != S_OK) state.SkipWithError("GetFile failed");
    benchmark::DoNotOptimize(stream.parray);
  }
  SysFreeString(name);
  state.SetBytesProcessed(state.iterations() * (20 << 20));
}
BENCHMARK(BM_GetFile20MB)->Unit(benchmark::kMillisecond);

void BM_ReadLoop20MB(benchmark::State& state) {
  const std::string& path = TheFiles().rawFile;
  for (auto _ : state) {
    // Starts empty each time, so the growth of the buffer is part of the measured cost, as for a
    // caller who does not know the size beforehand.
    std::vector<unsigned char> bytes;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    unsigned char chunk[65536];
    // Full reads of 65,536 bytes take 320 rounds for the 20 MiB; the read after them returns 0 and
    // ends the loop. A read error, being negative, ends it as well.
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;) {
      bytes.insert(bytes.end(), chunk, chunk + got);
    }
    close(fd);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * (20 << 20));
}
BENCHMARK(BM_ReadLoop20MB)->Unit(benchmark::kMillisecond);

// Runs over the same calibration as the direct reader benchmark below, so the difference between
// the two is the cost of going through the transfer object.
void BM_GetConfigurationFileCalibration(benchmark::State& state) {
  TheFiles();
  Transfer transfer;
  for (auto _ : state) {
    CComVariant stream;
    if (transfer.object->GetConfigurationFile(kConfigurationScannerCalibration, &stream) != S_OK) {
      state.SkipWithError("GetConfigurationFile failed");
    }
    benchmark::DoNotOptimize(stream.parray);
  }
}
BENCHMARK(BM_GetConfigurationFileCalibration)->Unit(benchmark::kMillisecond);

void BM_CompressedReaderCalibration(benchmark::State& state) {
  const MString path(TheFiles().calibrationFile.c_str());
  for (auto _ : state) {
    // A new reader for each iteration, since reading moves it through the file.
    IInFilerBinaryCompressed reader(path);
    MFiler filer(&reader, nullptr);
    MQuorinScanner calibration(1);
    if (!calibration.ReadBinary(filer)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(&calibration);
  }
}
BENCHMARK(BM_CompressedReaderCalibration)->Unit(benchmark::kMillisecond);

std::uint32_t LittleEndian32(const unsigned char* at) {
  // The first byte is the lowest: 00 00 02 00 gives 131,072. The top byte is widened to unsigned
  // before the shift, because a value of 128 or more shifted by 24 would not fit a signed int.
  return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

// zlib's uncompress of each block of the file into a buffer of its raw size.
void UncompressBlocks(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // Kept outside the block loop so that their memory is reused from block to block and
    // allocation weighs little in this baseline.
    std::vector<unsigned char> packed, raw;
    unsigned char sizes[8];
    size_t total = 0;
    // Each block starts with 8 bytes, the raw size and then the packed size. A header that cannot
    // be read in full marks the end of the file.
    while (std::fread(sizes, 1, sizeof sizes, file) == sizeof sizes) {
      const std::uint32_t rawSize = LittleEndian32(sizes);
      const std::uint32_t packedSize = LittleEndian32(sizes + 4);
      packed.resize(packedSize);
      raw.resize(rawSize);
      if (std::fread(packed.data(), 1, packedSize, file) != packedSize) break;
      // Goes in as the room in the raw buffer and comes back as the number of bytes unpacked,
      // which is what the total adds up.
      uLongf size = rawSize;
      uncompress(raw.data(), &size, packed.data(), packedSize);
      total += size;
      benchmark::DoNotOptimize(raw.data());
    }
    std::fclose(file);
    benchmark::DoNotOptimize(total);
    // Assigned, not added, so the counter shows the raw size of one pass however many iterations
    // run.
    state.counters["raw_bytes"] = static_cast<double>(total);
  }
}

void BM_ZlibUncompressCalibration(benchmark::State& state) {
  UncompressBlocks(state, TheFiles().calibrationFile);
}
BENCHMARK(BM_ZlibUncompressCalibration)->Unit(benchmark::kMillisecond);

// The reader's own cost: block loads and value reads, without an object to fill.
void BM_CompressedReaderDoubles(benchmark::State& state) {
  const MString path(TheFiles().doublesFile.c_str());
  for (auto _ : state) {
    IInFilerBinaryCompressed reader(path);
    double sum = 0, value = 0;
    for (int i = 0; i < Files::kDoubleCount; ++i) {
      if (!reader.ReadDouble(&value)) state.SkipWithError("read failed");
      // The sum gives every value a use, so the reads cannot be optimised away.
      sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_CompressedReaderDoubles)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompressDoubles(benchmark::State& state) {
  UncompressBlocks(state, TheFiles().doublesFile);
}
BENCHMARK(BM_ZlibUncompressDoubles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  char root[] = "/tmp/ostra_bench_XXXXXX";
  if (mkdtemp(root) == nullptr) return 1;
  // Set before any benchmark runs, because the files and the transfer objects are first made
  // inside the benchmarks.
  setenv("QUORIN_ROOT", root, 1);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // By now the transfer objects are gone, as each is local to its benchmark function.
  CoUninitialize();
  std::error_code ignored;
  // The overload with an error code does not throw, so a failed clean-up does not turn a finished
  // run into a crash.
  std::filesystem::remove_all(root, ignored);
  return 0;
}
