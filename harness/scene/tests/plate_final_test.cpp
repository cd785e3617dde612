// The plate qualification's last state on the scene's plate: the qualification it computes
// from the nine steps' stripes with the scanner's calibration fetched from the scan runtime,
// the result files it writes on Accept as the hand-held facets read them, compared with the
// scene's true scanner transform and velocity delay, and what it tells the client when the scan
// runtime or the persistence folder is missing.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "api/QuorinApi/mqualificationfilestore.h"
#include "api/QuorinApi/platequalification/mplatequalificationstatefinal.h"
#include "framework/core/merrorformatter.h"
#include "framework/core/tests/support/testtext.h"
#include "framework/driverfw/mcommonproperties.h"
#include "framework/filers/mbinaryfiler.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mregistryfiler.h"
#include "framework/filers/mtaggedasciifiler.h"
#include "framework/filers/mtaggedasciifilerseq.h"
#include "harness/scene/scene_handheld.h"
#include "platform/com/objbase.h"
#include "scanserver/interfaces/scannerservice.h"
#include "simulators/scene/scene_calibration.h"
#include "simulators/scene/scene_files.h"
#include "simulators/scene/scene_plate_data.h"

namespace scene {
namespace {

using testtext::T;
using testtext::Utf8;

std::string FreshFolder() {
  std::string folder = std::string(testing::TempDir()) + "plateXXXXXX";
  EXPECT_NE(mkdtemp(folder.data()), nullptr);
  return folder + "/";
}

std::vector<std::string> Files(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    }
    closedir(dir);
  }
  return names;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The properties text of a device whose configuration identity is identity.
MString Properties(const std::string& identity) {
  MCommonDriverProperties driver;
  MCommonDeviceProperties device;
  device.type = _T("Device");
  device.configurationIdentity = T(identity);
  device.displayName = device.type;
  MString text;
  MPropertiesHelper(driver, &device).WriteXML(text);
  return text;
}

// The facet as the last state sees it: it records the messages, the finish and the errors,
// and serves the persistence folder, the locale and the devices' identities.
class FinalStateFacet : public IPlateQualificationFacetEventHandler,
                        public IPlateQualificationFacet {
 public:
  struct Message {
    std::string text;
    LONG type;
  };

  void RaiseEventUserMessage(const MString& text, LONG type) override {
    messages.push_back({Utf8(text), type});
  }
  void RaiseEventControlUpdate(LONG, LONG) override {}
  void RaiseEventUserHint(LONG) override {}
  void RaiseEventGlobalProgress(LONG, LONG) override {}
  void RaiseEventFovCoverageUpdate() override {}
  void RaiseEventLinearCoverage() override {}
  void RaiseEventStepProgress(LONG) override {}
  void RaiseEventQualificationFinished() override { ++finished; }

  void ChangeState(LONG id) override { states.push_back(id); }
  LONG GetCurrentStateId() const override { return kStateFinal; }
  void StartDevice() override {}
  void StopDevice() override {}
  std::shared_ptr<MQualificationLinebufferEngine> GetEngine() override { return nullptr; }
  MString GetPersistencePath() override { return T(folder); }
  MString GetLocaleName() override { return _T("en-US"); }
  void LogErrorEvent(const MException&) override { ++errors; }
  void GetDeviceProperties(MString& localiser, MString& scanner) override {
    localiser = Properties(localiserIdentity);
    scanner = Properties(scannerIdentity);
  }
  MPlateReference& GetPlateReference() override { return reference; }

  const Message& Last() const { return messages.back(); }

  std::string folder;
  std::string localiserIdentity = "Arvo 7-axis 1234";
  std::string scannerIdentity = "Kesk D100 5678";
  std::vector<Message> messages;
  std::vector<LONG> states;
  int finished = 0;
  int errors = 0;
  MPlateReference reference;
};

MTransform3D TrueScanner(const PlateScene& plate) { return ToTransform(plate.scene().qualification()); }

double LargestDifference(const MTransform3D& a, const MTransform3D& b) {
  double largest = 0;
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 4; ++k) largest = std::fmax(largest, std::fabs(a(i, k) - b(i, k)));
  }
  return largest;
}

