// The tagged readers of the scanner data model's records on an arbitrary tagged XML document
// (the record under the tag "R"): the processing settings and their parts, laser profiles and
// their list, the scanner's connection, measurement, trigger and facet settings, the dynamic
// scanner settings, the scanner properties and device infos, the scanner profile and state,
// points, stripes, positions, fields of view, perspective, mappings, temperature compensation,
// calibration maps and the scanner description. The first byte chooses the record; what reads
// writes back to the same document (see fuzz_records.h).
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
#include "framework/scandata/mdevicemeasurementsettings.h"
#include "framework/scandata/mdynamicscannersettings.h"
#include "framework/scandata/mfgprofile.h"
#include "framework/scandata/mfieldofview.h"
#include "framework/scandata/mfiltersettings.h"
#include "framework/scandata/mimageinterpolatorsettings.h"
#include "framework/scandata/mkeskdconnectionsettings.h"
#include "framework/scandata/mkeskdmeasurementsettings.h"
#include "framework/scandata/mlaserprofilesettings.h"
#include "framework/scandata/mmapping1d.h"
#include "framework/scandata/mmapping2d.h"
#include "framework/scandata/mmultiplepeakdetectionsettings.h"
#include "framework/scandata/mparameterscompensatortemperature.h"
#include "framework/scandata/mplaneprojection.h"
#include "framework/scandata/mpositioninfo.h"
#include "framework/scandata/mprocessingsettings.h"
#include "framework/scandata/mquorinscanner.h"
#include "framework/scandata/mreflectionfiltersettings.h"
#include "framework/scandata/mscannerprofile.h"
#include "framework/scandata/mscannerproperties.h"
#include "framework/scandata/mscannerstate.h"
#include "framework/scandata/mscanpoint2d.h"
#include "framework/scandata/mscanstripe2d.h"
#include "framework/scandata/mspoilersettings.h"
#include "framework/scandata/mtriggersettingsforscanner.h"

using fuzz_records::TaggedRecord;

namespace {

// The order is that of the seed corpus: append, never reorder.
const fuzz_records::RecordReader kReaders[] = {
    TaggedRecord<MProcessingSettings>,
    TaggedRecord<MInterpolatorSettings>,
    TaggedRecord<MReflectionFilterSettings>,
    TaggedRecord<MMultiplePeakDetectionSettings>,
    TaggedRecord<MColumnInterpolatorMaxIntensitySettings>,
    TaggedRecord<MColumnInterpolatorWeighedAverageSettings>,
    TaggedRecord<MImageInterpolatorSettings>,
    TaggedRecord<MSpeckleSettings>,
    TaggedRecord<MFilterSettings>,
    TaggedRecord<MSpeckle3DSettings>,
    TaggedRecord<MSpoilerSettings>,
    TaggedRecord<MDynamicScannerSettings>,
    TaggedRecord<MLaserProfileSettings>,
    TaggedRecord<MLaserProfileSettingsList>,
    TaggedRecord<MKeskDConnectionSettings>,
    TaggedRecord<MKeskDMeasurementSettings>,
    TaggedRecord<MTriggerSettingsForScanner>,
    TaggedRecord<MDeviceMeasurementSettings>,
    TaggedRecord<MScanningMeasurementFacetSettings>,
    TaggedRecord<MScannerProperties>,
    TaggedRecord<MDeviceInfoKeskD>,
    TaggedRecord<MDeviceInfoBrioD>,
    TaggedRecord<MDeviceInfoROZE>,
    TaggedRecord<MDeviceInfoDigitalScanner>,
    TaggedRecord<MDeviceInfoDigitalChannel>,
    TaggedRecord<MFGProfile>,
    TaggedRecord<MScannerState>,
    TaggedRecord<MScannerProfile>,
    TaggedRecord<MScanPoint2D>,
    TaggedRecord<MScanStripe2D>,
    TaggedRecord<MPositionInfo>,
    TaggedRecord<MPositionInfoScanning>,
    TaggedRecord<MFieldOfView>,
    TaggedRecord<MPerspective>,
    TaggedRecord<MMapping1D>,
    TaggedRecord<MMapping2D>,
    TaggedRecord<MParametersCompensatorTemperature>,
    TaggedRecord<MCalibrationMap>,
    TaggedRecord<MQuorinScanner>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_records::RunRecordReader(kReaders, data, size);
  return 0;
}
