/*
 * Keeps a tree of case-blind keys with typed values in one SQLite file, and turns subtrees into a
 * line-based text form and back. A Store call on the tables opens a Transaction, resolves the key
 * path level by level with FindKey or EnsureKey, and runs prepared Statements; a write lasts only
 * if Commit is reached, since the destructor otherwise rolls back. Opening checks the schema
 * before it changes anything in the file, and falls back to reading alone when the file or folder
 * is not writable. Export walks the tree inside one read snapshot, while import first parses the
 * whole text into blocks and then writes each block in its own transaction. Failures are raised as
 * RegistryError.
 */
#include "platform/registry/registry.h"

#include <sqlite3.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/text.h"

namespace vx::platform::registry {
namespace {

// Raised whenever the tables change shape; a file with a larger number was
// written by a newer program and is left alone.
constexpr int kSchemaVersion = 1;
// Must equal the id that kSchema inserts for the root. Path lookups start from it, so an empty
// path resolves to the root itself.
constexpr std::int64_t kRootId = 1;
// Long enough for another process's write transaction (a dialog saving its
// section) to finish, so that concurrent writers queue instead of failing.
constexpr int kBusyTimeoutMs = 5000;
constexpr std::string_view kTextHeader = "Vexmont Registry Editor Version 1";
// As deep as the platform's own registry lets keys nest; an imported file
// asking for more is refused rather than building a tree no walk finishes.
constexpr std::size_t kMaxKeyDepth = 512;

// The key tree's root is row 1, so that every other key has a parent and
// UNIQUE(parent, lname) holds for top-level keys too. Values keep their
// first-written order in their row id: an overwrite updates the row in place.
constexpr const char* kSchema = R"(
  CREATE TABLE keys(
    id INTEGER PRIMARY KEY,
    parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    lname TEXT NOT NULL,
    UNIQUE(parent, lname));
  INSERT INTO keys(id, parent, name, lname) VALUES(1, NULL, '', '');
  CREATE TABLE vals(
    id INTEGER PRIMARY KEY,
    key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    lname TEXT NOT NULL,
    type INTEGER NOT NULL,
    data,
    UNIQUE(key, lname));
  PRAGMA user_version = 1;
)";
// The number inside the SQL literal cannot refer to the constant, so raising one without the other
// has to stop the build.
static_assert(kSchemaVersion == 1, "kSchema sets user_version to the schema version");

// Folds ASCII letters only and leaves the bytes of other UTF-8 characters alone, so "ABC" and
// "abc" are one key but "É" and "é" are two. The result is stored in the lname columns: a
// different folding would no longer find rows that are already written.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::vector<std::string_view> SplitKey(std::string_view key) {
  std::vector<std::string_view> parts;
  while (!key.empty()) {
    const std::size_t cut = key.find('\\');
    const std::string_view part = key.substr(0, cut);
    if (!part.empty()) parts.push_back(part);
    if (cut == std::string_view::npos) break;
    key.remove_prefix(cut + 1);
  }
  return parts;
}

const char* TypeName(ValueType type) {
  switch (type) {
    case ValueType::String: return "a string";
    case ValueType::DWord: return "a 32-bit integer";
    case ValueType::Binary: return "binary";
  }
  return "unknown";
}

// The open database with the operations the public calls are made of.
struct Database {
  std::string path;
  sqlite3* db = nullptr;
  // The file or its folder cannot be written by this user: reads work,
  // every write is refused with a message saying so.
  bool readOnly = false;

  Database() = default;
  // Closing a null handle does nothing, which covers a failed open that has already closed db and
  // set it to null.
  ~Database() { sqlite3_close_v2(db); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  [[noreturn]] void Fail(const std::string& what) const {
    throw RegistryError("settings store " + path + ": " + what);
  }
  // Reports the latest error of the connection, so it has to run before another SQLite call on db
  // replaces that error.
  [[noreturn]] void FailSqlite() const {
    // Extended result codes are switched on after opening, and the low byte is the primary code:
    // 267 (SQLITE_CORRUPT_VTAB) masked with 0xff is 11, SQLITE_CORRUPT.
    const int code = sqlite3_errcode(db) & 0xff;
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) {
      Fail(std::string(sqlite3_errmsg(db)) + " (the file is damaged or is not a settings store; it was left as it is)");
    }
    Fail(sqlite3_errmsg(db));
  }
  void Exec(const char* sql) const {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) FailSqlite();
  }

  void Open();
  void OpenReadOnly();
  void CheckSchema(int version, std::int64_t objects) const;
  std::pair<int, std::int64_t> SchemaState() const;
  std::optional<std::int64_t> FindKey(std::string_view key, std::string* spelled = nullptr) const;
  std::int64_t EnsureKey(std::string_view key) const;
  std::optional<Value> Get(std::int64_t keyId, std::string_view name) const;
  bool Put(std::int64_t keyId, std::string_view name, const Value& value, bool overwrite) const;
};

