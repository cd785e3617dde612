// The plate qualification's last state on the scene's plate: the qualification it computes
// from the nine steps' stripes with the scanner's calibration fetched from the scan runtime,
// the result files it writes on Accept as the hand-held facets read them, compared with the
// scene's true scanner transform and velocity delay, and what it tells the client when the scan
// runtime, its calibration or the persistence folder is missing, or a file transfer answers with
// no calibration.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "api/QuorinApi/platequalification/mplatequalificationstatefinal.h"
#include "framework/core/merrorformatter.h"
#include "framework/core/tests/support/coretest.h"
#include "framework/core/tests/support/testtext.h"
#include "framework/driverfw/mcommonproperties.h"
#include "framework/filers/mbinaryfiler.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mregistryfiler.h"
#include "framework/filers/mtaggedasciifiler.h"
#include "framework/filers/mtaggedasciifilerseq.h"
#include "framework/qualification/mqualificationfilestore.h"
#include "harness/scene/scene_handheld.h"
#include "platform/com/classfactory.h"
#include "platform/com/comobject.h"
#include "platform/com/module.h"
#include "platform/com/objbase.h"
#include "platform/com/registrar.h"
#include "platform/oleaut/safearray.h"
#include "platform/testing/stubs.h"
#include "scanserver/interfaces/ostra.h"
#include "scanserver/interfaces/scannerservice.h"
#include "simulators/scene/scene_calibration.h"
#include "simulators/scene/scene_files.h"
#include "simulators/scene/scene_plate_data.h"

