#pragma once
// The text ids the engine's code asks for, read from its sources: every
// call of a message function (ShowMessageId, GetText, GetHintText) and of
// the routines that hand one of their parameters on to them (found the same
// way, to any depth). A call gives the integer literals of its id argument
// (both branches of `c ? 732 : 733`, the base of `327 + c`); a call whose id
// cannot be read off the source is a problem to fix in the code, not to list
// by hand here.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vx::test {

struct SourceFile {
  std::string name;
  std::string text;
};

struct MessageIdScan {
  std::set<std::int32_t> ids;
  std::map<std::int32_t, std::string> firstUse;  // id -> "file:line"
  std::vector<std::string> problems;
  std::set<std::string> functions;  // "name/argument" of every routine found to take a text id
};

namespace detail {

// Comments and the contents of string and character literals become
// blanks, so that neither hides nor fakes a call; lines stay where they are.
inline std::string Blank(const std::string& s) {
  std::string out = s;
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    if (s.compare(i, 2, "//") == 0) {
      while (i < n && s[i] != '\n') out[i++] = ' ';
    } else if (s.compare(i, 2, "/*") == 0) {
      const std::size_t end = s.find("*/", i + 2);
      const std::size_t stop = end == std::string::npos ? n : end + 2;
      for (; i < stop; ++i) {
        if (s[i] != '\n') out[i] = ' ';
      }
    } else if (s[i] == '"' || s[i] == '\'') {
      const char q = s[i++];
      while (i < n && s[i] != q && s[i] != '\n') {
        if (s[i] == '\\' && i + 1 < n) out[i++] = ' ';
        out[i++] = ' ';
      }
      ++i;
    } else {
      ++i;
    }
  }
  return out;
}

inline std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The arguments of the call whose "(" is at `open`, split at top-level
// commas; `close` receives the position of its ")" (npos when unbalanced).
inline std::vector<std::string> Arguments(const std::string& s, std::size_t open, std::size_t& close) {
  std::vector<std::string> args;
  int depth = 0;
  std::string current;
  for (std::size_t i = open; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '(' || c == '[' || c == '{') {
      if (depth++ > 0) current += c;
    } else if (c == ')' || c == ']' || c == '}') {
      if (--depth == 0) {
        args.push_back(Trim(current));
        close = i;
        return args;
      }
      current += c;
    } else if (c == ',' && depth == 1) {
      args.push_back(Trim(current));
      current.clear();
    } else {
      current += c;
    }
  }
  close = std::string::npos;
  return {};
}

inline std::size_t MatchingBrace(const std::string& s, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < s.size(); ++i) {
    if (s[i] == '{') ++depth;
    if (s[i] == '}' && --depth == 0) return i;
  }
  return std::string::npos;
}

inline int LineOf(const std::string& s, std::size_t pos) {
  int line = 1;
  for (std::size_t i = 0; i < pos && i < s.size(); ++i) line += s[i] == '\n';
  return line;
}

struct Header {
  std::string name;
  std::vector<std::string> params;  // parameter names
  std::size_t bodyOpen, bodyClose;
};

// The named functions defined in a file, with their bodies' extent.
inline std::vector<Header> Headers(const std::string& s) {
  static const std::regex header(R"(([A-Za-z_]\w*)\s*\(([^(){};]*)\)\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?\{)");
  static const std::set<std::string> keywords = {"if", "while", "for", "switch", "catch", "return", "sizeof"};
  static const std::regex lastWord(R"(([A-Za-z_]\w*)\s*(?:=.*)?$)");
  std::vector<Header> out;
  for (auto it = std::sregex_iterator(s.begin(), s.end(), header); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (keywords.count(m[1].str())) continue;
    Header h{m[1].str(), {}, static_cast<std::size_t>(m.position(0) + m.length(0) - 1), 0};
    h.bodyClose = MatchingBrace(s, h.bodyOpen);
    std::stringstream params(m[2].str());
    for (std::string p; std::getline(params, p, ',');) {
      std::smatch w;
      const std::string t = Trim(p);
      h.params.push_back(std::regex_search(t, w, lastWord) ? w[1].str() : std::string());
    }
    out.push_back(std::move(h));
  }
  return out;
}

}  // namespace detail