// Owns one prepared statement and turns SQLite error codes into exceptions through the Database,
// which must outlive it. Bind returns the statement so that calls chain. For a second run the
// order is Step, Reset, Bind, because SQLite refuses to bind while a run is still in progress.
class Statement {
 public:
  Statement(const Database& database, const char* sql) : database_(database) {
    if (sqlite3_prepare_v2(database.db, sql, -1, &stmt_, nullptr) != SQLITE_OK) database.FailSqlite();
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::int64_t value) {
    return Check(sqlite3_bind_int64(stmt_, index, value));
  }
  // SQLITE_TRANSIENT makes SQLite copy the text before the call returns, so callers may bind a
  // temporary such as the result of Lower.
  Statement& Bind(int index, std::string_view text) {
    // A null pointer would bind SQL NULL instead of an empty text.
    return Check(sqlite3_bind_text64(stmt_, index, text.empty() ? "" : text.data(), text.size(),
                                     SQLITE_TRANSIENT, SQLITE_UTF8));
  }
  Statement& Bind(int index, const std::vector<std::uint8_t>& bytes) {
    // An empty vector may have a null data pointer, which would bind NULL instead of a blob of
    // length 0.
    if (bytes.empty()) return Check(sqlite3_bind_zeroblob(stmt_, index, 0));
    return Check(sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
  }
  // The type decides which member is stored, so the data column holds text, an integer or a blob.
  // ValueAt relies on the type column written beside it to choose the matching read.
  Statement& Bind(int index, const Value& value) {
    switch (value.type) {
      case ValueType::String: return Bind(index, std::string_view(value.text));
      case ValueType::DWord: return Bind(index, std::int64_t{value.dword});
      case ValueType::Binary: return Bind(index, value.bytes);
    }
    database_.Fail("unknown value type " + std::to_string(static_cast<int>(value.type)));
  }

  // True while a row is available.
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    database_.FailSqlite();
  }

  // Makes the statement ready to run again with new bindings.
  void Reset() {
    // The result is not needed: sqlite3_reset repeats the error of the last step, and Step has
    // already thrown for that.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

  std::int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  std::string Text(int col) const {
    // The text is fetched before its length, because sqlite3_column_bytes counts the bytes of the
    // form last converted to. Using that length keeps embedded zero bytes, and SQL NULL becomes an
    // empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
  }
  std::vector<std::uint8_t> Blob(int col) const {
    // SQLite returns a null pointer for a blob of length 0 too, so an empty binary value comes
    // back as an empty vector.
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, col));
    return data ? std::vector<std::uint8_t>(data, data + sqlite3_column_bytes(stmt_, col))
                : std::vector<std::uint8_t>();
  }
  // Reads a value stored as (type, data) in columns col and col + 1.
  Value ValueAt(int col) const {
    switch (static_cast<ValueType>(Int(col))) {
      case ValueType::String: return Value::Str(Text(col + 1));
      case ValueType::DWord: return Value::Int(static_cast<std::int32_t>(Int(col + 1)));
      case ValueType::Binary: return Value::Bin(Blob(col + 1));
    }
    database_.Fail("a value has the unknown type " + std::to_string(Int(col)));
  }

 private:
  Statement& Check(int rc) {
    if (rc != SQLITE_OK) database_.FailSqlite();
    return *this;
  }

  const Database& database_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Writes take the write lock at BEGIN so that two processes queue on the busy
