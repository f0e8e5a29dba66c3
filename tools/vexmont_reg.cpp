// vexmont-reg: lists, reads, writes, exports and imports keys of the settings
// store, for users and for hosts written in other languages.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace reg = vx::platform::registry;

namespace {

// Gives command-line access to a settings store, with one function for each of the five commands.
// Run takes the leading options, finds the command, has ParseArguments sort the rest, and opens
// the store only when the options fit the command. Each command checks its own argument count
// before it touches a key. Failures travel as exceptions up to main, which turns them into a
// message and an exit code.
constexpr const char* kUsage = R"(usage: vexmont-reg [--store PATH] COMMAND ARGS...

  query KEY [NAME]                 list the sub-keys and values of KEY, or show one value
  add KEY NAME [-t TYPE] VALUE     write a value; TYPE is string (default), dword or binary
                                   (dword: decimal or 0x hex; binary: hex bytes "01,02,ff" or "0102ff")
  delete KEY [NAME]                delete a value, or the key with all its sub-keys
  export KEY FILE                  write KEY and its sub-keys as text ("-": standard output)
  import FILE [--keep]             write the keys and values of a text file ("-": standard input);
                                   --keep leaves values that exist already as they are

  KEY is a path such as Software\Brenlow\vexmont6\triangulation, compared without
  regard to case; NAME "" is the key's default value.
  --store PATH   use this database instead of $VEXMONT_HKCU or
                 $XDG_CONFIG_HOME/vexmont6/registry.db (~/.config/vexmont6/registry.db)
)";

// Bad command lines exit with 2 and the usage; everything else that fails, with 1.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The type stays empty when no -t was given, which lets Run refuse the option outside add and lets
// Add fall back to string.
struct Arguments {
  std::vector<std::string> positional;
  std::optional<std::string> type;
  bool keep = false;
};

// Only the few options are taken as such, so that a value like "-5" stays a
// value; "--" ends the options.
Arguments ParseArguments(const std::vector<std::string>& args) {
  Arguments parsed;
  bool options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Only the first "--" is dropped. In "add KEY NAME -- --keep" the last word is therefore
    // stored as the value, and a second "--" would be a plain argument too.
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "-t" || arg == "--type")) {
      // Moving i on consumes the type, so it is not taken as a positional argument in the next
      // round. When -t is the last word there is nothing to read, and the command line is refused.
      if (++i == args.size()) throw UsageError(arg + " needs a type");
      parsed.type = args[i];
    } else if (options && arg == "--keep") {
      parsed.keep = true;
    } else {
      parsed.positional.push_back(arg);
    }
  }
  return parsed;
}

// Both limits are inclusive. The commands rely on this check before they index into positional.
void ExpectCount(const Arguments& args, std::size_t least, std::size_t most, const std::string& command) {
  const std::size_t n = args.positional.size();
  if (n < least || n > most) throw UsageError("wrong number of arguments for " + command);
}

reg::Value ParseValue(const std::string& type, const std::string& text) {
  if (type == "string") return reg::Value::Str(text);
  if (type == "dword") {
    // strtoll sets errno on overflow but never clears it, so an old error would make a good number
    // look bad.
    errno = 0;
    char* end = nullptr;
    // Decimal unless written 0x...; a leading zero does not make it octal.
    const bool hex = text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0;
    const long long number = std::strtoll(text.c_str(), &end, hex ? 16 : 10);
    // The end pointer catches trailing text such as "12x", and a bare "0x", of which only the 0 is
    // read. The range runs from INT32_MIN to UINT32_MAX so that a value may be written signed or
    // unsigned.
    if (text.empty() || *end != '\0' || errno != 0 || number < INT32_MIN || number > UINT32_MAX) {
      throw UsageError("not a 32-bit integer: " + text);
    }
    // Going through uint32_t keeps the 32 bits: 4294967295 and -1 are both stored as -1.
    return reg::Value::Int(static_cast<std::int32_t>(static_cast<std::uint32_t>(number)));
  }
  if (type == "binary") {
    auto bytes = reg::ParseHexBytes(text);
    if (!bytes) throw UsageError("not hex bytes: " + text);
    return reg::Value::Bin(std::move(*bytes));
  }
  throw UsageError("unknown type " + type + " (string, dword or binary)");
}