namespace scene {
namespace {

using testtext::T;
using testtext::Utf8;

// mkdtemp overwrites the six X's in the string's own buffer, so each call yields a new folder. The
// slash added to the result lets callers append a file name directly.
std::string FreshFolder() {
  std::string folder = std::string(testing::TempDir()) + "plateXXXXXX";
  EXPECT_NE(mkdtemp(folder.data()), nullptr);
  return folder + "/";
}

// Gives bare entry names, subfolders included, in whatever order readdir returns them, so callers
// compare counts, prefixes and endings. A folder that cannot be opened gives the same empty list
// as an empty one.
std::vector<std::string> Files(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

// The size test must come first: with an ending longer than the text, the unsigned subtraction
// would wrap and compare would throw out_of_range.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The properties text of a device whose configuration identity is identity.
MString Properties(const std::string& identity) {
  MCommonDriverProperties driver;
  MCommonDeviceProperties device;
  // Type and display name are the same fixed word for both devices; only the configuration
  // identity differs, and it is the part that ends up in the result files' names.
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
  // The text is kept as UTF-8 so that tests can compare it with plain string literals.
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
  // A count rather than a flag, so a test can tell one finish from a repeated one and can set it
  // back between cases.
  void RaiseEventQualificationFinished() override { ++finished; }

  void ChangeState(LONG id) override { states.push_back(id); }
  // Stays at the final state even after ChangeState, which only records the id it was asked for; a
  // test reads the requested transitions from states.
  LONG GetCurrentStateId() const override { return kStateFinal; }
  void StartDevice() override {}
  void StopDevice() override {}
  // There is no engine here: the stripes reach the state through the MPlateQualificationData that
  // the fixture fills.
  std::shared_ptr<MQualificationLinebufferEngine> GetEngine() override { return nullptr; }
  // Built from the field at each call, so a test may point folder elsewhere before it enters the
  // state.
  MString GetPersistencePath() override { return T(folder); }
  MString GetLocaleName() override { return _T("en-US"); }
  void LogErrorEvent(const MException&) override { ++errors; }
  // Both texts are made anew from the current identity fields, which lets one test go through
  // several pairs of devices on the same facet.
  void GetDeviceProperties(MString& localiser, MString& scanner) override {
    localiser = Properties(localiserIdentity);
    scanner = Properties(scannerIdentity);
  }
  MPlateReference& GetPlateReference() override { return reference; }

  // Needs at least one message, since back() on an empty vector is undefined; the tests call it
  // only after Enter.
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

// A stand-in for the scan runtime's file transfer, served in this process under its ProgID
// while it lives: its GetConfigurationFile fails, or succeeds with what is no calibration.
class FileTransferStandIn {
 public:
  // kFailure is a failing HRESULT. The other two succeed: kNoBytes with a VARIANT that holds a
  // number instead of an array, kNoCalibration with a byte array whose content is no calibration.
  enum class Answer { kFailure, kNoBytes, kNoCalibration };

  // The answer is set before the class can be reached. The class object is then registered for
  // this process, and the class entries are written so that the ProgID leads to the CLSID. The
  // chain of && stops at the first failure, so served() is true only when the factory and both
  // registrations succeeded.
  explicit FileTransferStandIn(Answer answer) {
    s_answer = answer;
    CComPtr<IUnknown> factory;
    CComClassFactory::Create(&platform::ThisModule(),
                             &CComCreator<CComObject<Transfer>>::CreateInstance, IID_IUnknown,
                             reinterpret_cast<void**>(&factory));
    const platform::ClassRegistration entry{&CLSID_CoMFileTransfer, kFileTransferProgId,
                                            nullptr, u"File transfer stand-in", u"free"};
    m_served = factory &&
               CoRegisterClassObject(CLSID_CoMFileTransfer, factory, CLSCTX_INPROC_SERVER,
                                     REGCLS_MULTIPLEUSE, &m_cookie) == S_OK &&
               platform::RegisterClassEntries(entry, platform::ThisModule(),
                                              platform::ServerKind::InprocServer) == S_OK;
  }
  ~FileTransferStandIn() {
    // The cookie stays 0 unless the class object was registered, so only a successful registration
    // is revoked. Revoking it here lets the next case of a loop register its own.
    if (m_cookie) CoRevokeClassObject(m_cookie);
  }
  bool served() const { return m_served; }

 private:
  // Both interface ids in the map lead to the same IDispatch, so a caller that asks for the file
  // transfer interface still ends up in Invoke.
  class Transfer : public CComObjectRootEx<CComMultiThreadModel>,
                   public stubs::NoTypeInfo<IDispatch> {
   public:
    BEGIN_COM_MAP(Transfer)
      COM_INTERFACE_ENTRY(IDispatch)
      COM_INTERFACE_ENTRY_IID(IID_DIFileTransfer, IDispatch)
    END_COM_MAP()
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   UINT*) override {
      // DISPPARAMS holds the arguments last to first, so rgvarg[0] is the second argument, the
      // VARIANT by reference that receives the file. The first argument, rgvarg[1], is not looked
      // at: the answer does not depend on what was asked for.
      if (dispid != DISPID_FileTransfer_GetConfigurationFile || params->cArgs != 2 ||
          params->rgvarg[0].vt != (VT_BYREF | VT_VARIANT)) {
        return DISP_E_MEMBERNOTFOUND;
      }
      VARIANT* stream = params->rgvarg[0].pvarVal;
      switch (s_answer) {
        case Answer::kFailure:
          return E_ACCESSDENIED;
        case Answer::kNoBytes:
          // The call succeeds, but the VARIANT carries an integer, so a caller that checks only
          // the HRESULT would go on to read an array that is not there.
          stream->vt = VT_I4;
          stream->lVal = 3;
          return S_OK;
        case Answer::kNoCalibration: {
          // The VARIANT hands the array to the caller, who then has to free it. Access is ended
          // before that, because a safe array that is still locked cannot be destroyed.
          SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 16);
          void* data = nullptr;
          SafeArrayAccessData(bytes, &data);
          std::fill_n(static_cast<BYTE*>(data), 16, BYTE{0x5A});
          SafeArrayUnaccessData(bytes);
          stream->vt = VT_ARRAY | VT_UI1;
          stream->parray = bytes;
          return S_OK;
        }
      }
      // Not reached for the three answers, each of which returns in the switch; it gives the
      // function a result on the remaining path.
      return E_UNEXPECTED;
    }
  };

  // Static because the class factory creates Transfer without arguments, so the object has no
  // other way to learn its answer. One answer therefore holds for the whole process at a time.
  static inline Answer s_answer = Answer::kFailure;
  DWORD m_cookie = 0;
  bool m_served = false;
};

// The transform the scene was built with, which the qualification computed from its stripes has to
// find again.
MTransform3D TrueScanner(const PlateScene& plate) { return ToTransform(plate.scene().qualification()); }

// Compares the upper three rows of four columns, the axes and the translation, and leaves out the
// fourth row. The result is the largest single difference, so one limit covers millimetres and
// axis components alike.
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
  // Done once for the suite rather than for each test, as the formatter added is a shared
  // instance.
  static void SetUpTestSuite() {
    GetErrorFormatter()->AddFormatter(MErrorFormatterResource::GetInstance());
  }