// timeout; a deferred transaction that later upgrades would fail at once.
// Reads use a transaction too, so that the statements of one call see one
// snapshot.
class Transaction {
 public:
  enum class Mode { Read, Write };
  // If this throws, the destructor does not run, so no rollback is sent for a transaction that
  // never began. The read-only check comes first so that the user gets this message and not an
  // SQLite error.
  Transaction(const Database& database, Mode mode) : database_(database) {
    if (mode == Mode::Write && database.readOnly) {
      database.Fail("the store is read-only (the file or its folder cannot be written by this user); nothing was changed");
    }
    database.Exec(mode == Mode::Write ? "BEGIN IMMEDIATE" : "BEGIN");
  }
  // Read calls never commit, so this is also how their snapshot ends. For writes it undoes
  // everything when an exception or an early return skips Commit.
  ~Transaction() {
    if (!done_) sqlite3_exec(database_.db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit() {
    // The flag is set only after COMMIT has succeeded; if it throws, the destructor still rolls
    // back.
    database_.Exec("COMMIT");
    done_ = true;
  }

 private:
  const Database& database_;
  bool done_ = false;
};

using Mode = Transaction::Mode;

}  // namespace

struct Store::Impl : Database {};

// Returns user_version and the number of schema objects. Both are needed because a new file and a
// foreign database can each have version 0: the new one gives (0, 0), the foreign one (0, n) with
// n above 0.
std::pair<int, std::int64_t> Database::SchemaState() const {
  Statement version(*this, "PRAGMA user_version");
  version.Step();
  Statement objects(*this, "SELECT count(*) FROM sqlite_master");
  objects.Step();
  return {static_cast<int>(version.Int(0)), objects.Int(0)};
}

// Returns normally in two cases: our version with both tables present, or a wholly empty database.
// The caller must treat version 0 separately, since then there are no tables yet: Open creates
// them and OpenReadOnly refuses. In the other cases it throws without having written to the file.
void Database::CheckSchema(int version, std::int64_t objects) const {
  if (version == kSchemaVersion) {
    // Another program's database may carry the same user_version: the
    // tables must be ours too.
    Statement tables(*this,
                     "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('keys', 'vals')");
    tables.Step();
    if (tables.Int(0) == 2) return;
    Fail("the file is an SQLite database but not a settings store; it was left as it is");
  }
  if (version == 0 && objects == 0) return;
  if (version == 0) Fail("the file is an SQLite database but not a settings store; it was left as it is");
  Fail("the file has schema version " + std::to_string(version) + ", which this program does not know (it knows " +
       std::to_string(kSchemaVersion) + "); it may come from a newer version and was left as it is");
}

namespace {

// Builds an SQLite file URI. In a URI a ? starts the query, a # starts the fragment and a % starts
// an escape, so these must be escaped to stay part of the path: /a b#1 with mode=ro becomes
// file:/a b%231?mode=ro.
std::string FileUri(const std::string& path, const char* query) {
  std::string uri = "file:";
  const std::string absolute = std::filesystem::absolute(path).string();
  for (const char ch : absolute) {
    // Taken as unsigned so that bytes from 0x80 up compare as large and print as two digits; é
    // becomes %C3%A9. A percent sign, two digits and the terminator fill hex exactly.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '?' || c == '#' || c == '%' || c < 0x20 || c >= 0x7f) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      uri += hex;
    } else {
      uri += ch;
    }
  }
  return uri + "?" + query;
}

// A missing file counts as empty. The final check of ec matters because file_size reports an error
// as the largest unsigned number, which would pass the test for more than 0.
bool NonEmptyFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) > 0 && !ec;
}

}  // namespace

// Sets the flag that makes write transactions refuse, then opens without creating or changing
// anything. As no tables can be made here, an empty database is an error and not a new store.
void Database::OpenReadOnly() {
  readOnly = true;
  const std::string folder = std::filesystem::path(path).parent_path().string();
  // A bare file name has an empty parent path, which stands for the current folder.
  const bool folderWritable = access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
  // A store in WAL mode is read through its shared-memory file; in a folder
  // that cannot take one, a store closed cleanly (no journal left) is read
  // as immutable. A journal left beside it holds commits that reading
  // without it would silently miss.
  const char* query = "mode=ro";
  // With immutable=1 SQLite takes no locks and does not look for changes, so it is used only when
  // the folder is not writable and there is no -shm file. If either condition fails, mode=ro is
  // kept. A -wal file that holds bytes stops the open, while an empty one does not.
  if (!folderWritable && !std::filesystem::exists(path + "-shm")) {
    if (NonEmptyFile(path + "-wal")) {
      Fail("the store is read-only and its folder holds an unfinished journal (" + path +
           "-wal) that cannot be applied; open it once where it can be written");
    }
    query = "immutable=1";
  }
  const int rc = sqlite3_open_v2(FileUri(path, query).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and the message belongs to it,
    // so the text is copied before the handle is closed. Setting db to null keeps the destructor
    // from closing it twice.
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    db = nullptr;
    Fail(message);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  const auto [version, objects] = SchemaState();
  CheckSchema(version, objects);
  if (version == 0) Fail("the store is empty and read-only: it has no settings to read and cannot take any");
}

void Database::Open() {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code ec;
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  if (ec) Fail("cannot create the folder " + folder.string() + ": " + ec.message());

  // The folder has to be writable as well as the file, because SQLite creates its -wal and -shm
  // files beside the store. A file that does not exist yet goes on to the open below, which
  // creates it.
  if (std::filesystem::exists(path, ec) &&
      (access(path.c_str(), W_OK) != 0 || access(folder.empty() ? "." : folder.c_str(), W_OK) != 0)) {
    OpenReadOnly();
    return;
  }

  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    db = nullptr;
    Fail(message);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);

  // The first read compares the page count recorded in the header with the
  // file's size, so a truncated or foreign file fails here, before the
  // journal-mode change below writes anything to it.
  const auto [version, objects] = SchemaState();
  CheckSchema(version, objects);

  // Switching a new file to WAL needs it to itself, and SQLite does not wait
  // for that through the busy handler: retry while other processes open the
  // same new store.
  for (int waited = 0;; waited += 10) {
    const int walRc = sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    if (walRc == SQLITE_OK) break;
    // The mask also catches the extended forms of SQLITE_BUSY. The wait grows by 10 ms a round, so
    // the loop gives up at 5000 ms, after 500 sleeps; an error other than busy fails at once.
    if ((walRc & 0xff) != SQLITE_BUSY || waited >= kBusyTimeoutMs) FailSqlite();
    sqlite3_sleep(10);
  }
  // In WAL mode FULL syncs the journal at each commit, so a committed setting survives a power
  // loss.
  Exec("PRAGMA synchronous = FULL");
  // This setting belongs to the connection and is not stored in the file. DeleteKey needs it:
  // without it the cascade does not run, and the sub-keys and values of a deleted key would stay
  // behind as orphans.
  Exec("PRAGMA foreign_keys = ON");
  if (version == 0) {
    Transaction tx(*this, Mode::Write);
    // Another process may have created the schema since the check above.
    const auto [lockedVersion, lockedObjects] = SchemaState();
    CheckSchema(lockedVersion, lockedObjects);
    // The script sets user_version within the same transaction, so other processes see the tables
    // and the version number appear together, and a failure halfway leaves the file empty. If
    // another process got here first, the version is already 1 and an empty transaction is
    // committed.
    if (lockedVersion == 0) Exec(kSchema);
    tx.Commit();
  }
}

