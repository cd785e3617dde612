// The tagged readers of the API's records on an arbitrary tagged XML document (the record under
// the tag "R"): tool offsets and their set, the positioning elements, the tool-offset
// configuration, the extraction parameters, the velocity compensation parameters and velocity
// infos. The first byte chooses the record; what reads writes back to the same document (see
// fuzz_records.h).
#include <cstddef>
#include <cstdint>

#include "api/QuorinApi/mextractionparameters.h"
#include "api/QuorinApi/mparameterscompensatorvelocity.h"
#include "api/QuorinApi/mvelocityinfo.h"
#include "framework/filers/fuzz/fuzz_records.h"
#include "framework/qualification/mpositioningelement.h"
#include "framework/qualification/mtooloffset.h"
#include "framework/qualification/mtooloffsetconfig.h"
#include "framework/qualification/mtooloffsetmulti.h"

using fuzz_records::TaggedRecord;

namespace {

// A positioning element reads its own keys through ReadTaggedElement.
template <class T>
void Element(const std::uint8_t* data, std::size_t size) {
  fuzz_records::TaggedRoundTrip<T>(
      fuzz_records::Text(data, size),
      [](T& t, MFilerTagged& f) { return t.ReadTaggedElement(f, fuzz_records::kTag, T()); },
      fuzz_records::WriteTaggedRecord<T>);
}

// The configuration is built for a scanner and an element type before it reads.
struct Config : MToolOffsetConfig {
  Config() : MToolOffsetConfig(MScannerProperties(), kPH10MQ) {}
};

// The order is that of the seed corpus: append, never reorder.
const fuzz_records::RecordReader kReaders[] = {
    TaggedRecord<MToolOffset>,
    Element<MToolOffsetPH10>,
    Element<MToolOffsetWrist>,
    Element<MToolOffsetPHS3>,
    Element<MToolOffsetNoDegreesOfFreedom>,
    TaggedRecord<MToolOffsetMulti>,
    TaggedRecord<Config>,
    TaggedRecord<MExtractionParameters>,
    TaggedRecord<MParametersCompensatorVelocity>,
    TaggedRecord<MVelocityInfoVinta>,
    TaggedRecord<MVelocityInfoBrio>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_records::RunRecordReader(kReaders, data, size);
  return 0;
}
