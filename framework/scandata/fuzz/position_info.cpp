// Reads arbitrary bytes as a scanning position info through the memory-block reader, then
// uses what was read: its accessors, its size, and a second write and read that must give the
// same bytes. An inconsistent record shows as a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/filers/mcountingfiler.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mmemoryfiler.h"
#include "framework/scandata/mpositioninfo.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

template <class T>
std::vector<std::uint8_t> Written(const T& info) {
  IOutFilerCounterBinary counter;
  MFiler counting(nullptr, &counter);
  Require(info.WriteBinary(counting));
  std::vector<std::uint8_t> bytes(counter.GetCount());
  IOutFilerStreamBinary writer(bytes.data(), bytes.size());
  MFiler filer(nullptr, &writer);
  Require(info.WriteBinary(filer));
  Require(writer.GetPosition() == bytes.size());
  return bytes;
}

template <class T>
void Use(const T& info, std::size_t baseSize) {
  double sum = 0.0;
  const MPositionInfo::MAttitudeArray& attitude = info.GetAttitude();
  for (int i = 0; i < attitude.GetSize(); ++i) sum += attitude[i].Value + attitude[i].Status;
  sum += info.GetMachineLocation()(3, 3) + info.GetVelocity().x + info.GetOrientation().w;
  volatile double sink = sum;
  (void)sink;

  const std::vector<std::uint8_t> bytes = Written(info);
  Require(bytes.size() == baseSize + 13u * static_cast<std::size_t>(attitude.GetSize()));
  T again;
  IInFilerStreamBinary reader(bytes.data(), bytes.size());
  MFiler filer(&reader, nullptr);
  Require(again.ReadBinary(filer));
  Require(Written(again) == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    MPositionInfoScanning info;
    IInFilerStreamBinary reader(data, size);
    MFiler filer(&reader, nullptr);
    if (info.ReadBinary(filer)) Use(info, 430);
  }
  {
    MPositionInfo info;
    IInFilerStreamBinary reader(data, size);
    MFiler filer(&reader, nullptr);
    if (info.ReadBinary(filer)) Use(info, 296);
  }
  return 0;
}