// Follows the path one level per part and returns nullopt at the first missing one. The optional
// spelled must be empty on entry; it collects the stored names, so software\APP may yield
// Software\App. After nullopt it can hold the part that was found, so use it only on success.
std::optional<std::int64_t> Database::FindKey(std::string_view key, std::string* spelled) const {
  Statement find(*this, "SELECT id, name FROM keys WHERE parent = ?1 AND lname = ?2");
  std::int64_t id = kRootId;
  for (const std::string_view part : SplitKey(key)) {
    find.Bind(1, id).Bind(2, std::string_view(Lower(part)));
    if (!find.Step()) return std::nullopt;
    id = find.Int(0);
    if (spelled) {
      if (!spelled->empty()) *spelled += '\\';
      *spelled += find.Text(1);
    }
    // Must come after the name and id are read, since resetting invalidates the row, and before
    // the next Bind.
    find.Reset();
  }
  return id;
}

// Returns the id of the key and creates the missing levels. New levels take the caller's spelling,
// existing ones keep theirs. Call it inside a write transaction: the lock stops another process
// from inserting the same key between the lookup and the insert, and a failure at a deeper level
// undoes the levels above.
std::int64_t Database::EnsureKey(std::string_view key) const {
  // Checked before the first insert, so a path that is too deep creates nothing.
  if (const std::size_t depth = SplitKey(key).size(); depth > kMaxKeyDepth) {
    Fail("the key " + std::string(key.substr(0, 60)) + "... has " + std::to_string(depth) + " levels; at most " +
         std::to_string(kMaxKeyDepth) + " are allowed");
  }
  Statement find(*this, "SELECT id FROM keys WHERE parent = ?1 AND lname = ?2");
  Statement insert(*this, "INSERT INTO keys(parent, name, lname) VALUES(?1, ?2, ?3)");
  std::int64_t id = kRootId;
  for (const std::string_view part : SplitKey(key)) {
    const std::string lower = Lower(part);
    find.Bind(1, id).Bind(2, std::string_view(lower));
    if (find.Step()) {
      id = find.Int(0);
    } else {
      insert.Bind(1, id).Bind(2, part).Bind(3, std::string_view(lower));
      insert.Step();
      insert.Reset();
      // The id column is an alias of the row id, so this is the id of the key just inserted. It
      // becomes the parent for the next part.
      id = sqlite3_last_insert_rowid(db);
    }
    find.Reset();
  }
  return id;
}

// Returns nullopt only when there is no such value; a stored empty text is still a value. The
// empty name is allowed and is the one written as @ in the text form.
std::optional<Value> Database::Get(std::int64_t keyId, std::string_view name) const {
  Statement get(*this, "SELECT type, data FROM vals WHERE key = ?1 AND lname = ?2");
  get.Bind(1, keyId).Bind(2, std::string_view(Lower(name)));
  if (!get.Step()) return std::nullopt;
  return get.ValueAt(0);
}

