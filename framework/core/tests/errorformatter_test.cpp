// The error formatter: the most specific registered error chosen, placeholders filled, long entries
// loaded whole, registration order.
#include "framework/core/merrorformatter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "framework/core/merrorformattermodels.h"
#include "framework/core/mresourcelocale.h"
#include "platform/chars/utf.h"
#include "platform/resources/data_format.h"
#include "platform/resources/module.h"
#include "platform/resources/script.h"
#include "framework/core/tests/support/testtext.h"

namespace {

using testtext::T;
using testtext::U8;

// The name is passed as one string in the form "Class.Method:Error", matching how the registered
// rows are looked up.
MError Error(const char* name, std::map<std::string, std::string> parameters = {}) {
  MError error(T(name));
  for (const auto& [key, value] : parameters) {
    error.AddParameter(platform::ToTString<TCHAR>(key).c_str(), T(value.c_str()));
  }
  return error;
}

// The first error listed becomes the root at index 0 and the last one the outermost.
MException Chain(std::initializer_list<MError> rootFirst) {
  MException chain;
  for (const MError& error : rootFirst) chain.Append(error);
  return chain;
}

// 300 + 7 + 300 = 607 characters, with the placeholder in the middle, so a load into a short fixed
// buffer would lose the tail or even the placeholder.
const std::u16string kLong = std::u16string(300, u'L') + u"${path}" + std::u16string(300, u'E');

// The test's own string table, loaded as a data module and made the resource module.
class ErrorFormatterTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::resources::ResourceScript script;
    script.strings = {{1000, u"An internal error occurred."},
                      {1001, u"File ${path} does not exist."},
                      {1002, u"Outer failure ${what}."},
                      {1003, u"Root failure."},
                      {1004, u"${a}|${b}|${a}"},
                      {1005, kLong},
                      {166, u"Unknown scanner"},
                      {900, u"Test \u00dcModel"}};
    const std::string path = std::string(std::getenv("QUORIN_ROOT")) + "/errortexts.dll";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // LoadLibraryExA opens it.
    std::ofstream(path, std::ios::binary) << platform::resources::EncodeResourceData(script);
    m_module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // If this fails the test body is skipped, but TearDown still runs; that is why it checks
    // m_module before freeing it.
    ASSERT_NE(m_module, nullptr);
    MResourceLocale::SetResourceModule(m_module);

    MErrorFormatterResource* resource = MErrorFormatterResource::GetInstance();
    // A kFilter row goes into the cascade table, which is searched for errors above the root; the
    // other rows match the root only. The row with two null fields gives the whole name in its
    // first field. Its identifier 4711 has no entry in the string table, on purpose. The formatter
    // is one shared instance and TearDown removes no rows, so a repeated registration must still
    // return true.
    EXPECT_TRUE(resource->RegisterErrorMessages({
        {_T("File"), _T("Open"), _T("NotFound"), 1001},
        {_T("Outer"), _T("Call"), _T("Failed"), 1002, MErrorMessageRow::kFilter},
        {_T("Root"), _T("Call"), _T("Failed"), 1003},
        {_T("Pair"), _T("Call"), _T("Failed"), 1004},
        {_T("Long"), _T("Call"), _T("Failed"), 1005},
        {_T("Missing.Call:Failed"), nullptr, nullptr, 4711},
    }));
    resource->SetDefaultMessage(1000);
  }
  void TearDown() override {
    // The default identifier lives in the shared instance, so a test that changed it would
    // otherwise affect the next. The module is detached before it is freed, so that no lookup can
    // reach an unloaded one.
    MErrorFormatterResource::GetInstance()->SetDefaultMessage(1000);
    MResourceLocale::SetResourceModule(nullptr);
    if (m_module) FreeLibrary(m_module);
  }

  // The resource formatter's message and level for chain.
  static std::pair<std::string, int> Resource(const MException& chain) {
    // Start values that no expected result uses, so a Format that left either output alone would
    // be noticed.
    MString message = T("unchanged");
    int level = -1;
    MErrorFormatterResource::GetInstance()->Format(chain, message, level);
    return {U8(message), level};
  }

  HMODULE m_module = nullptr;
};

TEST_F(ErrorFormatterTest, SelectsTheMostSpecificRegisteredError) {
  struct Case {
    const char* what;
    MException chain;
    std::string message;
    int level;
  };
  // The levels show which lookup answered: 2000 for the root, 1000 for the cascade table, 1 for
  // the default message. In the first case both tables have a match and the root wins. In the
  // second the unregistered Top is passed over and Outer, one step above the root, supplies the
  // text.
  const Case cases[] = {
      {"root registered, outer in cascade table",
       Chain({Error("Root.Call:Failed"), Error("Outer.Call:Failed", {{"what", "w"}})}),
       "Root failure.", 2000},
      {"outer error in cascade table",
       Chain({Error("Unknown.Call:Failed"), Error("Outer.Call:Failed", {{"what", "w"}}),
              Error("Top.Call:Failed")}),
       "Outer failure w.", 1000},
      {"root is never looked up in the cascade table",
       Chain({Error("Outer.Call:Failed", {{"what", "w"}})}), "An internal error occurred.", 1},
      {"nothing registered: default without parameters",
       Chain({Error("Unknown.Call:Failed", {{"path", "p"}})}), "An internal error occurred.", 1},
      {"empty chain", MException(), "An internal error occurred.", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Resource(c.chain), std::make_pair(c.message, c.level)) << c.what;
  }
}

