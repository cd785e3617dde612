// A tagged read of a missing group takes the defaults and leaves the reads around it in place.
#include <gtest/gtest.h>

#include "framework/core/tests/support/missinggroup.h"
#include "framework/scandata/mcalibrationmap.h"
#include "framework/scandata/mcalibrationmapgrid.h"
#include "framework/scandata/mcolumninterpolatorsettings.h"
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
#include "framework/scandata/mscannerstate.h"
#include "framework/scandata/mscanpoint2d.h"
#include "framework/scandata/mscanstripe2d.h"
#include "framework/scandata/mspoilersettings.h"

namespace {

using missinggroup::ExpectDefaultsAndPlace;
using missinggroup::ExpectReadsAroundStayInPlace;

// The read with defaults of a class whose Read is overloaded.
template <class T>
bool ReadWithDefaults(T& object, MFilerTagged& filer, const MString& tag, const T& deflt) {
  // Calling through the object lets the three arguments choose the overload. The bare address of
  // an overloaded Read would not say which one is meant when handed to a generic parameter.
  return object.Read(filer, tag, deflt);
}

TEST(MissingGroup, MMultiplePeakDetectionSettings) {
  MMultiplePeakDetectionSettings settings;
  // The object is changed before the read, so that a read that leaves it alone can be told from
  // one that copies the defaults. This holds as long as 11 is not the default KernelWidth; pick
  // another number if the default ever becomes 11.
  settings.KernelWidth = 11;
  ExpectDefaultsAndPlace(settings, MMultiplePeakDetectionSettings(),
                         &MMultiplePeakDetectionSettings::Read, &MMultiplePeakDetectionSettings::Write);
}

TEST(MissingGroup, MReflectionFilterSettings) {
  MReflectionFilterSettings settings;
  settings.MinSegmentLength = 9;
  ExpectDefaultsAndPlace(settings, MReflectionFilterSettings(), &MReflectionFilterSettings::Read,
                         &MReflectionFilterSettings::Write);
}

TEST(MissingGroup, MSpoilerSettings) {
  MSpoilerSettings settings;
  // As above, 3 has to differ from the default Geom, or an untouched object would pass for one
  // that took the defaults.
  settings.Geom = 3;
  ExpectDefaultsAndPlace(settings, MSpoilerSettings(), &MSpoilerSettings::Read,
                         &MSpoilerSettings::Write);
}

TEST(MissingGroup, MSpeckle3DSettings) {
  MSpeckle3DSettings settings;
  // A flag has just two states, so this tells the two outcomes apart only while Enable is false by
  // default.
  settings.Enable = true;
  ExpectDefaultsAndPlace(settings, MSpeckle3DSettings(), &MSpeckle3DSettings::Read,
                         &MSpeckle3DSettings::Write);
}

TEST(MissingGroup, MFilterSettings) {
  MFilterSettings settings;
  // The change is made one level down, through the reference the getter returns. The test
  // therefore fails if the defaults reach the outer object but not the settings nested in it.
  settings.GetSpeckle3DSettings().Degree = 4;
  ExpectDefaultsAndPlace(settings, MFilterSettings(), &MFilterSettings::Read, &MFilterSettings::Write);
}

TEST(MissingGroup, MSpeckleSettings) {
  MSpeckleSettings settings;
  settings.Enable = true;
  ExpectDefaultsAndPlace(settings, MSpeckleSettings(), &MSpeckleSettings::Read,
                         &MSpeckleSettings::Write);
}

TEST(MissingGroup, MImageInterpolatorSettings) {
  MImageInterpolatorSettings settings;
  // Here too the changed value sits in a nested object, which the defaults must overwrite along
  // with the rest.
  settings.GetSpeckleSettings().Enable = true;
  ExpectDefaultsAndPlace(settings, MImageInterpolatorSettings(), &MImageInterpolatorSettings::Read,
                         &MImageInterpolatorSettings::Write);
}

TEST(MissingGroup, MColumnInterpolatorSettings) {
  MColumnInterpolatorSettings settings;
  // This checks the place of the surrounding reads and does not compare the settings afterwards.
  // The lambda fixes the third argument to a fresh default object, a temporary that lives until
  // the call returns, so Read may use it by reference during the call.
  ExpectReadsAroundStayInPlace([&](MFilerTagged& filer, const MString& tag) {
    return settings.Read(filer, tag, MColumnInterpolatorSettings());
  });
}

TEST(MissingGroup, MColumnInterpolatorMaxIntensitySettings) {
  MColumnInterpolatorMaxIntensitySettings settings;
  settings.MinThreshold = 9;
  // Read goes through ReadWithDefaults because this class overloads it; Write can be passed as a
  // plain member pointer.
  ExpectDefaultsAndPlace(settings, MColumnInterpolatorMaxIntensitySettings(),
                         &ReadWithDefaults<MColumnInterpolatorMaxIntensitySettings>,
                         &MColumnInterpolatorMaxIntensitySettings::Write);
}

TEST(MissingGroup, MColumnInterpolatorWeighedAverageSettings) {
  MColumnInterpolatorWeighedAverageSettings settings;
  settings.MinThreshold = 9;
  // The same wrapper is needed here, with the class named explicitly so that a single function
  // address is formed.
  ExpectDefaultsAndPlace(settings, MColumnInterpolatorWeighedAverageSettings(),
                         &ReadWithDefaults<MColumnInterpolatorWeighedAverageSettings>,
                         &MColumnInterpolatorWeighedAverageSettings::Write);
}

TEST(MissingGroup, MInterpolatorSettings) {
  MInterpolatorSettings settings;
  // The spoiler settings are reached through their owner, so the defaults have to travel from the
  // interpolator settings into a member object.
  settings.GetSpoilerSettings().Geom = 3;
  ExpectDefaultsAndPlace(settings, MInterpolatorSettings(), &MInterpolatorSettings::Read,
                         &MInterpolatorSettings::Write);
}

TEST(MissingGroup, MProcessingSettings) {
  MProcessingSettings settings;
  // The changed value lies two levels down: processing settings, then filter settings, then
  // Speckle3D settings. Copying the defaults has to reach that depth for the comparison to hold.
  settings.GetFilterSettings().GetSpeckle3DSettings().Degree = 4;
  ExpectDefaultsAndPlace(settings, MProcessingSettings(), &MProcessingSettings::Read,
                         &MProcessingSettings::Write);
}

TEST(MissingGroup, MScannerState) {
  MScannerState state;
  // Inverting the current power makes the state differ from a new one whatever the default is, so
  // this test does not depend on a chosen number.
  state.SetPower(!state.GetPower());
  ExpectDefaultsAndPlace(state, MScannerState(), &MScannerState::Read, &MScannerState::Write);
}

TEST(MissingGroup, MScannerProfile) {
  MScannerProfile profile;
  MGuid module;
  // Without a generated GUID the profile might still equal a default one and the comparison would
  // prove nothing, so the test stops here on failure.
  ASSERT_TRUE(module.Generate());
  profile.SetScannerModule(module);
  ExpectDefaultsAndPlace(profile, MScannerProfile(), &MScannerProfile::Read, &MScannerProfile::Write);
}

TEST(MissingGroup, MFieldOfView) {
  MFieldOfView view;
  // Both the corners and the name are changed, so defaults that restore just one of them are
  // noticed.
  view.Set(MPoint2D(1, 2), MPoint2D(3, 4));
  view.SetName(_T("narrow"));
  ExpectDefaultsAndPlace(view, MFieldOfView(), &MFieldOfView::Read, &MFieldOfView::Write);
}

TEST(MissingGroup, MPerspective) {
  MPerspective perspective;
  // This class has its tagged read and write under the names ReadTagged and WriteTagged, so those
  // are the members passed below.
  perspective.SetElement(0, 0, 5.0);
  ExpectDefaultsAndPlace(perspective, MPerspective(), &MPerspective::ReadTagged,
                         &MPerspective::WriteTagged);
}

TEST(MissingGroup, MParametersCompensatorTemperature) {
  MParametersCompensatorTemperature parameters;
  // 31.5 must differ from the default reference temperature for the check of the defaults to mean
  // anything.
  parameters.SetReferenceTemperature(31.5);
  ExpectDefaultsAndPlace(parameters, MParametersCompensatorTemperature(),
                         &MParametersCompensatorTemperature::ReadTagged,
                         &MParametersCompensatorTemperature::WriteTagged);
}

TEST(MissingGroup, MMapping1D) {
  MMapping1D mapping;
  // The mapping is not compared afterwards; what is tested is that a missing group does not shift
  // the reads before and after it.
  ExpectReadsAroundStayInPlace([&](MFilerTagged& filer, const MString& tag) {
    return mapping.ReadTagged(filer, tag, MMapping1D());
  });
}

TEST(MissingGroup, MMapping2D) {
  MMapping2D mapping;
  // Same limited check as for the one-dimensional mapping: position of the reads, not the
  // contents.
  ExpectReadsAroundStayInPlace([&](MFilerTagged& filer, const MString& tag) {
    return mapping.ReadTagged(filer, tag, MMapping2D());
  });
}

TEST(MissingGroup, MCalibrationMap) {
  MCalibrationMap map;
  // The defaults are a whole new map built for the call, and the contents of map are not looked at
  // afterwards.
  ExpectReadsAroundStayInPlace([&](MFilerTagged& filer, const MString& tag) {
    return map.ReadTagged(filer, tag, MCalibrationMap());
  });
}

// The grid reports itself loaded only after a read that succeeded.
TEST(MissingGroup, MCalibrationMapGrid) {
  MCalibrationMapGrid grid;
  MCalibrationMapGrid deflt;
  // The defaults are marked as loaded on purpose. If the flag were copied along with them, grid
  // would claim to be loaded although its group was missing.
  deflt.SetLoaded(true);
  ExpectReadsAroundStayInPlace(
      [&](MFilerTagged& filer, const MString& tag) { return grid.ReadTagged(filer, tag, deflt); });
  EXPECT_FALSE(grid.IsLoaded());
  // Together with the check above this separates two effects: the defaults are copied, but the
  // loaded flag is not. It relies on the two grids starting with different GUIDs.
  EXPECT_TRUE(grid.GetGuid() == deflt.GetGuid()) << "the defaults are taken";
}

TEST(MissingGroup, MAttitudeElement) {
  MPositionInfo::MAttitudeElement element;
  // 2.5 must not be the default Value, or an element left alone would look like one that took the
  // defaults.
  element.Value = 2.5;
  ExpectDefaultsAndPlace(element, MPositionInfo::MAttitudeElement(),
                         &MPositionInfo::MAttitudeElement::Read, &MPositionInfo::MAttitudeElement::Write);
}

TEST(MissingGroup, MPositionInfo) {
  MPositionInfo position;
  MTransform3D location;
  // A translation away from the origin sets this location apart from an unset one, so the defaults
  // have to replace it visibly.
  location.SetTranslation(1, 2, 3);
  position.SetMachineLocation(location, 0);
  ExpectDefaultsAndPlace(position, MPositionInfo(), &MPositionInfo::Read, &MPositionInfo::Write);
}

TEST(MissingGroup, MPositionInfoScanning) {
  MPositionInfoScanning position;
  MTransform3D location;
  location.SetTranslation(1, 2, 3);
  // The laser plane location is set here because the scanning class is compared as a whole with a
  // new object.
  position.SetLaserPlaneLocation(location, 0);
  ExpectDefaultsAndPlace(position, MPositionInfoScanning(), &MPositionInfoScanning::Read,
                         &MPositionInfoScanning::Write);
}

// Without defaults to take, the stripe and the point stay as they were.
TEST(MissingGroup, MScanStripe2D) {
  MScanStripe2D stripe;
  // This Read takes no defaults, so 5 is a marker: if the failed read cleared the stripe, the
  // check after it would see another number.
  stripe.SetImageNumber(5);
  ExpectReadsAroundStayInPlace(
      [&](MFilerTagged& filer, const MString& tag) { return stripe.Read(filer, tag); });
  EXPECT_EQ(stripe.GetImageNumber(), 5);
}

TEST(MissingGroup, MScanPoint2D) {
  MScanPoint2D point;
  point.SetIntensity(0.5f);
  ExpectReadsAroundStayInPlace(
      [&](MFilerTagged& filer, const MString& tag) { return point.Read(filer, tag); });
  // 0.5 has an exact binary form, so comparing the float for equality is sound.
  EXPECT_EQ(point.GetIntensity(), 0.5f);
}

// Images have no tagged read: the group, when there is one, is only entered and left.
TEST(MissingGroup, MImage) {
  MImage image;
  // With no contents to compare, the test rests entirely on the reads before and after the group.
  ExpectReadsAroundStayInPlace(
      [&](MFilerTagged& filer, const MString& tag) { return image.Read(filer, tag); });
}

TEST(MissingGroup, MScanImage) {
  MScanImage image;
  // The same holds for scan images: nothing but the position of the filer is checked.
  ExpectReadsAroundStayInPlace(
      [&](MFilerTagged& filer, const MString& tag) { return image.Read(filer, tag); });
}

}  // namespace