// Returns whether a row was inserted or updated. With overwrite false an existing value stays as
// it is, type included, and the result is false.
bool Database::Put(std::int64_t keyId, std::string_view name, const Value& value, bool overwrite) const {
  // The name keeps its first spelling; only type and data change.
  Statement put(*this, overwrite ? "INSERT INTO vals(key, name, lname, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                                   "ON CONFLICT(key, lname) DO UPDATE SET type = excluded.type, data = excluded.data"
                                 : "INSERT INTO vals(key, name, lname, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                                   "ON CONFLICT(key, lname) DO NOTHING");
  put.Bind(1, keyId).Bind(2, name).Bind(3, std::string_view(Lower(name)));
  put.Bind(4, std::int64_t{static_cast<int>(value.type)}).Bind(5, value);
  put.Step();
  // The change count is that of the statement just finished, and is 0 when DO NOTHING met an
  // existing name. WriteMissing counts on this.
  return sqlite3_changes(db) > 0;
}

// --- Store --------------------------------------------------------------------

namespace {

// The mutex guards creating and destroying the shared store, not the calls made on it afterwards.
struct CurrentStore {
  std::mutex mutex;
  std::unique_ptr<Store> store;
};

CurrentStore& TheCurrentStore() {
  static CurrentStore current;
  return current;
}

}  // namespace

// The path is set first because Open reads it and puts it in its error messages.
Store::Store(const std::string& path) : impl_(std::make_unique<Impl>()) {
  impl_->path = path;
  impl_->Open();
}

Store::~Store() = default;

// Opens the store on the first call, with the path the environment gives at that moment; later
// changes to the environment count only after ResetCurrent. If opening throws, nothing is kept and
// the next call tries again.
Store& Store::Current() {
  CurrentStore& current = TheCurrentStore();
  const std::lock_guard lock(current.mutex);
  if (!current.store) current.store = std::make_unique<Store>(DefaultPath());
  return *current.store;
}

// Closes the shared store, so references returned by Current before this must no longer be used.
// The next call to Current opens a new one.
void Store::ResetCurrent() {
  CurrentStore& current = TheCurrentStore();
  const std::lock_guard lock(current.mutex);
  current.store.reset();
}

// A variable set to an empty text counts as not set. VEXMONT_HKCU names the file itself and is
// used as it stands, while the other two name a folder: with XDG_CONFIG_HOME=/x the result is
// /x/vexmont6/registry.db.
std::string Store::DefaultPath() {
  if (const char* path = std::getenv("VEXMONT_HKCU"); path && *path) return path;
  // XDG says a relative XDG_CONFIG_HOME is to be ignored.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
    return std::string(config) + "/vexmont6/registry.db";
  }
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    throw RegistryError("cannot locate the settings store: none of VEXMONT_HKCU, XDG_CONFIG_HOME and HOME is set");
  }
  return std::string(home) + "/.config/vexmont6/registry.db";
}

const std::string& Store::Path() const { return impl_->path; }

bool Store::KeyExists(std::string_view key) {
  Transaction tx(*impl_, Mode::Read);
  return impl_->FindKey(key).has_value();
}

std::optional<std::string> Store::SpelledPath(std::string_view key) {
  Transaction tx(*impl_, Mode::Read);
  std::string spelled;
  if (!impl_->FindKey(key, &spelled)) return std::nullopt;
  return spelled;
}

void Store::CreateKey(std::string_view key) {
  Transaction tx(*impl_, Mode::Write);
  impl_->EnsureKey(key);
  tx.Commit();
}

// A missing key and a key without sub-keys both give an empty list; KeyExists tells them apart.
std::vector<std::string> Store::SubKeys(std::string_view key) {
  Transaction tx(*impl_, Mode::Read);
  std::vector<std::string> names;
  const auto id = impl_->FindKey(key);
  if (!id) return names;
  Statement list(*impl_, "SELECT name FROM keys WHERE parent = ?1 ORDER BY lname");
  list.Bind(1, *id);
  while (list.Step()) names.push_back(list.Text(0));
  return names;
}

