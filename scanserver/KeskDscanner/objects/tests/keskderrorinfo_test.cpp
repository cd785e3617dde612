// The sensor device object's error documents: the exact one-error and COM-error forms, their
// escaping, the error tree of the controller link beneath a named error, and the error
// information they leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/errorinfo.h"
#include "platform/oleaut/ccombstr.h"
#include "scanserver/KeskDscanner/link/kerrors.h"
#include "scanserver/KeskDscanner/objects/keskderrorinfo.h"
#include "scanserver/KeskDscanner/objects/tests/support/errorinfonames.h"
#include "scanserver/interfaces/keskdscanner.h"

namespace {

using objtest::ErrorInfoNames;
using Names = std::vector<std::string>;

// Returns a copy, so the result stays valid after a temporary MString passed in is gone.
std::string Text(const MString& text) { return static_cast<const TCHAR*>(text); }

TEST(KeskDErrorInfo, OneErrorDocumentIsOneLineAfterTheDeclaration) {
  // Compared in full because the exact form counts: one line break after the declaration and none
  // between the elements.
  EXPECT_EQ(Text(OneErrorDocument(_T("CCoKeskD.GetRowDelay:CmdGetRowDelay"))),
            "<?xml version=\"1.0\"?>\n<ExceptionChain><Exception><Error><Code type=\"string\">"
            "CCoKeskD.GetRowDelay:CmdGetRowDelay</Code></Error></Exception></ExceptionChain>");
  // Markup in a name would break the document.
  EXPECT_NE(Text(OneErrorDocument(_T("A<B&\"C\""))).find("A&lt;B&amp;&quot;C&quot;"), std::string::npos);
}

TEST(KeskDErrorInfo, ComErrorDocumentNamesTheResultAndItsText) {
  // For results from 80040200h on, the number is the low word less 200h: 400h is 1024, less 512
  // gives 512, and 1234h is 4660, giving 4148. The hexadecimal form has no leading zeros, so 7 is
  // written 7h. A null message marks a result with a system text, which is not compared.
  const struct {
    HRESULT hr;
    const char* hex;
    const char* message;  // where the system has no text
  } cases[] = {{static_cast<HRESULT>(0x80040400), "80040400h", "IDispatch error #512"},
               {static_cast<HRESULT>(0x80041234), "80041234h", "IDispatch error #4148"},
               {static_cast<HRESULT>(0x00000007), "7h", "Unknown error 0x7"},
               {static_cast<HRESULT>(0x80004002), "80004002h", nullptr}};
  for (const auto& c : cases) {
    const std::string text = Text(ComErrorDocument(c.hr, _T("CCoKeskD.Connect:QueryInterface")));
    // Searching backwards from position 0 can match nowhere but at the start, so this asks whether
    // the document begins with the text.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>\n<ExceptionChain><Exception><Error><Code type=\"string\">"
                         "MErrorCom.MErrorCom:</Code><Parameter><Name type=\"string\">hresult</Name>"
                         "<Value type=\"string\">" + std::string(c.hex) + "</Value></Parameter>", 0),
              0u)
        << text;
    if (c.message) {
      EXPECT_NE(text.find(std::string("<Value type=\"string\">") + c.message + "</Value>"), std::string::npos)
          << text;
    }
    // The COM error stands first as the cause, and the named error follows it in the same
    // exception.
    EXPECT_NE(text.find("</Parameter></Error><Error><Code type=\"string\">CCoKeskD.Connect:QueryInterface</Code>"
                        "</Error></Exception></ExceptionChain>"),
              std::string::npos)
        << text;
  }
}

TEST(KeskDErrorInfo, DocumentsBecomeTheThreadsErrorInformation) {
  SetErrorInfoFromErrorName(E_POINTER, _T("CCoKeskD.GetInfo:ArgumentNull"), IID_DICoInfoProvider);
  CComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  GUID iid{};
  info->GetGUID(&iid);
  // The error information names the interface passed in, which tells a caller whose method has
  // failed.
  EXPECT_EQ(iid, IID_DICoInfoProvider);
  CComBSTR description;
  info->GetDescription(&description);
  EXPECT_EQ(description.View(), u"<?xml version=\"1.0\"?>\n<ExceptionChain><Exception><Error><Code "
                                u"type=\"string\">CCoKeskD.GetInfo:ArgumentNull</Code></Error></Exception>"
                                u"</ExceptionChain>");

  SetErrorInfoFromComError(E_NOINTERFACE, _T("CCoKeskD.Connect:QueryControl"), IID_DICoKeskD);
  EXPECT_EQ(ErrorInfoNames(), (Names{"MErrorCom.MErrorCom:", "CCoKeskD.Connect:QueryControl"}));
}

TEST(KeskDErrorInfo, TheErrorTreeGoesBeneathTheNamedErrorAndStays) {
  KErrorHandler* tree = KErrorHandler::GetForCurrentThread();
  // The tree belongs to the thread and would otherwise still hold what an earlier test on it has
  // left.
  tree->Clear();
  SetErrorInfoFromErrorTree(_T("CCoKeskD.GetRowDelay:CmdGetRowDelay"), IID_DICoKeskD);
  // An empty tree adds nothing, so the named error stands alone.
  EXPECT_EQ(ErrorInfoNames(), (Names{"CCoKeskD.GetRowDelay:CmdGetRowDelay"}));

  tree->SetRootError(250301, "Connection lost");
  tree->SetError(280001, "Command failed");
  SetErrorInfoFromErrorTree(_T("CCoKeskD.GetRowDelay:CmdGetRowDelay"), IID_DICoKeskD);
  const Names names = ErrorInfoNames();
  // The two entries of the tree come first and the name is put behind them as the outermost error.
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names.back(), "CCoKeskD.GetRowDelay:CmdGetRowDelay");
  // The last index is still 1, so both entries are there: making the document reads the tree
  // without emptying it.
  EXPECT_EQ(tree->GetLastIndex(), 1);
  try {
    ThrowErrorTree(_T("CCoKeskD.ReadCalibration:CmdDownloadFile"));
    ADD_FAILURE() << "no exception";
  } catch (const MException& chain) {
    // Again two entries and the name, which works because the call before has left the tree as it
    // was.
    ASSERT_EQ(chain.GetCount(), 3);
    EXPECT_EQ(Text(chain.GetError(2)->GetName()), "CCoKeskD.ReadCalibration:CmdDownloadFile");
  }
  // Leaves the thread's tree empty for whatever runs on it next.
  tree->Clear();
}

}  // namespace