// The scanner service's installation (its configuration, named in the registry, and the
// calibration it names, by its full path) and, unless told otherwise, the scan runtime
// registered; the steps' stripes of the scene's plate in the data; the last state entered.
class PlateFinal : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    GetErrorFormatter()->AddFormatter(MErrorFormatterResource::GetInstance());
  }

  PlateFinal() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    facet.folder = FreshFolder();
    FillPlateData(plate, options, data);
  }
  ~PlateFinal() override { CoUninitialize(); }

  void Install(const MQuorinScanner& calibration, bool registerRuntime = true) {
    const std::string installation = FreshFolder();
    const std::string configuration = installation + "ScannerService.cfg";
    calibrationFile = installation + "scene.cal";
    IOutFilerBinary out(T(calibrationFile), false);
    MFiler filer(nullptr, &out);
    ASSERT_TRUE(calibration.WriteBinary(filer));
    ASSERT_TRUE(WriteServiceConfiguration(T(configuration), T(calibrationFile)));
    IOutFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\") +
                                     kConfigurationSubKey);
    registry.SetRootKey(1);
    ASSERT_TRUE(registry.WriteString(kConfigurationFileValue, T(configuration)));
    if (registerRuntime) ASSERT_TRUE(RegisterDeliverable(QUORIN_OSTRA_LIBRARY));
  }

  void Enter() {
    state = std::make_unique<MPlateQualificationStateFinal>(facet, facet, controls, data);
    state->OnStateEntry();
  }

  // The newest qualification and velocity files of the pair, read as the hand-held facets read
  // them.
  void ReadBack(std::unique_ptr<MQualificationInfo>& info,
                std::unique_ptr<MVelocityInfo>& velocity) {
    MQualificationFileStore store;
    store.SetFolder(T(facet.folder));
    store.SetLocaliserName(T(facet.localiserIdentity));
    store.SetScannerName(T(facet.scannerIdentity));
    ASSERT_TRUE(store.Refresh());
    ASSERT_EQ(store.GetQualificationFileCount(), 1);
    ASSERT_EQ(store.GetVelocityFileCount(), 1);
    MString qualificationFile, velocityFile;
    ASSERT_TRUE(store.GetLatestQualificationFile(qualificationFile));
    ASSERT_TRUE(store.GetLatestVelocityFile(velocityFile));
    IInFilerBinary qualificationIn(qualificationFile);
    MFiler qualificationFiler(&qualificationIn, nullptr);
    info = std::make_unique<MQualificationInfo>();
    ASSERT_TRUE(info->ReadImp(qualificationFiler));
    IInFilerTaggedAsciiSeq velocityIn(velocityFile);
    MFilerTagged velocityFiler(&velocityIn, nullptr);
    MVelocityInfo* read = nullptr;
    const bool velocityRead = ReadVelocityInfo(velocityFiler, read);
    velocity.reset(read);
    ASSERT_TRUE(velocityRead);
    ASSERT_TRUE(velocity);
  }

  const PlateScene plate;
  const PlateStripeOptions options;
  MPlateQualificationData data;
  FinalStateFacet facet;
  MPlateQualificationControlState controls{&facet};
  std::unique_ptr<MPlateQualificationStateFinal> state;
  std::string calibrationFile;
};

const char kCompleted[] = "Qualification completed.\n\nCondition number:\n";

TEST_F(PlateFinal, AcceptedResultFilesHoldTheScenesScannerAndDelay) {
  const MQuorinScanner calibration = Calibration(plate.scene());
  Install(calibration);
  Enter();
  ASSERT_EQ(facet.Last().text.rfind(kCompleted, 0), 0u) << facet.Last().text;
  EXPECT_NE(facet.Last().text.find("Deviation (sigma):\n  0.000 mm\n"), std::string::npos)
      << facet.Last().text;
  EXPECT_EQ(facet.Last().type, QualificationUserMessageTypeInstruction);
  EXPECT_EQ(facet.finished, 0);

  state->OnAccept();
  EXPECT_EQ(facet.finished, 1);
  EXPECT_EQ(facet.errors, 0);
  const std::vector<std::string> files = Files(facet.folder);
  ASSERT_EQ(files.size(), 2u);
  for (const std::string& name : files) {
    EXPECT_TRUE(EndsWith(name, ".qlf") || EndsWith(name, ".svc")) << name;
  }
  std::unique_ptr<MQualificationInfo> info;
  std::unique_ptr<MVelocityInfo> velocity;
  ReadBack(info, velocity);
  ASSERT_EQ(info->GetChannelToolOffsets().GetNumChannels(), 1);
  EXPECT_TRUE(info->GetChannelToolOffsets().IsChannelQualifiedFor(0, calibration.GetGuid()));
  const double error = LargestDifference(info->GetChannelTransform(0), TrueScanner(plate));
  EXPECT_LT(error, 1e-6);
  EXPECT_LT(info->GetStatistics().GetRms(), 1e-6);
  auto* vinta = dynamic_cast<MVelocityInfoVinta*>(velocity.get());
  ASSERT_NE(vinta, nullptr);
  EXPECT_EQ(vinta->GetCompensator().Formula, 4);
  EXPECT_NEAR(vinta->GetCompensator().Delay, options.delay, 1e-9);
  EXPECT_NEAR(vinta->GetCompensator().Slope, options.slope, 1e-9);
  std::printf("written qualification against the scene: %.3g (mm and axes)\n", error);

  state->OnRetry();
  EXPECT_EQ(facet.states, std::vector<LONG>{kStateInitial});
}