std::vector<NamedValue> Store::Values(std::string_view key) {
  Transaction tx(*impl_, Mode::Read);
  std::vector<NamedValue> values;
  const auto id = impl_->FindKey(key);
  if (!id) return values;
  Statement list(*impl_, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id");
  list.Bind(1, *id);
  while (list.Step()) values.push_back({list.Text(0), list.ValueAt(1)});
  return values;
}

bool Store::ValueExists(std::string_view key, std::string_view name) { return Read(key, name).has_value(); }

std::optional<Value> Store::Read(std::string_view key, std::string_view name) {
  Transaction tx(*impl_, Mode::Read);
  const auto id = impl_->FindKey(key);
  if (!id) return std::nullopt;
  return impl_->Get(*id, name);
}

// A missing key or value gives nullopt, but a value of another type throws and is not converted.
std::optional<std::string> Store::ReadString(std::string_view key, std::string_view name) {
  auto value = Read(key, name);
  if (!value) return std::nullopt;
  if (value->type != ValueType::String) {
    impl_->Fail("the value \"" + std::string(name) + "\" of key " + NormaliseKey(key) + " is " +
                TypeName(value->type) + " and cannot be read as text");
  }
  return std::move(value->text);
}

// Creating the key and storing the value share one transaction, so a failed write leaves no new
// empty key behind.
void Store::Write(std::string_view key, std::string_view name, const Value& value) {
  Transaction tx(*impl_, Mode::Write);
  impl_->Put(impl_->EnsureKey(key), name, value, true);
  tx.Commit();
}

void Store::WriteString(std::string_view key, std::string_view name, std::string_view text) {
  Write(key, name, Value::Str(std::string(text)));
}

void Store::WriteInt(std::string_view key, std::string_view name, std::int32_t value) {
  Write(key, name, Value::Int(value));
}

void Store::WriteBinary(std::string_view key, std::string_view name, const std::vector<std::uint8_t>& bytes) {
  Write(key, name, Value::Bin(bytes));
}

// Stores all the values or none. An empty list still creates the key, which is how a key without
// values is imported. If a name occurs twice, in any letter case, the later value wins.
void Store::WriteValues(std::string_view key, const std::vector<NamedValue>& values) {
  Transaction tx(*impl_, Mode::Write);
  const std::int64_t id = impl_->EnsureKey(key);
  for (const NamedValue& value : values) impl_->Put(id, value.name, value.value, true);
  tx.Commit();
}

// Adds the values that are not there yet and returns how many it added: with A and B given and A
// already stored, it returns 1. If a name occurs twice in the list, the first is kept and counted
// once.
int Store::WriteMissing(std::string_view key, const std::vector<NamedValue>& values) {
  Transaction tx(*impl_, Mode::Write);
  const std::int64_t id = impl_->EnsureKey(key);
  int written = 0;
  for (const NamedValue& value : values) written += impl_->Put(id, value.name, value.value, false) ? 1 : 0;
  tx.Commit();
  return written;
}

// Visits the key and then everything below it, each parent before its children, and returns false
// if the key is missing. The read transaction stays open during visit, and SQLite does not nest
// BEGIN, so visit must not make calls on the same store that start a transaction. With children a
// and b, b is pushed before a, so a and its whole subtree come before b.
bool Store::VisitTree(std::string_view key, const KeyVisitor& visit) {
  Transaction tx(*impl_, Mode::Read);
  std::string spelled;
  const auto top = impl_->FindKey(key, &spelled);
  if (!top) return false;
  Statement values(*impl_, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id");
  Statement children(*impl_, "SELECT id, name FROM keys WHERE parent = ?1 ORDER BY lname DESC");
  // An explicit stack: a tree nested thousands deep must not exhaust the
  // call stack.
  std::vector<std::pair<std::int64_t, std::string>> pending{{*top, spelled}};
  while (!pending.empty()) {
    // Moved out of the stack before the pop, because adding the children below may reallocate
    // pending.
    auto [id, path] = std::move(pending.back());
    pending.pop_back();
    std::vector<NamedValue> list;
    values.Bind(1, id);
    while (values.Step()) list.push_back({values.Text(0), values.ValueAt(1)});
    values.Reset();
    visit(path, list);
    // Pushed last first, so that the first in case-blind order comes off next.
    children.Bind(1, id);
    while (children.Step()) pending.emplace_back(children.Int(0), path.empty() ? children.Text(1) : path + "\\" + children.Text(1));
    children.Reset();
  }
  return true;
}

bool Store::ReadOnly() const { return impl_->readOnly; }

// A missing key or value is not an error, and the key is not created. A read-only store refuses
// the call even when there is nothing to delete.
void Store::DeleteValue(std::string_view key, std::string_view name) {
  Transaction tx(*impl_, Mode::Write);
  if (const auto id = impl_->FindKey(key)) {
    Statement erase(*impl_, "DELETE FROM vals WHERE key = ?1 AND lname = ?2");
    erase.Bind(1, *id).Bind(2, std::string_view(Lower(name)));
    erase.Step();
  }
  tx.Commit();
}

void Store::DeleteKey(std::string_view key) {
  // Path lookups start at the root row, so deleting it would leave the store unusable. A path of
  // backslashes alone also means the root and is refused.
  if (SplitKey(key).empty()) impl_->Fail("the root key cannot be deleted");
  Transaction tx(*impl_, Mode::Write);
  if (const auto id = impl_->FindKey(key)) {
    // Sub-keys and values go with it through ON DELETE CASCADE.
    Statement erase(*impl_, "DELETE FROM keys WHERE id = ?1");
    erase.Bind(1, *id);
    erase.Step();
  }
  tx.Commit();
}

std::string NormaliseKey(std::string_view key) {
  std::string out;
  for (const std::string_view part : SplitKey(key)) {
    if (!out.empty()) out += '\\';
    out += part;
  }
  return out;
}

// Accepts pairs of digits either run together or all separated by commas, without spaces. In 0a,ff
// the first pair gives 10, the comma is skipped and the second gives 255. An empty text gives no
// bytes, so an exported empty binary value reads back.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view text) {
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // One comma anywhere makes commas required between all pairs, so 0aff,01 is refused at the
  // second pair.
  const bool commas = text.find(',') != std::string_view::npos;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size();) {
    if (i + 1 >= text.size() || digit(text[i]) < 0 || digit(text[i + 1]) < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(digit(text[i]) * 16 + digit(text[i + 1])));
    i += 2;
    if (commas && i < text.size()) {
      // A comma at the very end is refused, since a pair must follow it.
      if (text[i] != ',' || i + 1 == text.size()) return std::nullopt;
      ++i;
    }
  }
  return bytes;
}