  PlateFinal() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    facet.folder = FreshFolder();
    // Uses plate and options, which are complete by now because members are constructed before the
    // constructor's body runs. The data is filled once per test, and a test that enters the state
    // repeatedly uses the same stripes.
    FillPlateData(plate, options, data);
  }
  ~PlateFinal() override { CoUninitialize(); }

  // Each call makes a new installation folder and points the registry value at its configuration,
  // so a later call in the same test replaces the earlier installation. The chain to follow is
  // registry value, configuration file, calibration file. A failed ASSERT leaves only this method,
  // not the test that called it.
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
    // Without this registration the configuration and the calibration are in place but there is no
    // runtime to fetch them, which is the first case of the test without a calibration.
    if (registerRuntime) ASSERT_TRUE(RegisterDeliverable(QUORIN_OSTRA_LIBRARY));
  }

  // Entering the state fetches the calibration, computes and shows the outcome, so Install or a
  // FileTransferStandIn must come first. A second call replaces the previous state with a new one
  // on the same facet and data. The facet is passed twice because it implements both interfaces.
  void Enter() {
    state = std::make_unique<MPlateQualificationStateFinal>(facet, facet, controls, data);
    state->OnStateEntry();
  }

  // The newest qualification and velocity files of the pair, read as the hand-held facets read
  // them.
  void ReadBack(std::unique_ptr<MQualificationInfo>& info,
                std::unique_ptr<MVelocityInfo>& velocity) {
    // The store looks for files under the pair's two identities, so this also checks that the
    // written names can be found again. Exactly one file of each kind is expected, hence it serves
    // only tests that accepted once into an empty folder.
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
    // The reader hands back a raw pointer. It is put into the unique_ptr before the result is
    // asserted, so that the object is freed even when the assertion returns early.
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
  // Holds a pointer to facet and is therefore declared after it: members are constructed in this
  // order and destroyed in reverse.
  MPlateQualificationControlState controls{&facet};
  std::unique_ptr<MPlateQualificationStateFinal> state;
  // Kept from Install so that a test can delete the calibration while the configuration still
  // names it.
  std::string calibrationFile;
};