// Formats one value as name, type and data, separated by four spaces. The caller adds the line
// end.
std::string ShowValue(const reg::NamedValue& named) {
  std::ostringstream out;
  out << "    " << (named.name.empty() ? "(Default)" : named.name) << "    ";
  const reg::Value& value = named.value;
  switch (value.type) {
    case reg::ValueType::String: out << "REG_SZ    " << value.text; break;
    case reg::ValueType::DWord: {
      char text[32];
      // Shows the same bits both ways, so -1 appears as "0xffffffff (-1)". The longest result has
      // 24 characters and fits the buffer.
      std::snprintf(text, sizeof text, "0x%x (%d)", static_cast<std::uint32_t>(value.dword), value.dword);
      out << "REG_DWORD    " << text;
      break;
    }
    case reg::ValueType::Binary: {
      out << "REG_BINARY    ";
      // Room for two digits and the terminating zero that snprintf writes.
      char hex[3];
      for (const std::uint8_t byte : value.bytes) {
        std::snprintf(hex, sizeof hex, "%02X", byte);
        out << hex;
      }
      break;
    }
  }
  return out.str();
}

// Returns the key with the spelling kept in the store, whatever case the user typed. A missing key
// becomes an error here, so query does not print an empty listing for it.
std::string SpelledOrFail(reg::Store& store, const std::string& key) {
  auto spelled = store.SpelledPath(key);
  if (!spelled) throw std::runtime_error("no key " + reg::NormaliseKey(key));
  return *spelled;
}

// Folds only the letters A to Z; other bytes, accented letters included, must match exactly. The
// sizes are compared first because std::equal reads as many characters from b as a has.
bool SameName(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The root key has an empty path, which would print as a blank line.
std::string Shown(const std::string& key) { return key.empty() ? "\\" : key; }

int Query(reg::Store& store, const Arguments& args) {
  ExpectCount(args, 1, 2, "query");
  const std::string key = SpelledOrFail(store, args.positional[0]);
  std::cout << Shown(key) << "\n";
  if (args.positional.size() == 2) {
    // Listed rather than read, to show the name as it was first written.
    const std::string& name = args.positional[1];
    for (const reg::NamedValue& named : store.Values(key)) {
      if (SameName(named.name, name)) {
        std::cout << ShowValue(named) << "\n";
        return 0;
      }
    }
    // Reached only when no listed name matched. The error makes the exit code 1, so a calling
    // program can tell a missing value from an empty one.
    throw std::runtime_error("no value \"" + name + "\" in key " + Shown(key));
  }
  for (const reg::NamedValue& named : store.Values(key)) std::cout << ShowValue(named) << "\n";
  const auto subKeys = store.SubKeys(key);
  if (!subKeys.empty()) std::cout << "\n";
  // Sub-keys are printed with their full path, ready to be passed to another query. Under the root
  // the name stands alone, without a leading backslash.
  for (const std::string& sub : subKeys) std::cout << (key.empty() ? sub : key + "\\" + sub) << "\n";
  return 0;
}

int Add(reg::Store& store, const Arguments& args) {
  ExpectCount(args, 3, 3, "add");
  // ParseValue runs before Write is entered, so a malformed value ends in a usage error and
  // nothing is written.
  store.Write(args.positional[0], args.positional[1], ParseValue(args.type.value_or("string"), args.positional[2]));
  return 0;
}

int Delete(reg::Store& store, const Arguments& args) {
  ExpectCount(args, 1, 2, "delete");
  const std::string key = SpelledOrFail(store, args.positional[0]);
  // Without a NAME the whole key goes, with its sub-keys. An empty NAME still counts as an
  // argument and deletes only the default value.
  if (args.positional.size() == 1) {
    store.DeleteKey(key);
    return 0;
  }
  const std::string& name = args.positional[1];
  // Checked first so that deleting a value that does not exist is reported as an error.
  if (!store.ValueExists(key, name)) throw std::runtime_error("no value \"" + name + "\" in key " + Shown(key));
  store.DeleteValue(key, name);
  return 0;
}

int Export(reg::Store& store, const Arguments& args) {
  ExpectCount(args, 2, 2, "export");
  // The text is built before the file is opened, so a failure here leaves an existing file as it
  // was.
  const std::string text = reg::ExportText(store, args.positional[0]);
  const std::string& file = args.positional[1];
  if (file == "-") {
    std::cout << text << std::flush;
    // The flush above forces the data out, so a write that failed shows in the stream state and
    // gives exit code 1.
    return std::cout ? 0 : 1;
  }
  std::ofstream out(file, std::ios::binary);
  out << text;
  // Closing writes out what is still buffered. The test has to come after it, or a full disk could
  // go unnoticed.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file + ": " + std::strerror(errno));
  return 0;
}

// A settings export is a few kilobytes; this much is no settings file (and
// stops /dev/zero or an endless pipe from filling memory).
constexpr std::size_t kMaxImportBytes = std::size_t{64} << 20;

std::string ReadBounded(std::istream& in, const std::string& file) {
  std::string text;
  char chunk[65536];
  // The last block is usually shorter than the buffer: read then reports failure although gcount
  // is above zero, and those bytes still have to be kept.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
    // The limit is tested after each block, so the text exceeds 64 MB by at most one block of 64
    // KB before the import is given up.
    if (text.size() > kMaxImportBytes) {
      throw std::runtime_error(file + ": more than " + std::to_string(kMaxImportBytes >> 20) +
                               " MB, which is not a settings file; nothing was imported");
    }
  }
  // The loop also ends at a normal end of file; only bad() marks a real read error.
  if (in.bad()) throw std::runtime_error("cannot read " + file + ": " + std::strerror(errno));
  return text;
}