// --- Text form ----------------------------------------------------------------

namespace {

// QuotedText undoes these escapes, so both must change together. A line feed has to be escaped
// because ParseRegText cuts the text at each one.
std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out + '"';
}

std::string FormatValue(const Value& value) {
  switch (value.type) {
    case ValueType::String: return Quote(value.text);
    case ValueType::DWord: {
      char hex[16];
      // Printed as unsigned so that a negative number has its 32-bit pattern: -1 becomes
      // dword:ffffffff. That is 14 characters and the terminator, which fit in hex.
      std::snprintf(hex, sizeof hex, "dword:%08x", static_cast<std::uint32_t>(value.dword));
      return hex;
    }
    case ValueType::Binary: {
      std::string out = "hex:";
      char hex[4];
      // The comma goes before each byte but the first, because ParseHexBytes refuses one at the
      // end: 10 and 255 give hex:0a,ff.
      for (std::size_t i = 0; i < value.bytes.size(); ++i) {
        std::snprintf(hex, sizeof hex, i == 0 ? "%02x" : ",%02x", value.bytes[i]);
        out += hex;
      }
      return out;
    }
  }
  return {};
}

// Appends one block: the key line, a line for each value and a blank line. Values stored on the
// root come under [], which ParseRegText reads back as the empty path.
void ExportKey(const std::string& path, const std::vector<NamedValue>& values, std::string& out) {
  // The root has no name to write; it gets a block only to carry values.
  if (!path.empty() || !values.empty()) {
    out += "[" + path + "]\n";
    for (const NamedValue& value : values) {
      out += (value.name.empty() ? std::string("@") : Quote(value.name)) + "=" + FormatValue(value.value) + "\n";
    }
    out += "\n";
  }
}

// Well-formed UTF-8 only: no overlong forms, no encoded surrogates (which
// no Unicode text contains and which other readers reject), nothing above
// U+10FFFF.
bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int length = 0;
    unsigned char low = 0x80, high = 0xbf;  // allowed range of the second byte
    // The bytes 0xc0 and 0xc1 could only start overlong forms of ASCII, so two-byte sequences
    // begin at 0xc2.
    if (c >= 0xc2 && c <= 0xdf) {
      length = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
      length = 3;
      // The narrower limits do the special cases: E0 A0 80 is U+0800, the first character that
      // needs three bytes, and ED 9F BF is U+D7FF, the last before the surrogates.
      if (c == 0xe0) low = 0xa0;
      if (c == 0xed) high = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      length = 4;
      // F0 90 80 80 is U+10000, the first character that needs four bytes, and F4 8F BF BF is
      // U+10FFFF, the last there is.
      if (c == 0xf0) low = 0x90;
      if (c == 0xf4) high = 0x8f;
    } else {
      return false;
    }
    // Tested before the following bytes are read, so a sequence cut off at the end of the text is
    // refused.
    if (i + static_cast<std::size_t>(length) > text.size()) return false;
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if (second < low || second > high) return false;
    for (int k = 2; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0xc0) != 0x80) return false;
    }
    i += static_cast<std::size_t>(length);
  }
  return true;
}

// Reads one line of the text form; throws with the line number.
class LineParser {
 public:
  // Keeps only a view that shrinks from the front as parts are consumed; the text behind line must
  // outlive the parser.
  LineParser(std::string_view line, int number) : rest_(line), number_(number) {}

  [[noreturn]] void Fail(const std::string& what) const {
    throw RegistryError("line " + std::to_string(number_) + ": " + what);
  }

  // Consumes the prefix only if it matches, so the caller can try one form after another.
  bool Take(std::string_view prefix) {
    if (rest_.substr(0, prefix.size()) != prefix) return false;
    rest_.remove_prefix(prefix.size());
    return true;
  }