// The leading and closing bytes of the qualification file, and the velocity file's lines, as
// their forms lay them out: the class version 11 and the default name "Unnamed" first; last the
// three unset values (-1) and three identity transforms.
void ExpectTheFilesForms(const std::string& folder) {
  // A name that does not end in .qlf is taken as the velocity file, so the caller must have
  // checked that the folder holds just the pair.
  std::string qualification, velocity;
  for (const std::string& name : Files(folder)) {
    (EndsWith(name, ".qlf") ? qualification : velocity) = coretest::ReadBytes(folder + name);
  }
  // The length 6 is given because the literal contains zero bytes, at which a plain C string would
  // end. With seven characters of two bytes each and two closing zeros, the head is 6 + 14 + 2 =
  // 22 bytes long.
  std::string head("\x0B\x02\x07\0\0\0", 6);
  for (char c : std::string("Unnamed")) head += std::string{c, '\0'};
  head += std::string(2, '\0');
  EXPECT_EQ(qualification.substr(0, head.size()), head);
  // Eight bytes of 0xFF, then for each transform one byte and sixteen doubles: 8 + 3 * (1 + 16 *
  // 8) = 395 bytes. The doubles are appended as they lie in memory, so the expected bytes follow
  // the byte order of the machine running the test.
  std::string tail(8, '\xFF');
  for (int transform = 0; transform < 3; ++transform) {
    tail += '\x01';
    for (int i = 0; i < 4; ++i) {
      for (int k = 0; k < 4; ++k) {
        const double value = i == k ? 1.0 : 0.0;
        tail.append(reinterpret_cast<const char*>(&value), sizeof value);
      }
    }
  }
  // Guards the next line: for a file shorter than the tail the subtraction would wrap and substr
  // would throw instead of giving a readable failure.
  ASSERT_GE(qualification.size(), tail.size());
  EXPECT_EQ(qualification.substr(qualification.size() - tail.size()), tail);
  // rfind with position 0 can match only at the start, so a result of 0 means that the text begins
  // with these lines.
  EXPECT_EQ(velocity.rfind("Type: 1\r\nBEGIN GROUP: VelocityInfo Vinta\r\n\tVersion: 2\r\n"
                           "\tBEGIN GROUP: CalibrationMap\r\n\t\tBEGIN GROUP: Base GUID\r\n"
                           "\t\t\tCLSID: {00000000-0000-0000-0000-000000000000}\r\n",
                           0),
            0u)
      << velocity;
  // The expected text stops before the delay's value, which is compared as a number, with a
  // tolerance, where the file is read back.
  EXPECT_NE(velocity.find("\tBEGIN GROUP: Parameters Compensator Velocity\r\n\t\tVersion: 4\r\n"
                          "\t\tFormula: 4\r\n\t\tDelay: "),
            std::string::npos)
      << velocity;
  EXPECT_TRUE(EndsWith(velocity, "\tEND GROUP\r\nEND GROUP\r\n")) << velocity;
}

// Only the start of the message is fixed, as the computed numbers follow it. Tests use it to make
// sure that a result exists before they accept it.
const char kCompleted[] = "Qualification completed.\n\nCondition number:\n";