TEST_F(PlateFinal, AThreeChannelScannerKeepsItsOtherChannelsTransforms) {
  MQuorinScanner calibration = Calibration(plate.scene());
  calibration.GetProperties().SetScannerType(2);
  calibration.SetChannelCount(3);
  MTransform3D channelTransforms[3];
  for (int channel = 1; channel < 3; ++channel) {
    MCalibrationMap map = calibration.GetCalibrationMap(0);
    channelTransforms[channel](0, 3) = 10.0 * channel;
    channelTransforms[channel](2, 3) = -3.0 * channel;
    map.SetLaser2Scanner(channelTransforms[channel]);
    calibration.SetCalibrationMap(channel, map);
  }
  Install(calibration);
  Enter();
  ASSERT_EQ(facet.Last().text.rfind(kCompleted, 0), 0u) << facet.Last().text;
  state->OnAccept();
  ASSERT_EQ(facet.finished, 1);
  std::unique_ptr<MQualificationInfo> info;
  std::unique_ptr<MVelocityInfo> velocity;
  ReadBack(info, velocity);
  ASSERT_EQ(info->GetChannelToolOffsets().GetNumChannels(), 3);
  EXPECT_LT(LargestDifference(info->GetChannelTransform(0), TrueScanner(plate)), 1e-6);
  for (int channel = 1; channel < 3; ++channel) {
    SCOPED_TRACE(channel);
    EXPECT_TRUE(info->GetChannelToolOffsets().IsChannelQualifiedFor(channel, calibration.GetGuid()));
    EXPECT_EQ(LargestDifference(info->GetChannelTransform(channel), channelTransforms[channel]), 0);
  }
}

// Without the scan runtime, or with one whose calibration is missing, nothing is computed:
// the reason is shown, and Accept shows it again and saves nothing.
TEST_F(PlateFinal, WithoutTheCalibrationNothingIsComputedOrSaved) {
  const struct {
    bool registerRuntime;
    bool removeCalibration;
    const char* reason;
  } cases[] = {
      {false, false,
       "Error transferring calibration data from the scanner. The Ostra service is not "
       "installed or not configured correctly."},
      {true, true, "Error transferring calibration data from the scanner. Failed to retrieve file."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    facet.messages.clear();
    facet.errors = 0;
    Install(Calibration(plate.scene()), c.registerRuntime);
    if (c.removeCalibration) ASSERT_EQ(unlink(calibrationFile.c_str()), 0);
    Enter();
    const std::string failed = std::string("No qualification could be computed.\n") + c.reason +
                               "\n\nPlease retry the qualification procedure.";
    EXPECT_EQ(facet.Last().text, failed);
    EXPECT_EQ(facet.Last().type, QualificationUserMessageTypeError);
    EXPECT_EQ(facet.errors, 1);
    state->OnAccept();
    EXPECT_EQ(facet.Last().text, failed);
    EXPECT_EQ(facet.finished, 0);
    EXPECT_TRUE(Files(facet.folder).empty());
  }
}

TEST_F(PlateFinal, AMissingPersistenceFolderIsReportedAndNothingFinishes) {
  Install(Calibration(plate.scene()));
  const std::string parent = facet.folder;
  facet.folder = parent + "missing/";
  Enter();
  ASSERT_EQ(facet.Last().text.rfind(kCompleted, 0), 0u) << facet.Last().text;
  state->OnAccept();
  EXPECT_EQ(facet.Last().text,
            "Failed to write calibration results to file. Make sure the specified persistence "
            "path exists and appropriate write permissions are set.");
  EXPECT_EQ(facet.Last().type, QualificationUserMessageTypeError);
  EXPECT_EQ(facet.finished, 0);
  EXPECT_EQ(facet.errors, 1);
  EXPECT_TRUE(Files(parent).empty());
}

TEST_F(PlateFinal, AnIdentityNamingAnotherFolderStaysInThePersistenceFolder) {
  Install(Calibration(plate.scene()));
  const std::string parent = facet.folder;
  facet.folder = parent + "persistence/";
  ASSERT_EQ(mkdir(facet.folder.c_str(), 0700), 0);
  facet.scannerIdentity = "../../escaped";
  Enter();
  state->OnAccept();
  ASSERT_EQ(facet.finished, 1);
  EXPECT_EQ(Files(parent), std::vector<std::string>{"persistence"});
  const std::vector<std::string> files = Files(facet.folder);
  ASSERT_EQ(files.size(), 2u);
  for (const std::string& name : files) {
    EXPECT_EQ(name.find("Arvo 7-axis 1234-.._.._escaped-"), 0u) << name;
  }
}

}  // namespace
}  // namespace scene