  // Reads from the opening quote to the first unescaped one and leaves what follows in rest_: from
  // "a\"b"=1 it returns a"b and leaves =1.
  std::string QuotedText() {
    if (!Take("\"")) Fail("expected a quoted text");
    std::string out;
    while (!rest_.empty()) {
      const char c = rest_.front();
      rest_.remove_prefix(1);
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      // A backslash as the last character has nothing to escape, so it ends in the missing quote
      // error below.
      if (rest_.empty()) break;
      const char escaped = rest_.front();
      rest_.remove_prefix(1);
      switch (escaped) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: Fail(std::string("unknown escape \\") + escaped + " (a backslash is written \\\\)");
      }
    }
    Fail("missing closing quote");
  }

  NamedValue ValueLine() {
    NamedValue named;
    if (!Take("@")) named.name = QuotedText();
    if (!Take("=")) Fail("expected = after the value name");
    // Only looks at the quote without taking it, because QuotedText expects to consume it itself.
    if (rest_.substr(0, 1) == "\"") {
      named.value = Value::Str(QuotedText());
    } else if (Take("dword:")) {
      if (rest_.empty() || rest_.size() > 8 || rest_.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
        Fail("dword: must be followed by 1 to 8 hex digits");
      }
      // The check above allows at most 8 hex digits, so the number fits in 32 bits: ffffffff is
      // read as 4294967295 and becomes -1. The copy gives strtoul the terminator that a view
      // lacks.
      const auto bits = static_cast<std::uint32_t>(std::strtoul(std::string(rest_).c_str(), nullptr, 16));
      named.value = Value::Int(static_cast<std::int32_t>(bits));
      rest_ = {};
    } else if (Take("hex:")) {
      auto bytes = ParseHexBytes(rest_);
      if (!bytes) Fail("hex: must be followed by bytes as hex pairs separated by commas");
      named.value = Value::Bin(std::move(*bytes));
      rest_ = {};
    } else {
      Fail("unknown value form (expected \"text\", dword: or hex:)");
    }
    // The dword and hex forms check all of the rest and then clear it, so this catches text after
    // a closing quote.
    if (!rest_.empty()) Fail("unexpected text after the value: " + std::string(rest_));
    return named;
  }

 private:
  std::string_view rest_;
  int number_;
};

}  // namespace

// Keys are written with their full stored path from the root, not relative to key, so importing
// the text puts them back in the same place.
std::string ExportText(Store& store, std::string_view key) {
  std::string out(kTextHeader);
  out += "\n\n";
  const bool found = store.VisitTree(
      key, [&out](const std::string& path, const std::vector<NamedValue>& values) { ExportKey(path, values, out); });
  if (!found) throw RegistryError("settings store " + store.Path() + ": no key " + NormaliseKey(key));
  return out;
}

// Throws at the first bad line, so the caller gets all the blocks or none and nothing reaches a
// store before the text has parsed. A key that occurs twice gives two blocks in the order of the
// text.
std::vector<KeyBlock> ParseRegText(std::string_view text) {
  if (text.substr(0, 3) == "\xef\xbb\xbf") text.remove_prefix(3);
  std::vector<KeyBlock> blocks;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    // The last line may lack a line feed; then the whole rest is removed, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::string_view line = Trim(raw, IsWhiteSpace);  // no LF is left: lines end at one
    // Blank and comment lines are counted too, so the number in an error is the one an editor
    // shows.
    LineParser parser(line, ++number);
    // Tested before comments are skipped, so a comment must be valid UTF-8 as well.
    if (!IsValidUtf8(line)) parser.Fail("the text is not valid UTF-8");
    if (line.empty() || line.front() == ';' || (number == 1 && line == kTextHeader)) continue;
    if (line.front() == '[') {
      // A lone [ fails here, because its last character is that same bracket. Past this check the
      // line has at least two characters, so the subtraction below cannot wrap.
      if (line.back() != ']') parser.Fail("a key line must end with ]");
      const std::string_view path = line.substr(1, line.size() - 2);
      if (const std::size_t depth = SplitKey(path).size(); depth > kMaxKeyDepth) {
        parser.Fail("the key has " + std::to_string(depth) + " levels; at most " + std::to_string(kMaxKeyDepth) +
                    " are allowed");
      }
      blocks.push_back({NormaliseKey(path), {}});
    } else if (line.front() == '"' || line.front() == '@') {
      if (blocks.empty()) parser.Fail("a value before the first [key] line");
      blocks.back().values.push_back(parser.ValueLine());
    } else {
      parser.Fail("expected [key], \"name\"=value, @=value or a ; comment");
    }
  }
  return blocks;
}

// Merges the blocks into the store and deletes nothing. Each block is its own transaction, so if
// one fails, those before it stay written. For a key that occurs in two blocks, the later value of
// a name wins with overwrite and the earlier one without.
void ImportBlocks(Store& store, const std::vector<KeyBlock>& blocks, bool overwrite) {
  for (const KeyBlock& block : blocks) {
    if (overwrite) {
      store.WriteValues(block.key, block.values);
    } else {
      store.WriteMissing(block.key, block.values);
    }
  }
}

}  // namespace vx::platform::registry