TEST_F(PlateFinal, AcceptedResultFilesHoldTheScenesScannerAndDelay) {
  const MQuorinScanner calibration = Calibration(plate.scene());
  Install(calibration);
  Enter();
  ASSERT_EQ(facet.Last().text.rfind(kCompleted, 0), 0u) << facet.Last().text;
  // The scene's stripes fit the plate so closely that the deviation rounds to zero at three
  // decimals; the limit on the RMS below is tighter.
  EXPECT_NE(facet.Last().text.find("Deviation (sigma):\n  0.000 mm\n"), std::string::npos)
      << facet.Last().text;
  EXPECT_EQ(facet.Last().type, QualificationUserMessageTypeInstruction);
  // Computing alone does not finish the qualification; only Accept does.
  EXPECT_EQ(facet.finished, 0);

  state->OnAccept();
  EXPECT_EQ(facet.finished, 1);
  EXPECT_EQ(facet.errors, 0);
  const std::vector<std::string> files = Files(facet.folder);
  // Exactly the pair: a leftover temporary file would make it three.
  ASSERT_EQ(files.size(), 2u);
  for (const std::string& name : files) {
    EXPECT_TRUE(EndsWith(name, ".qlf") || EndsWith(name, ".svc")) << name;
  }
  std::unique_ptr<MQualificationInfo> info;
  std::unique_ptr<MVelocityInfo> velocity;
  ReadBack(info, velocity);
  ASSERT_EQ(info->GetChannelToolOffsets().GetNumChannels(), 1);
  EXPECT_TRUE(info->GetChannelToolOffsets().IsChannelQualifiedFor(0, calibration.GetGuid()));
  // This comes from the file that was written and read again, so the limit covers the computation
  // and the storage together.
  const double error = LargestDifference(info->GetChannelTransform(0), TrueScanner(plate));
  EXPECT_LT(error, 1e-6);
  EXPECT_LT(info->GetStatistics().GetRms(), 1e-6);
  auto* vinta = dynamic_cast<MVelocityInfoVinta*>(velocity.get());
  ASSERT_NE(vinta, nullptr);
  EXPECT_EQ(vinta->GetCompensator().Formula, 4);
  // Delay and slope went into the stripes through FillPlateData, so the state has to recover the
  // very values held in options.
  EXPECT_NEAR(vinta->GetCompensator().Delay, options.delay, 1e-9);
  EXPECT_NEAR(vinta->GetCompensator().Slope, options.slope, 1e-9);
  std::printf("written qualification against the scene: %.3g (mm and axes)\n", error);
  ExpectTheFilesForms(facet.folder);

  state->OnRetry();
  // Comparing the whole vector also shows that neither entering nor accepting asked for a change
  // of state.
  EXPECT_EQ(facet.states, std::vector<LONG>{kStateInitial});
}

TEST_F(PlateFinal, AThreeChannelScannerKeepsItsOtherChannelsTransforms) {
  MQuorinScanner calibration = Calibration(plate.scene());
  calibration.GetProperties().SetScannerType(2);
  calibration.SetChannelCount(3);
  MTransform3D channelTransforms[3];
  // Starts at 1 because channel 0 keeps the scene's own map, the one the stripes belong to. The
  // others get distinct offsets, 10 and -3 for channel 1, 20 and -6 for channel 2, so that a
  // mix-up of channels would show.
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
    // Exactly 0, unlike channel 0 with its tolerance: these transforms are carried over from the
    // calibration and not computed, so not a single bit may change.
    EXPECT_EQ(LargestDifference(info->GetChannelTransform(channel), channelTransforms[channel]), 0);
  }
}

// Without the scan runtime, or with one whose calibration is missing, nothing is computed:
// the reason is shown, and Accept shows it again and saves nothing.
TEST_F(PlateFinal, WithoutTheCalibrationNothingIsComputedOrSaved) {
  // The case without the runtime has to come first, because the second case registers the runtime
  // and nothing here takes that back.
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
    // Removed after Install, so that the configuration is valid and names a file that is not
    // there.
    if (c.removeCalibration) ASSERT_EQ(unlink(calibrationFile.c_str()), 0);
    Enter();
    const std::string failed = std::string("No qualification could be computed.\n") + c.reason +
                               "\n\nPlease retry the qualification procedure.";
    EXPECT_EQ(facet.Last().text, failed);
    EXPECT_EQ(facet.Last().type, QualificationUserMessageTypeError);
    // The error is logged once on entry. The count is reset for each case along with the messages,
    // since the facet outlives the loop's rounds.
    EXPECT_EQ(facet.errors, 1);
    state->OnAccept();
    EXPECT_EQ(facet.Last().text, failed);
    EXPECT_EQ(facet.finished, 0);
    EXPECT_TRUE(Files(facet.folder).empty());
  }
}

