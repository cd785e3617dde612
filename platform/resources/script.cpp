/*
 * Turns the text of a resource script into a ResourceScript and, as a separate step, loads the
 * files it names. Each line is cut into tokens and handed to the method for the current state,
 * which is the top level or an open VERSION, BLOCK or DIALOG; END returns to the enclosing state.
 * These methods fill one shared script. Errors are thrown as ScriptError from any depth, and
 * ParseResourceScript turns them into a message with the line number. Parsing itself opens no
 * files, so ReadResourceFiles must run before the bytes of file items are used.
 */
#include "platform/resources/script.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/resources/dialog_template.h"
#include "platform/resources/table.h"
#include "platform/resources/utf.h"

namespace platform::resources {
namespace {

// The flag keeps a quoted "12" or "END" from passing as a number or a keyword.
struct Token {
  bool quoted;
  std::string text;  // a word, or the unescaped UTF-8 of a quoted text
};

struct ScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendCodePoint(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) throw ScriptError("invalid code point in escape");
  std::u16string unit;
  if (c < 0x10000) {
    unit.push_back(static_cast<char16_t>(c));
  } else {
    // The 20 bits left after subtracting 0x10000 are split into two halves: 0x1F600 leaves 0xF600,
    // which gives 0xD83D and 0xDE00.
    unit.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
    unit.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
  }
  out += Utf16ToUtf8(unit);
}

// Takes exactly `digits` digits and leaves `i` behind the last one, so \x414 is "A" followed by a
// plain "4". Eight digits just fill the 32 bits of the result. A line that ends too early is
// reported like a bad digit.
char32_t ReadHex(std::string_view line, std::size_t& i, int digits) {
  char32_t c = 0;
  for (int k = 0; k < digits; ++k, ++i) {
    const int v = i < line.size() ? HexValue(line[i]) : -1;
    if (v < 0) throw ScriptError("bad hexadecimal escape");
    c = c * 16 + static_cast<char32_t>(v);
  }
  return c;
}

void ReadEscape(std::string_view line, std::size_t& i, std::string& out) {
  if (i >= line.size()) throw ScriptError("unterminated text");
  const char e = line[i++];
  switch (e) {
    case 'n': out += '\n'; return;
    case 'r': out += '\r'; return;
    case 't': out += '\t'; return;
    case 'a': out += '\a'; return;
    case 'b': out += '\b'; return;
    case 'f': out += '\f'; return;
    case 'v': out += '\v'; return;
    // Takes no further digits, unlike an octal escape in C: \012 is a NUL followed by "12".
    case '0': out += '\0'; return;
    case '\\': case '"': case '\'': out += e; return;
    case 'x': AppendCodePoint(out, ReadHex(line, i, 2)); return;
    case 'u': AppendCodePoint(out, ReadHex(line, i, 4)); return;
    case 'U': AppendCodePoint(out, ReadHex(line, i, 8)); return;
    default: throw ScriptError(std::string("unknown escape \\") + e);
  }
}

// Expects `i` at the opening quote and leaves it behind the closing one. A text cannot run over a
// line end, because Tokenize sees one line at a time.
Token ReadQuoted(std::string_view line, std::size_t& i) {
  Token token{true, {}};
  ++i;  // opening quote
  while (true) {
    if (i >= line.size()) throw ScriptError("unterminated text");
    const char c = line[i++];
    if (c == '"') return token;
    if (c == '\\') {
      ReadEscape(line, i, token.text);
    } else {
      token.text += c;
    }
  }
}

// '\r' is included because Run splits at '\n' only, so lines ending in "\r\n" would otherwise keep
// it in their last word.
bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }

std::vector<Token> Tokenize(std::string_view line) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    if (IsSeparator(line[i])) {
      ++i;
    } else if (line[i] == '"') {
      tokens.push_back(ReadQuoted(line, i));
    } else if (line[i] == '#' && tokens.empty()) {
      // '#' starts a comment only before the first token; later in a line it is an ordinary
      // character of a word.
      break;
    } else {
      // A word also ends at a quote, so 5"x" gives the word 5 and the text x without a separator.
      const std::size_t start = i;
      while (i < line.size() && !IsSeparator(line[i]) && line[i] != '"') ++i;
      tokens.push_back({false, std::string(line.substr(start, i - start))});
    }
  }
  return tokens;
}