TEST_F(ErrorFormatterTest, FillsPlaceholdersLiterally) {
  struct Case {
    MError error;
    std::string message;
  };
  // Filling is a single pass: inserted values are not searched again, so "${path}%s%n" comes out
  // unchanged and is not treated as a format string. A placeholder without a matching parameter
  // stays visible in the text, and one that occurs twice is filled twice.
  const Case cases[] = {
      {Error("File.Open:NotFound", {{"path", "C:\\data\\a.cfg"}}),
       "File C:\\data\\a.cfg does not exist."},
      {Error("File.Open:NotFound"), "File ${path} does not exist."},
      {Error("File.Open:NotFound", {{"other", "x"}}), "File ${path} does not exist."},
      {Error("File.Open:NotFound", {{"path", "${path}%s%n"}}), "File ${path}%s%n does not exist."},
      {Error("Pair.Call:Failed", {{"a", "1"}, {"b", "2"}}), "1|2|1"},
      {Error("Pair.Call:Failed", {{"a", "${a}"}}), "${a}|${b}|${a}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Resource(Chain({c.error})).first, c.message) << U8(c.error.GetName());
  }
}

TEST_F(ErrorFormatterTest, LoadsLongEntriesWhole) {
  const auto [message, level] = Resource(Chain({Error("Long.Call:Failed", {{"path", "P"}})}));
  EXPECT_EQ(level, 2000);
  EXPECT_EQ(message, std::string(300, 'L') + "P" + std::string(300, 'E'));
}

TEST_F(ErrorFormatterTest, NoDefaultIdentifierGivesNoMessage) {
  // Identifier 0 means no default, so an unmatched chain yields an empty message at level 0
  // instead of the internal error text at level 1.
  MErrorFormatterResource::GetInstance()->SetDefaultMessage(0);
  EXPECT_EQ(Resource(Chain({Error("Unknown.Call:Failed")})), std::make_pair(std::string(), 0));
}

TEST_F(ErrorFormatterTest, FirstRegistrationWins) {
  MErrorFormatterResource* resource = MErrorFormatterResource::GetInstance();
  // SetUp has already bound both names, to 1001 and 1002. Had either later call replaced its row,
  // the text would be "Root failure." from entry 1003. The first argument names a root error, the
  // second a cascade error, and one of them is left empty.
  resource->RegisterErrorMessageResource(T("File.Open:NotFound"), MString(), 1003);
  resource->RegisterErrorMessageResource(MString(), T("Outer.Call:Failed"), 1003);
  EXPECT_EQ(Resource(Chain({Error("File.Open:NotFound")})).first, "File ${path} does not exist.");
  EXPECT_EQ(Resource(Chain({Error("X.Y:Z"), Error("Outer.Call:Failed")})).first,
            "Outer failure ${what}.");
}

TEST_F(ErrorFormatterTest, NameAndFilterTogetherRaise) {
  try {
    MErrorFormatterResource::GetInstance()->RegisterErrorMessageResource(T("A.B:C"), T("D.E:F"), 1);
    // FAIL returns from the test and raises no MException, so the handler below sees only what the
    // registration raised.
    FAIL() << "nothing raised";
  } catch (const MException& e) {
    ASSERT_EQ(e.GetCount(), 1);
    EXPECT_EQ(U8(e.GetError(0)->GetName()),
              "MErrorFormatterResource.RegisterErrorMessageResource:FilterNotImplemented");
    EXPECT_TRUE(e.GetError(0)->GetParameters().empty());
  }
}

TEST(ErrorCodes, ListTheChainOutermostFirst) {
  struct Case {
    MException chain;
    std::string codes;
  };
  // An error with an empty name is left out of the list completely, without a blank line.
  MException withGaps = Chain({Error("Root.M:E", {{"x", "1"}}), Error(""), Error("Top.M:E")});
  // Lines run from the outermost error to the root, the reverse of the order in the chain, with no
  // line break after the last. Parameters are listed by name, so b and a come out as a, b; an
  // error without parameters still gets its brackets.
  const Case cases[] = {
      {Chain({Error("Root.M:E", {{"path", "a b"}}), Error("Outer.M:E")}),
       "Outer.M:E ()\nRoot.M:E ($path=\"a b\")"},
      {Chain({Error("One.M:E", {{"b", "2"}, {"a", "1"}})}), "One.M:E ($a=\"1\", $b=\"2\")"},
      {withGaps, "Top.M:E ()\nRoot.M:E ($x=\"1\")"},
      {MException(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(U8(MErrorFormatter::FormatCodes(c.chain)), c.codes);
}

// A formatter that answers with a fixed message and level, or throws.
class FixedFormatter : public IErrorFormatter {
 public:
  FixedFormatter(const char* message, int level, bool raise = false)
      : m_message(message), m_level(level), m_raise(raise) {}
  void Format(const MException&, MString& message, int& level) override {
    // Recorded before the possible throw, so the raising formatter also shows which level it was
    // handed.
    seenLevel = level;
    if (m_raise) ThrowError(_T("FixedFormatter"), _T("Format"), _T("Failed"));
    message = T(m_message);
    level = m_level;
  }
  int seenLevel = -1;

 private:
  // Only the pointer is kept, so the text must outlive the formatter; the tests pass literals.
  const char* m_message;
  int m_level;
  bool m_raise;
};

// With no formatter to ask, the message is a fixed text, but the codes are still filled in because
// they come from the chain alone.
TEST(ErrorFormatter, WithoutFormattersStillListsCodes) {
  MErrorFormatter formatter;
  MString codes;
  const MString message = formatter.Format(Chain({Error("A.B:C")}), &codes);
  EXPECT_EQ(U8(message), "No error description available due to a configuration error.");
  EXPECT_EQ(U8(codes), "A.B:C ()");
}

TEST(ErrorFormatter, KeepsTheHighestLevelAndSkipsFailingFormatters) {
  // Traced in order: low sets level 1; raising is handed 1 and throws, so its 5000 never counts;
  // high lifts the level to 1000; equal is handed 1000 and does not replace the message, since a
  // tie goes to the earlier formatter; lower loses with 500.
  FixedFormatter low("low", 1), raising("raised", 5000, true), high("high", 1000),
      equal("equal", 1000), lower("lower", 500);
  MErrorFormatter formatter;
  for (IErrorFormatter* f : {static_cast<IErrorFormatter*>(&low), static_cast<IErrorFormatter*>(&raising),
                             static_cast<IErrorFormatter*>(&high), static_cast<IErrorFormatter*>(&equal),
                             static_cast<IErrorFormatter*>(&lower)}) {
    // The formatters are stack objects of this test, so AddFormatter must not take ownership of
    // them.
    formatter.AddFormatter(f);
  }
  EXPECT_EQ(U8(formatter.Format(Chain({Error("A.B:C")}), nullptr)), "high");
  EXPECT_EQ(raising.seenLevel, 1);
  EXPECT_EQ(equal.seenLevel, 1000);
}

TEST_F(ErrorFormatterTest, MissingStringEntrySkipsTheFormatter) {
  MErrorFormatter formatter;
  formatter.AddFormatter(MErrorFormatterResource::GetInstance());
  // The name is registered, but its identifier 4711 has no text to load. The resource formatter
  // then gives no answer at all, not even the default message, and the fixed text is used. The
  // second call shows that the failure does not take the formatter out of service.
  EXPECT_EQ(U8(formatter.Format(Chain({Error("Missing.Call:Failed")}), nullptr)),
            "No error description available due to a configuration error.");
  EXPECT_EQ(U8(formatter.Format(Chain({Error("File.Open:NotFound", {{"path", "f"}})}), nullptr)),
            "File f does not exist.");
}

TEST(ErrorFormatter, ProcessFormatterExistsAfterStartUp) {
  // Nothing here creates the process formatter; it has to exist before the first test runs.
  EXPECT_NE(GetErrorFormatter(), nullptr);
  EXPECT_EQ(MErrorFormatterResource::GetInstance(), MErrorFormatterResource::GetInstance());
}

TEST_F(ErrorFormatterTest, ScannerModelsShowTheirRegisteredDisplayNames) {
  RegisterScannerModelName(_T("Test D1"), 900);
  // The second name for the same model is ignored; otherwise "Root failure." would be shown.
  RegisterScannerModelName(_T("Test D1"), 1003);
  // 4712 has no string entry. A registered model whose text is missing gives an empty name,
  // whereas an unregistered one gives entry 166, "Unknown scanner".
  RegisterScannerModelName(_T("Test D2"), 4712);
  EXPECT_EQ(U8(GetScannerModelDisplayName(_T("Test D1"))), "Test \u00dcModel");
  EXPECT_EQ(U8(GetScannerModelDisplayName(_T("Not A Model"))), "Unknown scanner");
  EXPECT_EQ(U8(GetScannerModelDisplayName(_T("Test D2"))), "");
}

}  // namespace