// A file transfer that fails, or answers with no bytes or bytes that are no calibration.
TEST_F(PlateFinal, AFileTransferThatGivesNoCalibrationIsReported) {
  const struct {
    FileTransferStandIn::Answer answer;
    const char* reason;
  } cases[] = {
      {FileTransferStandIn::Answer::kFailure,
       "Error transferring calibration data from the scanner. Failed to retrieve file."},
      {FileTransferStandIn::Answer::kNoBytes,
       "Error reading calibration data from the scanner. Incorrect data format."},
      {FileTransferStandIn::Answer::kNoCalibration,
       "Error reading calibration data from the scanner. Incorrect data format."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    // Must outlive Enter, which is when the file is fetched, and goes at the end of the round so
    // that the next answer can be served. Install is not called here: the calibration is to come
    // from this object alone.
    const FileTransferStandIn transfer(c.answer);
    ASSERT_TRUE(transfer.served());
    facet.messages.clear();
    Enter();
    EXPECT_EQ(facet.Last().text, std::string("No qualification could be computed.\n") +
                                     c.reason + "\n\nPlease retry the qualification procedure.");
    EXPECT_EQ(facet.Last().type, QualificationUserMessageTypeError);
    state->OnAccept();
    EXPECT_EQ(facet.finished, 0);
    EXPECT_TRUE(Files(facet.folder).empty());
  }
}

TEST_F(PlateFinal, AMissingPersistenceFolderIsReportedAndNothingFinishes) {
  Install(Calibration(plate.scene()));
  const std::string parent = facet.folder;
  // The folder is named but not created. The computation still completes because the folder
  // matters only at Accept, where the failure is then reported.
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
  // Looks at the parent, so it also shows that the missing folder was not created on the way.
  EXPECT_TRUE(Files(parent).empty());
}

// The velocity file cannot take its name (a folder holds it, for this minute and the next): the
// qualification file written before it goes too, so no half pair is left.
TEST_F(PlateFinal, AVelocityFileThatCannotBeWrittenLeavesNoQualificationFile) {
  Install(Calibration(plate.scene()));
  Enter();
  ASSERT_EQ(facet.Last().text.rfind(kCompleted, 0), 0u) << facet.Last().text;
  const time_t now = time(nullptr);
  // Accept may run just after the clock turns, so the next minute's name is taken too: started at
  // 10:15:59, the names for 10:15 and 10:16 are both blocked.
  for (const time_t at : {now, now + 60}) {
    tm local{};
    localtime_r(&at, &local);
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
    const std::string name = facet.folder + facet.localiserIdentity + "-" +
                             facet.scannerIdentity + "-" + stamp + ".svc";
    // A folder under the velocity file's name stops a file from taking that name, and does so
    // regardless of the user's write permissions.
    ASSERT_EQ(mkdir(name.c_str(), 0700), 0) << name;
  }
  state->OnAccept();
  EXPECT_EQ(facet.Last().text,
            "Failed to write calibration results to file. Make sure the specified persistence "
            "path exists and appropriate write permissions are set.");
  EXPECT_EQ(facet.finished, 0);
  for (const std::string& name : Files(facet.folder)) {
    EXPECT_TRUE(EndsWith(name, ".svc")) << name << " was left";
  }
  // The two entries are the folders made above, so neither a qualification file nor a temporary
  // file remains.
  EXPECT_EQ(Files(facet.folder).size(), 2u);
}

// The stamp of the local minute at.
std::string MinuteStamp(time_t at) {
  // Year, month, day, hour and minute as twelve digits, which fit the buffer with their closing
  // zero. tm_year counts from 1900 and tm_mon from 0, hence the two additions.
  tm local{};
  localtime_r(&at, &local);
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
  return stamp;
}

// A file that cannot be opened reads as empty text, so a comparison with its expected content
// fails if the file has gone.
std::string Read(const std::string& path) {
  std::string text;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
  }
  return text;
}

