// A new tactile-only profile in the controls library's hardware configuration dialog: the API's
// profile store makes it from the installed template of the FARO arm and the null scanner,
// whose scanning documents are empty elements; a client opens the dialog through the API's GUI
// factory. The dialog loads its settings objects and hosts the FARO page, and the profile's
// empty ready document for scanning becomes the FARO factory's for that type, while the stored
// tactile one keeps its values.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "api/QuorinApi/root/tests/support/apiclient.h"
#include "api/interfaces/quorinapi.h"
#include "localisers/QuorinFaroServerCtrls/tests/support/faroroad.h"
#include "platform/com/objbase.h"
#include "platform/files/path.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"

#if defined(QUORIN_FARO_CTRLS_LIBRARY) && defined(QUORIN_API_LIBRARY) && \
    defined(QUORIN_FARO_DRIVER) && defined(QUORIN_CTRLS_LIBRARY) &&                \
    defined(QUORIN_SCANNER_FAMILIES_LIBRARY)

namespace {

namespace ui = platform::ui::testing;
using apiclient::Message;

constexpr char kFaro[] = "{339BFD9F-821B-4E97-A851-3347FDFB4C25}";

// The content of a settings document's root, as a profile file stores it.
std::string Content(const CComBSTR& document) {
  const std::string text = platform::Utf16ToUtf8(std::u16string(document, SysStringLen(document)));
  const std::string open = "<MFilerTaggedXml>";
  const auto begin = text.find(open) + open.size();
  return text.substr(begin, text.rfind("</MFilerTaggedXml>") - begin);
}

// The stored tactile documents: values that differ from the factory's for their types.
MFaroMeasurementSettings StoredMeasurementForTactile() {
  MFaroMeasurementSettings settings(false, false);
  settings.EnableProbe = false;
  return settings;
}
MFaroMeasurementSettings StoredReadyForTactile() { return MFaroMeasurementSettings(false, false); }

// The installed template of the FARO arm and the null scanner: the connection, the tactile
// documents and the null scanner's, the scanning elements empty (one with a line break).
std::string TemplateText() {
  auto element = [](const char* tag, const std::string& content) {
    return std::string("<") + tag + ">" + content + "</" + tag + ">";
  };
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MFilerTaggedXml>\n"
                     "<Quorin_API_Profile>\n<Version type=\"int\">1</Version>\n"
                     "<Localiser type=\"string\">") +
         kFaro + "</Localiser>\n<Scanner type=\"string\">" + apiclient::kNoScanner +
         "</Scanner>\n" +
         element("LocaliserConnectionSettings",
                 Content(apiclient::Document(MFaroConnectionSettings()))) +
         "\n<ScannerConnectionSettings><NullScannerConnectionSettings/>"
         "</ScannerConnectionSettings>\n<LocaliserReadySettingsForScanning/>\n" +
         element("LocaliserReadySettingsForTactile",
                 Content(apiclient::Document(StoredReadyForTactile()))) +
         "\n<LocaliserMeasurementSettingsForScanning>\n</LocaliserMeasurementSettingsForScanning>\n" +
         element("LocaliserMeasurementSettingsForTactile",
                 Content(apiclient::Document(StoredMeasurementForTactile()))) +
         "\n<ScannerMeasurementSettings><NullScannerMeasurementSettings/>"
         "</ScannerMeasurementSettings>\n</Quorin_API_Profile>\n</MFilerTaggedXml>\n";
}

CComBSTR StoredDocument(IProfile* profile, ProfileSettingsType type) {
  CComBSTR document;
  CComPtr<IQuorinApiError> error;
  EXPECT_EQ(profile->GetXmlInfo(type, &document, &error), S_OK) << Message(error);
  return document;
}

class FaroNewTactileProfile : public faroroad::DialogRoad {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Prepare({QUORIN_API_LIBRARY, QUORIN_CTRLS_LIBRARY,
                                     QUORIN_SCANNER_FAMILIES_LIBRARY, QUORIN_FARO_DRIVER,
                                     QUORIN_FARO_CTRLS_LIBRARY}));
    // Templates are installed in "Data" beside the API library.
    data = std::filesystem::path(QUORIN_API_LIBRARY).parent_path() / "Data";
    std::filesystem::create_directories(data);
    templatePath = data / (std::string(kFaro) + "+" + apiclient::kNoScanner);
    std::ofstream(templatePath) << TemplateText();
    std::filesystem::remove(persistence + "tactile.profile");
    ASSERT_NO_FATAL_FAILURE(apiclient::StartApi(persistence, api));
  }
  void TearDown() override {
    DialogRoad::TearDown();
    std::filesystem::remove(templatePath);
    std::error_code kept;  // the folder stays while it holds other templates
    std::filesystem::remove(data, kept);
  }

  std::filesystem::path data;
  std::filesystem::path templatePath;
};