DWORD ParseNumber(const Token& token, DWORD max) {
  if (token.quoted) throw ScriptError("number expected, found a text");
  std::string_view s = token.text;
  int base = 10;
  // A bare "0x" is too short for the prefix, so it is read as decimal and fails at the 'x'.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  }
  // 64 bits let a value such as 0x100000000 reach the range check below instead of wrapping; one
  // too large even for 64 bits is reported as a bad number.
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  // The comparison of `end` rejects trailing characters, as in "12ab". A minus sign fails too,
  // since from_chars takes none for an unsigned type.
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) {
    throw ScriptError("bad number \"" + token.text + "\"");
  }
  if (value > max) throw ScriptError("number out of range: " + token.text);
  return static_cast<DWORD>(value);
}

std::u16string ParseText(const Token& token) {
  if (!token.quoted) throw ScriptError("quoted text expected, found " + token.text);
  auto text = Utf8ToUtf16(token.text);
  // ReadQuoted copies bytes unchecked, so invalid UTF-8 in the script first shows up here.
  if (!text) throw ScriptError("text is not valid UTF-8");
  return *text;
}

// `n` includes the keyword itself, hence n - 1 in the message.
void ExpectCount(const std::vector<Token>& tokens, std::size_t n) {
  if (tokens.size() != n) throw ScriptError(tokens[0].text + " takes " + std::to_string(n - 1) + " arguments");
}

void ParseVersionNumber(const std::vector<Token>& tokens, DWORD& ms, DWORD& ls) {
  ExpectCount(tokens, 5);
  DWORD parts[4];
  for (int k = 0; k < 4; ++k) parts[k] = ParseNumber(tokens[k + 1], 0xFFFF);
  // 1,2,3,4 gives ms 0x00010002 and ls 0x00030004; the 0xFFFF limit keeps each part within its
  // half.
  ms = parts[0] << 16 | parts[1];
  ls = parts[2] << 16 | parts[3];
}

