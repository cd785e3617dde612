// Exception chains from the text form of error trees.
#include "framework/k/kexceptionchain.h"

#include "framework/k/kerrors.h"
#include "platform/chars/utf.h"

namespace {

// Turns the text form of an error tree into an exception chain, one MError per pair of code and
// text. ExceptionFromErrorTreeText walks the separators, cleans each text and stores it whole as a
// parameter, then hands the same cleaned text to ParseTextParameters for the named values inside
// it.
MString Text(const std::string& text) { return platform::ToTString<TCHAR>(text).c_str(); }

std::string Sanitised(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\t' || c == '<' || c == '>') c = '-';
  }
  return text;
}

}  // namespace

void ParseTextParameters(const std::string& text, MError& error) {
  for (size_t dollar = text.find('$'); dollar != std::string::npos;
       dollar = text.find('$', dollar + 1)) {
    if (dollar + 1 >= text.size()) return;
    if (text[dollar + 1] == '{') continue;
    size_t equals = text.find('=', dollar + 1);
    if (equals == std::string::npos || equals == dollar + 1) continue;
    if (equals + 2 >= text.size() || text[equals + 1] != '"') continue;
    size_t close = text.find('"', equals + 2);
    if (close == std::string::npos) continue;
    // In $a="1" the dollar is at 0, equals at 2 and close at 5, so the name has length 1 and the
    // value has 5 - 2 - 2 = 1. An empty value between the quotes is accepted.
    std::string name = text.substr(dollar + 1, equals - dollar - 1);
    error.AddParameter(Text(name), Text(text.substr(equals + 2, close - equals - 2)));
  }
}

MException ExceptionFromErrorTreeText(const char* text) {
  MException chain;
  const std::string s = text ? text : "";
  size_t p = 0;
  for (;;) {
    size_t sep = s.find(kErrorTreeSeparator, p);
    // A trailing code without a separator after it ends the walk here and adds no error.
    if (sep == std::string::npos) break;
    std::string code = s.substr(p, sep - p);
    size_t end = s.find(kErrorTreeSeparator, sep + 1);
    std::string replaced =
        Sanitised(s.substr(sep + 1, end == std::string::npos ? std::string::npos : end - sep - 1));
    MError error(Text(code.empty() ? "Z540ErrorCode" : "Z540ErrorCode." + code));
    error.AddParameter(_T("Z540ErrorCodeText"), Text(replaced));
    ParseTextParameters(replaced, error);
    chain.Append(error);
    if (end == std::string::npos) break;
    p = end + 1;
  }
  return chain;
}
