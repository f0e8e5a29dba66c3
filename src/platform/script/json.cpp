/*
 * Turns JSON text into a tree of JsonValue objects, or throws an EngineError that names the
 * origin, line and column. ParseJson builds a short-lived Parser whose cursor p_ is shared by its
 * methods; each one starts at the first character of its construct and leaves p_ just past the
 * last. Value picks the reader by that first character, and the object and array readers call it
 * again one level deeper. Children are finished before their container is built, so a failure
 * yields no partial tree.
 */
#include "platform/script/json.h"

#include <charconv>
#include <cstdint>

#include "platform/engine_error.h"
#include "platform/textfile.h"

namespace vx::platform::script {

JsonValue JsonValue::Bool(bool b) {
  JsonValue v;
  v.type_ = Type::Bool;
  v.bool_ = b;
  return v;
}

JsonValue JsonValue::Number(double d) {
  JsonValue v;
  v.type_ = Type::Number;
  v.number_ = d;
  return v;
}

JsonValue JsonValue::String(std::string s) {
  JsonValue v;
  v.type_ = Type::String;
  v.string_ = std::move(s);
  return v;
}

JsonValue JsonValue::Array(std::vector<JsonValue> items) {
  JsonValue v;
  v.type_ = Type::Array;
  v.items_ = std::move(items);
  return v;
}

JsonValue JsonValue::Object(std::vector<std::pair<std::string, JsonValue>> members) {
  JsonValue v;
  v.type_ = Type::Object;
  v.members_ = std::move(members);
  return v;
}

// Members are scanned in document order, so when a name occurs twice the first one wins. The
// pointer refers into this value's own storage and must not be used after the value is destroyed
// or its members change.
const JsonValue* JsonValue::Get(std::string_view name) const {
  for (const auto& [key, value] : members_) {
    if (key == name) return &value;
  }
  return nullptr;
}

namespace {

// Deep documents are refused rather than risking the stack.
constexpr int kMaxDepth = 64;

class Parser {
 public:
  Parser(std::string_view text, const std::string& origin) : s_(text), origin_(origin) {}

  JsonValue Document() {
    JsonValue v = Value(0);
    Blanks();
    if (p_ != s_.size()) Fail("unexpected text after the document");
    return v;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    int line = 1, column = 1;
    for (std::size_t i = 0; i < p_ && i < s_.size(); ++i) {
      if (s_[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    throw EngineError(origin_ + ": line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
                      what);
  }

  void Blanks() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\n' || s_[p_] == '\r')) ++p_;
  }

  // Near the end substr returns fewer characters, so a cut-off word fails to match and p_ stays
  // put. Letters after a match are left for the caller to reject.
  bool Keyword(std::string_view word) {
    if (s_.substr(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  JsonValue Value(int depth) {
    if (depth > kMaxDepth) Fail("nested too deeply");
    Blanks();
    if (p_ >= s_.size()) Fail("a value is missing");
    const char c = s_[p_];
    if (c == '{') return ObjectValue(depth);
    if (c == '[') return ArrayValue(depth);
    if (c == '"') return JsonValue::String(StringValue());
    if (Keyword("true")) return JsonValue::Bool(true);
    if (Keyword("false")) return JsonValue::Bool(false);
    if (Keyword("null")) return JsonValue();
    if (c == '-' || (c >= '0' && c <= '9')) return NumberValue();
    Fail(std::string("unexpected character '") + c + "'");
  }

  JsonValue ObjectValue(int depth) {
    ++p_;
    std::vector<std::pair<std::string, JsonValue>> members;
    Blanks();
    // An immediate close is accepted only here, before the loop; after a comma another name is
    // required, so a trailing comma is an error.
    if (p_ < s_.size() && s_[p_] == '}') {
      ++p_;
      return JsonValue::Object(std::move(members));
    }
    for (;;) {
      Blanks();
      if (p_ >= s_.size() || s_[p_] != '"') Fail("a member name in double quotes is expected");
      std::string key = StringValue();
      Blanks();
      if (p_ >= s_.size() || s_[p_] != ':') Fail("':' is expected after a member name");
      ++p_;
      JsonValue v = Value(depth + 1);
      members.emplace_back(std::move(key), std::move(v));
      Blanks();
      if (p_ < s_.size() && s_[p_] == ',') {
        ++p_;
        continue;
      }
      if (p_ < s_.size() && s_[p_] == '}') {
        ++p_;
        return JsonValue::Object(std::move(members));
      }
      Fail("',' or '}' is expected");
    }
  }

  JsonValue ArrayValue(int depth) {
    ++p_;
    std::vector<JsonValue> items;
    Blanks();
    if (p_ < s_.size() && s_[p_] == ']') {
      ++p_;
      return JsonValue::Array(std::move(items));
    }
    for (;;) {
      items.push_back(Value(depth + 1));
      Blanks();
      if (p_ < s_.size() && s_[p_] == ',') {
        ++p_;
        continue;
      }
      if (p_ < s_.size() && s_[p_] == ']') {
        ++p_;
        return JsonValue::Array(std::move(items));
      }
      Fail("',' or ']' is expected");
    }
  }

  std::uint32_t Hex4() {
    if (p_ + 4 > s_.size()) Fail("a \\u escape needs four hexadecimal digits");
    std::uint32_t v = 0;
    auto [ptr, ec] = std::from_chars(s_.data() + p_, s_.data() + p_ + 4, v, 16);
    // from_chars stops at the first non-hex character without an error, so "12G4" is caught only
    // by the check on ptr.
    if (ec != std::errc() || ptr != s_.data() + p_ + 4) Fail("a \\u escape needs four hexadecimal digits");
    p_ += 4;
    return v;
  }

  std::string StringValue() {
    ++p_;
    std::string out;
    for (;;) {
      if (p_ >= s_.size()) Fail("a string is not closed");
      const char c = s_[p_++];
      if (c == '"') return out;
      // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and be
      // refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) Fail("a control character inside a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (p_ >= s_.size()) Fail("a string is not closed");
      const char e = s_[p_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::uint32_t cp = Hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(p_, 2) == "\\u") {
            p_ += 2;
            const std::uint32_t lo = Hex4();
            // Joins a surrogate pair: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            if (lo >= 0xDC00 && lo < 0xE000) cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          AppendUtf8(out, cp);
          break;
        }
        default:
          Fail(std::string("unknown escape \\") + e);
      }
    }
  }

  JsonValue NumberValue() {
    const std::size_t start = p_;
    if (s_[p_] == '-') ++p_;
    // Takes the whole run of number-like characters and leaves the syntax to from_chars, which
    // must consume all of it: "1-2" is refused as one bad number.
    while (p_ < s_.size() && ((s_[p_] >= '0' && s_[p_] <= '9') || s_[p_] == '.' || s_[p_] == 'e' ||
                              s_[p_] == 'E' || s_[p_] == '+' || s_[p_] == '-')) {
      ++p_;
    }
    const std::string text(s_.substr(start, p_ - start));
    double d = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    if (ec != std::errc() || ptr != text.data() + text.size()) {
      // Moves back so that the error points at the number's first character.
      p_ = start;
      Fail("\"" + text + "\" is not a number");
    }
    return JsonValue::Number(d);
  }

  std::string_view s_;
  const std::string& origin_;
  std::size_t p_ = 0;
};

}  // namespace

JsonValue ParseJson(std::string_view text, const std::string& origin) { return Parser(text, origin).Document(); }

}  // namespace vx::platform::script
