// The binary readers of the scanner data model's records on arbitrary bytes: pixels, pixel
// stripes, points, the scanner profile and state, the processing settings and their parts
// (interpolators, peaks, reflection filter, speckle and spoiler filters), the dynamic scanner
// settings, the scanner properties and device infos, fields of view, perspective, mappings,
// temperature compensation and calibration maps. The first byte chooses the record; what reads
// writes back to the same bytes (see fuzz_records.h).
#include <cstddef>
#include <cstdint>

#include "framework/filers/fuzz/fuzz_records.h"
#include "framework/scandata/mcalibrationmap.h"
#include "framework/scandata/mcolumninterpolatorsettings.h"
#include "framework/scandata/mdeviceinfobriod.h"
#include "framework/scandata/mdeviceinfodigitalchannel.h"
#include "framework/scandata/mdeviceinfodigitalscanner.h"
#include "framework/scandata/mdeviceinfokeskd.h"
#include "framework/scandata/mdeviceinforoze.h"
#include "framework/scandata/mdynamicscannersettings.h"
#include "framework/scandata/mfgprofile.h"
#include "framework/scandata/mfieldofview.h"
#include "framework/scandata/mfiltersettings.h"
#include "framework/scandata/mimage.h"
#include "framework/scandata/mimageinterpolatorsettings.h"
#include "framework/scandata/mmapping1d.h"
#include "framework/scandata/mmapping2d.h"
#include "framework/scandata/mmultiplepeakdetectionsettings.h"
#include "framework/scandata/mparameterscompensatortemperature.h"
#include "framework/scandata/mplaneprojection.h"
#include "framework/scandata/mpositioninfo.h"
#include "framework/scandata/mprocessingsettings.h"
#include "framework/scandata/mreflectionfiltersettings.h"
#include "framework/scandata/mscanimage.h"
#include "framework/scandata/mscannerprofile.h"
#include "framework/scandata/mscannerproperties.h"
#include "framework/scandata/mscannerstate.h"
#include "framework/scandata/mscanpixel.h"
#include "framework/scandata/mscanpoint2d.h"
#include "framework/scandata/mscanstripepixel.h"
#include "framework/scandata/mspoilersettings.h"

using fuzz_records::BinaryRecord;

namespace {

// The order is that of the seed corpus: append, never reorder.
const fuzz_records::RecordReader kReaders[] = {
    BinaryRecord<MScanPixel>,
    BinaryRecord<MScanStripePixel>,
    BinaryRecord<MScanPoint2D>,
    BinaryRecord<MScannerProfile>,
    BinaryRecord<MScannerState>,
    BinaryRecord<MReflectionFilterSettings>,
    BinaryRecord<MMultiplePeakDetectionSettings>,
    BinaryRecord<MProcessingSettings>,
    BinaryRecord<MInterpolatorSettings>,
    BinaryRecord<MColumnInterpolatorMaxIntensitySettings>,
    BinaryRecord<MColumnInterpolatorWeighedAverageSettings>,
    BinaryRecord<MImageInterpolatorSettings>,
    BinaryRecord<MSpeckleSettings>,
    BinaryRecord<MFilterSettings>,
    BinaryRecord<MSpeckle3DSettings>,
    BinaryRecord<MSpoilerSettings>,
    BinaryRecord<MDynamicScannerSettings>,
    BinaryRecord<MScannerProperties>,
    BinaryRecord<MDeviceInfoKeskD>,
    BinaryRecord<MDeviceInfoBrioD>,
    BinaryRecord<MDeviceInfoROZE>,
    BinaryRecord<MDeviceInfoDigitalScanner>,
    BinaryRecord<MDeviceInfoDigitalChannel>,
    BinaryRecord<MFGProfile>,
    BinaryRecord<MFieldOfView>,
    BinaryRecord<MPerspective>,
    BinaryRecord<MMapping1D>,
    BinaryRecord<MMapping2D>,
    BinaryRecord<MParametersCompensatorTemperature>,
    BinaryRecord<MCaptureTimeParameters>,
    BinaryRecord<MScanImageChunk>,
    BinaryRecord<MImage>,
    BinaryRecord<MCalibrationMap>,
    BinaryRecord<MPositionInfoScanning>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_records::RunRecordReader(kReaders, data, size);
  return 0;
}
