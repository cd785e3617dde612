// Reads an arbitrary text as a ".svc" velocity-compensation file through the sequential
// tagged reader, then uses what was read: every channel's parameter set and delay, a binary
// write and read that must give the same bytes, and a second ".svc" file that must read back
// as the same kind.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api/QuorinApi/mvelocityinfo.h"
#include "framework/filers/mcountingfiler.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mmemoryfiler.h"
#include "framework/filers/mtaggedasciifiler.h"
#include "framework/filers/mtaggedasciifilerseq.h"
#include "framework/scandata/mscanpoint2d.h"
#include "platform/files/path.h"

namespace {

// Writes the input bytes to a file under a private temporary root and reads that file as velocity
// information. Whatever reads successfully is used for delays and then written and read again in
// binary and tagged form. A broken expectation aborts the process, which is how the fuzzer learns
// of it. The initialiser must run first, as it creates the directory that both paths map to.
constexpr const TCHAR* kInput = _T("C:\\Fuzz\\input.svc");
constexpr const TCHAR* kRewritten = _T("C:\\Fuzz\\rewritten.svc");

std::string g_root;

void RemoveRoot() {
  // The error code overload does not throw on a file system error, which matters in an exit
  // handler.
  std::error_code ec;
  std::filesystem::remove_all(g_root, ec);
}

void Require(bool condition) {
  if (!condition) std::abort();
}

// Writes twice: the first pass only counts, the second fills a buffer of exactly that size. Both
// passes must therefore produce the same number of bytes.
std::vector<std::uint8_t> Written(const MVelocityInfo& info) {
  IOutFilerCounterBinary counter;
  MFiler counting(nullptr, &counter);
  Require(info.WriteImp(counting));
  std::vector<std::uint8_t> bytes(counter.GetCount());
  IOutFilerStreamBinary writer(bytes.data(), bytes.size());
  MFiler filer(nullptr, &writer);
  Require(info.WriteImp(filer));
  return bytes;
}

bool ReadFile(const TCHAR* path, MVelocityInfo*& info) {
  IInFilerTaggedAsciiSeq in{MString(path)};
  MFilerTagged filer(&in, nullptr);
  return ReadVelocityInfo(filer, info);
}

double Delays(const MVelocityInfo& info) {
  const MScanPoint2D point(MPoint3D(3.0, 0.0, 150.0), 1.0f, 1.0f, 0, 0, 0.25);
  // The type decides the unchecked cast, so Use first requires it to be 1 or 2.
  if (info.GetType() == 1) {
    return static_cast<const MVelocityInfoVinta&>(info).GetCompensator().GetDelay(point);
  }
  const auto& brio = static_cast<const MVelocityInfoBrio&>(info);
  double sum = 0.0;
  // The compensators are selected by single-bit masks, and their three delays are summed.
  for (LONG mask : {1, 2, 4}) sum += brio.GetCompensator(mask).GetDelay(point);
  return sum;
}

void Use(const MVelocityInfo& info) {
  Require(info.GetType() == 1 || info.GetType() == 2);
  // The volatile target keeps the compiler from dropping the calculations whose result is not
  // needed.
  volatile double sink = Delays(info) + info.calibrationMap.GetVersion();
  (void)sink;

  const std::vector<std::uint8_t> bytes = Written(info);
  std::unique_ptr<MVelocityInfo> again(static_cast<MVelocityInfo*>(info.CreateNew()));
  Require(again != nullptr);
  IInFilerStreamBinary reader(bytes.data(), bytes.size());
  MFiler filer(&reader, nullptr);
  Require(again->ReadImp(filer));
  Require(Written(*again) == bytes);

  {
    // The scope ends the writer before the file is read back.
    IOutFilerTaggedAscii out{MString(kRewritten)};
    MFilerTagged tagged(nullptr, &out);
    Require(WriteVelocityInfo(tagged, &info));
  }
  MVelocityInfo* reread = nullptr;
  const bool ok = ReadFile(kRewritten, reread);
  std::unique_ptr<MVelocityInfo> owned(reread);
  Require(ok && reread->GetType() == info.GetType());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the X characters in place, so
  // the string must be writable.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorin-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  g_root = pattern;
  setenv("QUORIN_ROOT", g_root.c_str(), 1);
  std::atexit(RemoveRoot);
  std::filesystem::create_directories(platform::MapPath(std::u16string_view(u"C:\\Fuzz")));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = platform::MapPath(std::u16string_view(u"C:\\Fuzz\\input.svc"));
  // Opening for writing truncates the file, so nothing of a longer earlier input remains.
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  MVelocityInfo* info = nullptr;
  const bool ok = ReadFile(kInput, info);
  // Ownership is taken before the result is looked at, so an object left by a failed read is freed
  // too.
  std::unique_ptr<MVelocityInfo> owned(info);
  if (ok) Use(*info);
  return 0;
}