std::u16string ParseBlockKey(const Token& token) {
  std::u16string key = ParseText(token);
  if (key.size() != 8) throw ScriptError("a block key is eight hexadecimal digits");
  for (char16_t& c : key) {
    // The range test has to precede the cast to char, which could turn a character such as 0x0141
    // into 0x41, a valid digit.
    if (c > 0x7F || HexValue(static_cast<char>(c)) < 0) {
      throw ScriptError("a block key is eight hexadecimal digits");
    }
    // One letter case makes "040904e4" and "040904E4" the same block in the duplicate check.
    if (c >= u'a' && c <= u'f') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return key;
}

// Swaps the halves of a key, language first, into the order of a translation, language in the low
// word: "040904E4" becomes 0x04E40409. The digits are not checked again, so the key must come from
// ParseBlockKey.
DWORD TranslationOf(const std::u16string& key) {
  DWORD v = 0;
  for (char16_t c : key) v = v * 16 + static_cast<DWORD>(HexValue(static_cast<char>(c)));
  return (v >> 16) | ((v & 0xFFFF) << 16);
}

// A statement made of an id and a file name. `typeName` identifies the type only where `typeId` is
// 0.
struct FileKind {
  const char* word;
  UINT typeId;
  const char16_t* typeName;
};

constexpr FileKind kFileKinds[] = {
    {"BITMAP", kResourceTypeBitmap, u""},
    {"ICON", kResourceTypeGroupIcon, u""},
    {"PNG", 0, u"PNG"},
    {"WAVE", 0, u"WAVE"},
};

const FileKind* FileKindOf(const std::string& word) {
  for (const FileKind& kind : kFileKinds) {
    if (word == kind.word) return &kind;
  }
  return nullptr;
}

// The caller must have checked that four tokens exist from `first` on.
DialogRect ParseRect(const std::vector<Token>& tokens, std::size_t first) {
  DialogRect r;
  r.x = ParseNumber(tokens[first], kMaxDialogUnits);
  r.y = ParseNumber(tokens[first + 1], kMaxDialogUnits);
  r.cx = ParseNumber(tokens[first + 2], kMaxDialogUnits);
  r.cy = ParseNumber(tokens[first + 3], kMaxDialogUnits);
  return r;
}

// Good for one script: Run moves the result out and does not reset the line count or the list of
// blocks.
class Parser {
 public:
  ResourceScript Run(std::string_view text) {
    std::size_t start = 0;
    // Without a final newline `end` becomes text.size() and `start` moves past it, ending the
    // loop. With one, a last empty line is still counted, and it yields no tokens.
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      // Counted before the line is read, so that an exception thrown below belongs to this number.
      ++line_;
      const auto tokens = Tokenize(text.substr(start, end - start));
      if (!tokens.empty()) Statement(tokens);
      start = end + 1;
    }
    if (state_ != State::Top) throw ScriptError("missing END");

    // Has to wait for the end of the script, since TRANSLATION may come after the blocks it would
    // replace as the source.
    if (script_.version && script_.version->translations.empty()) {
      for (const auto& block : blocks_) script_.version->translations.push_back(TranslationOf(block));
    }
    return std::move(script_);
  }

  int line() const { return line_; }

 private:
  enum class State { Top, Version, Block, Dialog };

  void Statement(const std::vector<Token>& tokens) {
    if (tokens[0].quoted) throw ScriptError("statement expected");
    const std::string& word = tokens[0].text;
    switch (state_) {
      case State::Top: return TopStatement(word, tokens);
      case State::Version: return VersionStatement(word, tokens);
      case State::Block: return BlockStatement(word, tokens);
      case State::Dialog: return DialogStatement(word, tokens);
    }
  }

  void TopStatement(const std::string& word, const std::vector<Token>& tokens) {
    if (word == "STRING") {
      ExpectCount(tokens, 3);
      const UINT id = ParseNumber(tokens[1], 0xFFFF);
      // emplace leaves an existing entry alone and returns false, so a repeated id is an error and
      // not an overwrite.
      if (!script_.strings.emplace(id, ParseText(tokens[2])).second) {
        throw ScriptError("string " + std::to_string(id) + " defined twice");
      }
    } else if (word == "VERSION") {
      ExpectCount(tokens, 1);
      if (script_.version) throw ScriptError("VERSION given twice");
      VersionScript& v = script_.version.emplace();
      // Defaults that later statements in the VERSION may replace.
      v.fixed.dwSignature = VS_FFI_SIGNATURE;
      v.fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
      v.fixed.dwFileFlagsMask = VS_FFI_FILEFLAGSMASK;
      v.fixed.dwFileOS = VOS_NT_WINDOWS32;
      state_ = State::Version;
    } else if (const FileKind* kind = FileKindOf(word)) {
      ExpectCount(tokens, 3);
      ResourceItem item{kind->typeId, kind->typeName, ParseNumber(tokens[1], 0xFFFF), {}, {}};
      if (item.id == 0) throw ScriptError("a resource id is 1 to 65535");
      if (!tokens[2].quoted || tokens[2].text.empty()) throw ScriptError(word + " needs a file name");
      item.file = tokens[2].text;
      AddItem(std::move(item));
    } else if (word == "DIALOG") {
      ExpectCount(tokens, 6);
      dialogId_ = ParseNumber(tokens[1], 0xFFFF);
      if (dialogId_ == 0) throw ScriptError("a resource id is 1 to 65535");
      // Drops the caption, font, styles and controls of the dialog before.
      dialog_ = DialogTemplate{};
      dialog_.rect = ParseRect(tokens, 2);
      state_ = State::Dialog;
    } else {
      throw ScriptError("unknown statement " + word);
    }
  }

  void DialogStatement(const std::string& word, const std::vector<Token>& tokens) {
    if (word == "CAPTION") {
      ExpectCount(tokens, 2);
      dialog_.caption = ParseText(tokens[1]);
    } else if (word == "STYLE" || word == "EXSTYLE") {
      ExpectCount(tokens, 2);
      (word == "STYLE" ? dialog_.style : dialog_.exStyle) = ParseNumber(tokens[1], 0xFFFFFFFFu);
    } else if (word == "FONT") {
      ExpectCount(tokens, 3);
      dialog_.fontSize = ParseNumber(tokens[1], 0xFFFF);
      dialog_.fontFace = ParseText(tokens[2]);
    } else if (word == "CONTROL") {
      // Nine tokens are the keyword and eight arguments; the tenth is the extended style.
      if (tokens.size() != 9 && tokens.size() != 10) {
        throw ScriptError("CONTROL takes text, id, class, style, x, y, cx, cy and an optional extended style");
      }
      DialogItem item;
      item.text = ParseText(tokens[1]);
      item.id = ParseNumber(tokens[2], 0xFFFF);
      item.className = ParseText(tokens[3]);
      item.style = ParseNumber(tokens[4], 0xFFFFFFFFu);
      item.rect = ParseRect(tokens, 5);
      if (tokens.size() == 10) item.exStyle = ParseNumber(tokens[9], 0xFFFFFFFFu);
      dialog_.items.push_back(std::move(item));
    } else if (word == "END") {
      ExpectCount(tokens, 1);
      // Checked at END, when all controls are known, so a problem is reported with the line of END
      // and not of the control.
      const std::string problem = CheckDialogTemplate(dialog_);
      if (!problem.empty()) throw ScriptError("DIALOG " + std::to_string(dialogId_) + ": " + problem);
      // The bytes are complete here and `file` stays empty, which makes ReadResourceFiles skip the
      // dialog.
      AddItem({kResourceTypeDialog, u"", dialogId_, {}, EncodeDialogTemplate(dialog_)});
      state_ = State::Top;
    } else {
      throw ScriptError("unknown statement " + word + " in DIALOG");
    }
  }

  void VersionStatement(const std::string& word, const std::vector<Token>& tokens) {
    // Present in this state, because TopStatement creates it before switching to Version.
    VersionScript& v = *script_.version;
    if (word == "FILEVERSION") {
      ParseVersionNumber(tokens, v.fixed.dwFileVersionMS, v.fixed.dwFileVersionLS);
    } else if (word == "PRODUCTVERSION") {
      ParseVersionNumber(tokens, v.fixed.dwProductVersionMS, v.fixed.dwProductVersionLS);
    } else if (word == "FILEFLAGSMASK" || word == "FILEFLAGS" || word == "FILEOS" ||
               word == "FILETYPE" || word == "FILESUBTYPE") {
      ExpectCount(tokens, 2);
      FixedField(v, word) = ParseNumber(tokens[1], 0xFFFFFFFFu);
      // Lets a FILETYPE of 0 be told from one that was left out.
      if (word == "FILETYPE") v.fileTypeGiven = true;
    } else if (word == "BLOCK") {
      ExpectCount(tokens, 2);
      block_ = ParseBlockKey(tokens[1]);
      // Keys are kept apart from the values, so a block without any VALUE still counts as given
      // and still yields a default translation.
      for (const auto& b : blocks_) {
        if (b == block_) throw ScriptError("block given twice");
      }
      blocks_.push_back(block_);
      state_ = State::Block;
    } else if (word == "TRANSLATION") {
      // The keyword makes a correct count odd: one pair is three tokens.
      if (tokens.size() < 3 || tokens.size() % 2 == 0) {
        throw ScriptError("TRANSLATION takes pairs of language and code page");
      }
      for (std::size_t k = 1; k < tokens.size(); k += 2) {
        // The shift binds before the |, so 0x0409 and 1252 give 0x04E40409. Repeated TRANSLATION
        // lines add to the list.
        v.translations.push_back(ParseNumber(tokens[k], 0xFFFF) | ParseNumber(tokens[k + 1], 0xFFFF) << 16);
      }
    } else if (word == "END") {
      ExpectCount(tokens, 1);
      state_ = State::Top;
    } else {
      throw ScriptError("unknown statement " + word + " in VERSION");
    }
  }

  void BlockStatement(const std::string& word, const std::vector<Token>& tokens) {
    if (word == "VALUE") {
      ExpectCount(tokens, 3);
      VersionValue value{block_, ParseText(tokens[1]), ParseText(tokens[2])};
      if (value.name.empty()) throw ScriptError("a value needs a name");
      // Names are compared with their case, and the same name may appear in another block.
      for (const auto& other : script_.version->values) {
        if (other.block == value.block && other.name == value.name) {
          throw ScriptError("value given twice in one block");
        }
      }
      script_.version->values.push_back(std::move(value));
    } else if (word == "END") {
      ExpectCount(tokens, 1);
      state_ = State::Version;
    } else {
      throw ScriptError("unknown statement " + word + " in BLOCK");
    }
  }

  // Ids are unique per type only, so BITMAP 5 and ICON 5 can coexist. PNG and WAVE share typeId 0,
  // so the type name has to be compared as well.
  void AddItem(ResourceItem item) {
    for (const ResourceItem& other : script_.items) {
      if (other.id == item.id && other.typeId == item.typeId && other.typeName == item.typeName) {
        throw ScriptError(ResourceKindName(item) + " " + std::to_string(item.id) + " defined twice");
      }
    }
    script_.items.push_back(std::move(item));
  }

  // Any word not tested here gets the subtype field, so the caller must pass only one of its five
  // keywords.
  static DWORD& FixedField(VersionScript& v, const std::string& word) {
    if (word == "FILEFLAGSMASK") return v.fixed.dwFileFlagsMask;
    if (word == "FILEFLAGS") return v.fixed.dwFileFlags;
    if (word == "FILEOS") return v.fixed.dwFileOS;
    if (word == "FILETYPE") return v.fixed.dwFileType;
    return v.fixed.dwFileSubtype;
  }

  ResourceScript script_;
  State state_ = State::Top;
  // Key of the BLOCK being read, copied into each of its values.
  std::u16string block_;
  std::vector<std::u16string> blocks_;
  DialogTemplate dialog_;
  UINT dialogId_ = 0;
  int line_ = 0;
};

}  // namespace