int Import(reg::Store& store, const Arguments& args) {
  ExpectCount(args, 1, 1, "import");
  const std::string& file = args.positional[0];
  std::string text;
  if (file == "-") {
    text = ReadBounded(std::cin, "standard input");
  } else {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file + ": " + std::strerror(errno));
    text = ReadBounded(in, file);
  }
  // The whole file is checked before anything is written.
  std::vector<reg::KeyBlock> blocks;
  try {
    blocks = reg::ParseRegText(text);
  } catch (const reg::RegistryError& e) {
    // Puts the file name in front of the parser's message, which is caught here because the parser
    // receives only the text.
    throw std::runtime_error(file + ": " + e.what());
  }
  // The last argument says whether existing values are overwritten, hence the negation of --keep.
  reg::ImportBlocks(store, blocks, !args.keep);
  return 0;
}

int Run(std::vector<std::string> args) {
  std::string storePath;
  // Stops at the first word without a leading dash, which is the command. Options after it are
  // left to ParseArguments, so --store has to come before the command.
  while (!args.empty() && args.front().rfind("-", 0) == 0) {
    const std::string option = args.front();
    args.erase(args.begin());
    if (option == "-h" || option == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (option == "--store") {
      if (args.empty()) throw UsageError("--store needs a path");
      storePath = args.front();
      args.erase(args.begin());
    } else if (option.rfind("--store=", 0) == 0) {
      // Skips the eight characters of "--store=".
      storePath = option.substr(8);
    } else {
      throw UsageError("unknown option " + option);
    }
  }
  if (args.empty()) throw UsageError("no command");
  const std::string command = args.front();
  args.erase(args.begin());
  // Help is looked for before the command is checked, so it is printed with exit code 0 even when
  // the command is unknown or its arguments are incomplete.
  for (const std::string& arg : args) {
    if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    }
  }
  const Arguments parsed = ParseArguments(args);

  using Command = int (*)(reg::Store&, const Arguments&);
  Command run = nullptr;
  if (command == "query") run = Query;
  if (command == "add") run = Add;
  if (command == "delete") run = Delete;
  if (command == "export") run = Export;
  if (command == "import") run = Import;
  if (!run) throw UsageError("unknown command " + command);
  if (parsed.type && command != "add") throw UsageError("-t applies to add only");
  if (parsed.keep && command != "import") throw UsageError("--keep applies to import only");
  // An empty path, as left by "--store=", also selects the default store.
  if (storePath.empty()) storePath = reg::Store::DefaultPath();
  reg::Store store(storePath);
  return run(store, parsed);
}

}  // namespace

// UsageError is itself a std::exception, so its handler must come first; in the other order a bad
// command line would exit with 1 and without the usage.
int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& e) {
    std::cerr << "vexmont-reg: " << e.what() << "\n" << kUsage;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "vexmont-reg: " << e.what() << "\n";
    return 1;
  }
}
