// Reads arbitrary bytes as each hardware configuration record, in binary form and as a tagged
// ASCII file; a record that reads writes a form that reads back to an equal record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/filers/fuzz/fuzz_input_file.h"
#include "framework/filers/mcountingfiler.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mmemoryfiler.h"
#include "framework/filers/mtaggedasciifilerseq.h"
#include "scanserver/Ostra/mconfigurationrtpapci1710.h"
#include "scanserver/Ostra/mpositionserviceconfiguration.h"
#include "scanserver/Ostra/mscanhardwareconfig.h"

namespace {

// The record's binary form, or abort when it does not write.
template <class Record>
std::string BinaryOf(const Record& record) {
  IOutFilerCounterBinary counter;
  MFiler counting(nullptr, &counter);
  if (!record.WriteBinary(counting)) std::abort();
  std::string bytes(counter.GetCount(), '\0');
  IOutFilerStreamBinary out(bytes.data(), bytes.size());
  MFiler writing(nullptr, &out);
  if (!record.WriteBinary(writing)) std::abort();
  return bytes;
}

// Compared by their forms: a record that holds a NaN is not equal to itself.
template <class Record>
void CheckBinary(const std::uint8_t* data, std::size_t size) {
  Record record;
  IInFilerStreamBinary in(data, size);
  MFiler reading(&in, nullptr);
  if (!record.ReadBinary(reading)) return;
  const std::string bytes = BinaryOf(record);
  Record again;
  IInFilerStreamBinary back(bytes.data(), bytes.size());
  MFiler rereading(&back, nullptr);
  if (!again.ReadBinary(rereading) || BinaryOf(again) != bytes) std::abort();
}

template <class Record>
void CheckTagged(const MString& path, const TCHAR* group) {
  IInFilerTaggedAsciiSeq reader(path);
  MFilerTagged filer(&reader, nullptr);
  Record record;
  record.Read(filer, group);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckBinary<MPositionServiceConfiguration>(data, size);
  CheckBinary<MConfigurationRTPApci1710>(data, size);
  CheckBinary<MScanHardwareConfig>(data, size);
  const MString path = WriteFuzzInputFile(data, size, "ostra_records");
  if (path.GetLength() == 0) return 0;
  CheckTagged<MPositionServiceConfiguration>(path, _T("RTPServiceConfiguration"));
  CheckTagged<MConfigurationRTPApci1710>(path, _T("RTPApci1710Configuration"));
  CheckTagged<MScanHardwareConfig>(path, _T("ScanHWConfig"));
  return 0;
}