// Reverses the kFileKinds lookup. DIALOG is handled apart because it names no file and is not in
// that table; a type unknown to both gives its own name.
std::string ResourceKindName(const ResourceItem& item) {
  if (item.typeId == kResourceTypeDialog) return "DIALOG";
  for (const FileKind& kind : kFileKinds) {
    if (kind.typeId == item.typeId && item.typeName == kind.typeName) return kind.word;
  }
  return Utf16ToUtf8(item.typeName);
}

bool ReadResourceFiles(ResourceScript& script, const std::string& folder,
                       std::vector<std::string>& read, std::string& error) {
  for (ResourceItem& item : script.items) {
    // Items already read have an empty `file`, so a second call after a failure resumes with the
    // item that failed.
    if (item.file.empty()) continue;
    const std::string path = item.file[0] == '/' ? item.file : folder + "/" + item.file;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    // For an empty file this sets the fail bit of `content`, not of `in`, so the item gets no
    // bytes and no error is raised.
    if (in) content << in.rdbuf();
    if (!in || in.bad()) {
      error = ResourceKindName(item) + " " + std::to_string(item.id) + ": cannot read " + path;
      return false;
    }
    item.bytes = content.str();
    item.file.clear();
    read.push_back(path);
  }
  return true;
}

std::optional<ResourceScript> ParseResourceScript(std::string_view text, std::string& error) {
  // Declared outside the try block so that the handler can still ask for the line.
  Parser parser;
  try {
    return parser.Run(text);
  } catch (const ScriptError& e) {
    error = "line " + std::to_string(parser.line()) + ": " + e.what();
    return std::nullopt;
  }
}

}  // namespace platform::resources
