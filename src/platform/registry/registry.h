#pragma once
// The per-user registry hive, kept in one SQLite database.
//
// Keys are paths of names separated by backslashes, as in
// "Software\Brenlow\vexmont6\triangulation"; leading, trailing and doubled separators are ignored,
// and key paths and value names compare without regard to ASCII case (the
// spelling of the first creation is kept for listing). Values are typed:
// string, 32-bit integer or binary. The empty value name is the key's
// default value.
//
// Every write is one transaction; a damaged, unreadable or locked database
// is reported with an error naming the file, never replaced.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine_error.h"

namespace vx::platform::registry {

enum class ValueType : int { String = 1, Binary = 3, DWord = 4 };

struct Value {
  ValueType type = ValueType::String;
  std::string text;                 // String
  std::int32_t dword = 0;           // DWord
  std::vector<std::uint8_t> bytes;  // Binary

  static Value Str(std::string s) { return Value{ValueType::String, std::move(s), 0, {}}; }
  static Value Int(std::int32_t v) { return Value{ValueType::DWord, {}, v, {}}; }
  static Value Bin(std::vector<std::uint8_t> b) { return Value{ValueType::Binary, {}, 0, std::move(b)}; }
  bool operator==(const Value&) const = default;
};

struct NamedValue {
  std::string name;
  Value value;
};

class RegistryError : public EngineError {
 public:
  using EngineError::EngineError;
};

class Store {
 public:
  // Opens (creating when missing, with its folder) the database at `path`.
  explicit Store(const std::string& path);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // The store of this process: VEXMONT_HKCU, else
  // $XDG_CONFIG_HOME/vexmont6/registry.db, else ~/.config/vexmont6/registry.db.
  static Store& Current();
  static std::string DefaultPath();
  // Forgets the current store so that the next Current() reopens it (tests
  // change VEXMONT_HKCU between cases).
  static void ResetCurrent();

  const std::string& Path() const;

  bool KeyExists(std::string_view key);
  // The key's path with each name as first spelled; nullopt when missing.
  std::optional<std::string> SpelledPath(std::string_view key);
  void CreateKey(std::string_view key);  // with its missing parents
  // Direct children's names (as first spelled), sorted without regard to case.
  std::vector<std::string> SubKeys(std::string_view key);
  // Values of the key in the order they were first written.
  std::vector<NamedValue> Values(std::string_view key);

  bool ValueExists(std::string_view key, std::string_view name);
  std::optional<Value> Read(std::string_view key, std::string_view name);
  // Reads a string value; nullopt when the key or value is missing; a value of
  // another type is an error ("cannot be read as text").
  std::optional<std::string> ReadString(std::string_view key, std::string_view name);

  // Writes create the key (and its parents) when missing.
  void Write(std::string_view key, std::string_view name, const Value& value);
  void WriteString(std::string_view key, std::string_view name, std::string_view text);
  void WriteInt(std::string_view key, std::string_view name, std::int32_t value);
  void WriteBinary(std::string_view key, std::string_view name, const std::vector<std::uint8_t>& bytes);
  // Writes several values of one key in a single transaction.
  void WriteValues(std::string_view key, const std::vector<NamedValue>& values);
  // Writes only the values that do not exist yet, in one transaction; returns
  // how many were written. Used to import installation defaults.
  int WriteMissing(std::string_view key, const std::vector<NamedValue>& values);

  // Visits the key and every key below it, depth first with sub-keys sorted
  // without regard to case, each with its path as first spelled and its
  // values in first-written order, all from one snapshot. Each key is looked
  // up once, so the walk costs the size of the tree whatever its depth.
  // Nothing is visited when the key is missing (returns false).
  using KeyVisitor = std::function<void(const std::string& path, const std::vector<NamedValue>& values)>;
  bool VisitTree(std::string_view key, const KeyVisitor& visit);
  // Whether this store was opened for reading only (its file or folder
  // cannot be written).
  bool ReadOnly() const;

  void DeleteValue(std::string_view key, std::string_view name);
  void DeleteKey(std::string_view key);  // with its sub-keys

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Canonical form of a key path: separators normalised, no leading or
// trailing "\".
std::string NormaliseKey(std::string_view key);

// Bytes as hex pairs, with or without commas ("01,02,ff", "0102ff"); nullopt
// when the text is not that.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view text);

// --- .reg-like text form ------------------------------------------------------
// [Key\Path]
// "name"="text"            string (\" and \\ escaped)
// "name"=dword:0000002a    32-bit integer (hex)
// "name"=hex:01,02,ff      binary
// @="text"                 the default value
// Strings also escape line breaks (\n, \r). Blank lines and lines starting
// with ";" are comments; export starts with a header line that import accepts.
struct KeyBlock {
  std::string key;
  std::vector<NamedValue> values;
};
std::string ExportText(Store& store, std::string_view key);  // the key and its sub-keys
std::vector<KeyBlock> ParseRegText(std::string_view text);  // throws RegistryError with a line number
void ImportBlocks(Store& store, const std::vector<KeyBlock>& blocks, bool overwrite);

}  // namespace vx::platform::registry