inline MessageIdScan ScanMessageIds(const std::vector<SourceFile>& sources) {
  using namespace detail;
  MessageIdScan scan;
  std::vector<std::string> blanked;
  std::vector<std::vector<Header>> headers;
  for (const auto& f : sources) {
    blanked.push_back(Blank(f.text));
    headers.push_back(Headers(blanked.back()));
  }
  // name -> argument that carries the id
  std::vector<std::pair<std::string, std::size_t>> todo = {{"ShowMessageId", 0}, {"GetText", 0}, {"GetHintText", 0}};
  for (const auto& t : todo) scan.functions.insert(t.first + "/" + std::to_string(t.second));
  static const std::regex declaration(R"(^(?:const\s+)?[A-Za-z_][\w:<>]*\s*[&*]?\s+[&*]?[A-Za-z_]\w*(?:\s*=.*)?$)");
  static const std::regex identifier(R"(^[A-Za-z_]\w*$)");
  static const std::regex literal(R"((?:^|[^\w.])(\d+)(?![\w.]))");
  for (std::size_t next = 0; next < todo.size(); ++next) {
    const auto [name, argument] = todo[next];
    const std::regex call("(^|[^\\w])(?:(vx::)?(host::))?" + name + "\\s*\\(");
    for (std::size_t f = 0; f < sources.size(); ++f) {
      const std::string& s = blanked[f];
      for (auto it = std::sregex_iterator(s.begin(), s.end(), call); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        const std::size_t at = static_cast<std::size_t>(m.position(0) + m[1].length());
        // A member of something else (tree.GetText, TVirtualStringTree::GetText).
        if (!m[3].matched) {
          std::size_t b = at;
          while (b > 0 && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
          if (b > 0 && (s[b - 1] == '.' || s[b - 1] == ':' || (b > 1 && s[b - 1] == '>' && s[b - 2] == '-'))) continue;
        }
        std::size_t close = 0;
        const std::vector<std::string> args = Arguments(s, static_cast<std::size_t>(m.position(0) + m.length(0) - 1), close);
        const std::string where = sources[f].name + ":" + std::to_string(LineOf(s, at));
        if (close == std::string::npos || args.size() <= argument) {
          if (close != std::string::npos && args.size() == 1 && args[0].empty()) continue;  // a declaration without names
          scan.problems.push_back(where + ": " + name + "(...) has no argument " + std::to_string(argument + 1));
          continue;
        }
        const std::string& a = args[argument];
        if (std::regex_match(a, declaration)) continue;  // its own declaration or definition
        bool found = false;
        for (auto l = std::sregex_iterator(a.begin(), a.end(), literal); l != std::sregex_iterator(); ++l) {
          const std::int32_t id = std::stoi((*l)[1].str());
          scan.ids.insert(id);
          scan.firstUse.emplace(id, where);
          found = true;
        }
        if (found) continue;
        if (std::regex_match(a, identifier)) {
          // Handed on from a parameter of the enclosing routine: that
          // routine takes a text id too.
          const Header* inner = nullptr;
          for (const Header& h : headers[f]) {
            if (h.bodyOpen < at && at < h.bodyClose && (!inner || h.bodyOpen > inner->bodyOpen)) inner = &h;
          }
          if (inner) {
            for (std::size_t k = 0; k < inner->params.size(); ++k) {
              if (inner->params[k] != a) continue;
              if (scan.functions.insert(inner->name + "/" + std::to_string(k)).second) todo.emplace_back(inner->name, k);
              found = true;
            }
          }
        }
        if (!found) {
          scan.problems.push_back(where + ": " + name + "(" + a +
                                  "): the text id cannot be read off the source; pass it as a number, or through a "
                                  "parameter of the calling routine");
        }
      }
    }
  }
  return scan;
}

// The engine's sources under `root` (src/), in a fixed order.
inline std::vector<SourceFile> ReadSources(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> paths;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    const auto ext = e.path().extension();
    if (e.is_regular_file() && (ext == ".cpp" || ext == ".h" || ext == ".cc")) paths.push_back(e.path());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<SourceFile> out;
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    out.push_back({p.lexically_relative(root.parent_path()).generic_string(), text.str()});
  }
  return out;
}

}  // namespace vx::test
