// Reads arbitrary bytes as a qualification file through the memory-block reader, then uses
// what was read: the transform of every channel below the channel count, the accessors, and a
// second write and read that must give the same bytes, and a copy. An inconsistent object shows as a
// crash or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/filers/mcountingfiler.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mmemoryfiler.h"
#include "framework/qualification/mqualificationinfo.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::uint8_t> Written(const MQualificationInfo& info) {
  IOutFilerCounterBinary counter;
  MFiler counting(nullptr, &counter);
  Require(info.WriteImp(counting));
  std::vector<std::uint8_t> bytes(counter.GetCount());
  IOutFilerStreamBinary writer(bytes.data(), bytes.size());
  MFiler filer(nullptr, &writer);
  Require(info.WriteImp(filer));
  return bytes;
}

void Use(const MQualificationInfo& info) {
  const MToolOffsetMulti& channels = info.GetChannelToolOffsets();
  double sum = 0.0;
  for (int c = 0; c < channels.GetNumChannels(); ++c) {
    sum += info.GetChannelTransform(c)(0, 3);
    sum += channels.GetChannelFieldOfView(c).GetWidth();
    sum += channels.IsChannelQualified(c) ? 1.0 : 0.0;
  }
  sum += info.AreAllChannelsQualified() ? 1.0 : 0.0;
  sum += info.GetStatistics().GetCount() + info.GetCalculationInfo().Count;
  sum += info.GetReservedLong() + info.GetReservedShort(0) + info.GetReservedShort(1);
  sum += info.GetTransform(2)(2, 3) + info.GetName().GetLength();
  volatile double sink = sum;
  (void)sink;

  const std::vector<std::uint8_t> bytes = Written(info);
  MQualificationInfo again;
  IInFilerStreamBinary reader(bytes.data(), bytes.size());
  MFiler filer(&reader, nullptr);
  Require(again.ReadImp(filer));
  Require(Written(again) == bytes);
  const MQualificationInfo copy(info);
  Require(Written(copy).size() == bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MQualificationInfo info;
  IInFilerStreamBinary reader(data, size);
  MFiler filer(&reader, nullptr);
  if (info.ReadImp(filer)) Use(info);
  return 0;
}
