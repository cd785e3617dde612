// The binary readers of the API's records on arbitrary bytes: tool offsets, channel tool
// offsets and their set, the positioning elements, the extraction parameters, the velocity
// compensation parameters and velocity infos, and the two small records of the qualification
// information. The first byte chooses the record; what reads writes back to the same bytes
// (see fuzz_records.h).
#include <cstddef>
#include <cstdint>

#include "api/QuorinApi/mextractionparameters.h"
#include "api/QuorinApi/mparameterscompensatorvelocity.h"
#include "api/QuorinApi/mvelocityinfo.h"
#include "framework/filers/fuzz/fuzz_records.h"
#include "framework/qualification/mpositioningelement.h"
#include "framework/qualification/mqualificationinfo.h"
#include "framework/qualification/mtooloffset.h"
#include "framework/qualification/mtooloffsetmulti.h"

using fuzz_records::BinaryRecord;

namespace {

// The order is that of the seed corpus: append, never reorder.
const fuzz_records::RecordReader kReaders[] = {
    BinaryRecord<MToolOffset>,
    BinaryRecord<MToolOffsetChannel>,
    BinaryRecord<MToolOffsetPH10>,
    BinaryRecord<MToolOffsetWrist>,
    BinaryRecord<MToolOffsetPHS3>,
    BinaryRecord<MToolOffsetNoDegreesOfFreedom>,
    BinaryRecord<MToolOffsetMulti>,
    BinaryRecord<MExtractionParameters>,
    BinaryRecord<MParametersCompensatorVelocity>,
    BinaryRecord<MVelocityInfoVinta>,
    BinaryRecord<MVelocityInfoBrio>,
    BinaryRecord<MScanReferenceSystem>,
    BinaryRecord<MQualificationCalculationInfo>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_records::RunRecordReader(kReaders, data, size);
  return 0;
}