// A result accepted in a minute that already has one (its file of this minute, or of the next
// when the clock turns meanwhile, is there) is refused with its reason: the first pair stays
// as it was, and nothing finishes.
TEST_F(PlateFinal, ASecondResultOfTheSameMinuteIsRefusedAndTheFirstKept) {
  Install(Calibration(plate.scene()));
  Enter();
  ASSERT_EQ(facet.Last().text.rfind(kCompleted, 0), 0u) << facet.Last().text;
  const time_t now = time(nullptr);
  std::vector<std::string> earlier;
  for (const time_t at : {now, now + 60}) {
    const std::string name = facet.folder + facet.localiserIdentity + "-" +
                             facet.scannerIdentity + "-" + MinuteStamp(at) + ".qlf";
    std::FILE* file = std::fopen(name.c_str(), "wb");
    ASSERT_NE(file, nullptr) << name;
    // The content is no real qualification, which does not matter here: the name alone has to
    // cause the refusal, and the text shows whether the file was overwritten.
    std::fputs("the first result", file);
    std::fclose(file);
    earlier.push_back(name);
  }
  state->OnAccept();
  EXPECT_EQ(facet.Last().text,
            "Qualification results were already saved this minute. Choose Accept again after the "
            "minute has passed to save these as well.");
  EXPECT_EQ(facet.Last().type, QualificationUserMessageTypeError);
  EXPECT_EQ(facet.finished, 0);
  // The two files are those planted above for this minute and the next.
  EXPECT_EQ(Files(facet.folder).size(), 2u) << "no velocity file, no temporary file";
  for (const std::string& name : earlier) EXPECT_EQ(Read(name), "the first result") << name;
}

// Identities with separators, dots only or more characters than a file name holds: both files
// are made inside the persistence folder, under the identities made safe and cut to fit.
TEST_F(PlateFinal, HostileAndLongIdentitiesStayInThePersistenceFolder) {
  Install(Calibration(plate.scene()));
  const std::string parent = facet.folder;
  // Each separator becomes an underscore while dots stay, as they are harmless inside a longer
  // name: a/../../b turns into a_.._.._b. The 300 letters are cut to 118, so with the hyphens, the
  // underscore, a stamp of 12 digits and the ending the name has 118 + 3 + 12 + 4 = 137
  // characters.
  const struct {
    std::string localiser, scanner, prefix;
  } cases[] = {
      {"..", ".", "..-.-"},
      {"..\\..\\up", "a/../../b", ".._.._up-a_.._.._b-"},
      {std::string(300, 'L'), "/", std::string(118, 'L') + "-_-"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    // Each case gets a folder of its own, p0, p1 and p2, so the count of two files is not
    // disturbed by the case before.
    facet.folder = parent + "p" + std::to_string(n++) + "/";
    ASSERT_EQ(mkdir(facet.folder.c_str(), 0700), 0);
    facet.localiserIdentity = c.localiser;
    facet.scannerIdentity = c.scanner;
    facet.finished = 0;
    Enter();
    state->OnAccept();
    ASSERT_EQ(facet.finished, 1) << facet.Last().text;
    const std::vector<std::string> files = Files(facet.folder);
    ASSERT_EQ(files.size(), 2u);
    for (const std::string& name : files) {
      EXPECT_EQ(name.find(c.prefix), 0u) << name;
      // 255 bytes is the longest file name that common Linux file systems accept.
      EXPECT_LE(name.size(), 255u) << name;
    }
  }
  // A file that landed one level up would be listed here next to the three folders.
  const std::vector<std::string> folders = Files(parent);
  EXPECT_EQ(folders.size(), std::size(cases)) << "nothing beside the persistence folders";
}

TEST_F(PlateFinal, AnIdentityNamingAnotherFolderStaysInThePersistenceFolder) {
  Install(Calibration(plate.scene()));
  const std::string parent = facet.folder;
  // The persistence folder lies inside the test's own folder, so that a file written beside it
  // would appear in the parent's listing below.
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
    // The slashes of the scanner's identity have become underscores, so what was a path is now an
    // ordinary part of the file's name.
    EXPECT_EQ(name.find("Arvo 7-axis 1234-.._.._escaped-"), 0u) << name;
  }
}

}  // namespace
}  // namespace scene