// The three flags of a FARO measurement document.
struct Flags {
  bool scanningMode, enableProbe, mouseMode;
};
Flags Read(const CComBSTR& document) {
  MFaroMeasurementSettings read(true, false);
  EXPECT_TRUE(read.ReadXML(MString::FromBSTR(document), MFaroMeasurementSettings::kGroup))
      << platform::Utf16ToUtf8(std::u16string(document ? document : u""));
  return {read.ScanningMode, read.EnableProbe, read.MouseMode};
}

TEST_F(FaroNewTactileProfile, OpensInTheDialogAndItsScanningDocumentsGetTheirTypesValues) {
  CComPtr<IProfileStore> store;
  CComPtr<IQuorinApiError> error;
  ASSERT_EQ(api->GetProfileStore(&store, &error), S_OK) << Message(error);
  CLSID localiser{}, scanner{};
  const std::u16string faro(kFaro, kFaro + sizeof kFaro - 1);
  const std::string none = apiclient::kNoScanner;
  const std::u16string noScanner(none.begin(), none.end());
  ASSERT_EQ(CLSIDFromString(faro.c_str(), &localiser), S_OK);
  ASSERT_EQ(CLSIDFromString(noScanner.c_str(), &scanner), S_OK);
  error.Release();
  ASSERT_EQ(store->NewProfile(CComBSTR(u"tactile"), &localiser, &scanner, &error), S_OK)
      << Message(error);
  CComPtr<IProfile> profile;
  error.Release();
  ASSERT_EQ(store->LoadProfile(CComBSTR(u"tactile"), &profile, &error), S_OK) << Message(error);
  // The empty elements come back as documents whose root holds nothing.
  for (ProfileSettingsType type :
       {LocaliserReadySettingsForScanning, LocaliserMeasurementSettingsForScanning}) {
    const CComBSTR stored = StoredDocument(profile, type);
    ASSERT_TRUE(stored) << type;
    EXPECT_EQ(std::u16string(stored).find(u"QuorinFaro"), std::u16string::npos) << type;
  }

  CComPtr<IGuiFactory> factory;
  error.Release();
  ASSERT_EQ(api->GetGuiFactory(&factory, &error), S_OK) << Message(error);
  ui::UiDriver driver;
  bool shown = false;
  driver.OnModal([&](HWND dialog) {
    shown = true;
    EXPECT_EQ(ui::TextOf(dialog), "Hardware Configuration");
    // The FARO page: the parent of its scan-mode check box.
    const HWND page = GetParent(ui::Find(dialog, 246));
    EXPECT_TRUE(page) << ui::DumpTree(dialog);
    if (page) {
      const auto arm = [&] { return ui::TextOf(ui::Find(page, 207)); };
      EXPECT_TRUE(ui::PumpUntil([&] { return arm() == "U08-05-12-01234"; })) << arm();
      // Rendered for people with a real font.
      EXPECT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFreeType));
      std::string reason;
      EXPECT_TRUE(platform::ui::SnapshotWindow(dialog, "faro_new_tactile_profile", &reason))
          << reason;
      EXPECT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    }
    ui::Click(ui::Find(dialog, IDCANCEL));
  });
  EXPECT_EQ(factory->ShowProfileConfigurationDialog(profile, 0, LocaliserFolder), S_OK);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(driver.MessageBoxes().empty()) << driver.MessageBoxes().front().text;

  // The ready settings, which the dialog loads for the FARO arm (its library has no page for
  // the measurement settings): the FARO factory's flags for the scanning type, not a new
  // object's (ScanningMode false, EnableProbe and MouseMode true); the tactile one as stored.
  const struct {
    ProfileSettingsType type;
    Flags flags;
  } expected[] = {{LocaliserReadySettingsForScanning, {true, false, true}},
                  {LocaliserReadySettingsForTactile, {false, true, false}}};
  for (const auto& e : expected) {
    const Flags read = Read(StoredDocument(profile, e.type));
    EXPECT_EQ(read.scanningMode, e.flags.scanningMode) << e.type;
    EXPECT_EQ(read.enableProbe, e.flags.enableProbe) << e.type;
    EXPECT_EQ(read.mouseMode, e.flags.mouseMode) << e.type;
  }
}

}  // namespace

#endif
