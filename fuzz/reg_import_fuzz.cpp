// The settings store's text form: any text either parses or fails with a
// line number; what parses imports, every imported value reads back as the
// last one the text gave it (keys and names compared without ASCII case),
// and the store's export of it parses again.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "fuzz_support.h"
#include "platform/registry/registry.h"

using namespace vx;
using namespace vx::platform::registry;

namespace {

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

void Clear(Store& store) {
  for (const std::string& key : store.SubKeys("")) store.DeleteKey(key);
  for (const NamedValue& v : store.Values("")) store.DeleteValue("", v.name);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUpProcess(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<KeyBlock> blocks;
  try {
    blocks = ParseRegText(text);
  } catch (const RegistryError& e) {
    fuzz::Check(std::string(e.what()).rfind("line ", 0) == 0, "a parse error starts with its line number");
    return 0;
  }
  Store& store = Store::Current();
  Clear(store);
  std::map<std::pair<std::string, std::string>, Value> expected;
  for (const KeyBlock& block : blocks) {
    for (const NamedValue& v : block.values) expected[{Lower(block.key), Lower(v.name)}] = v.value;
  }
  ImportBlocks(store, blocks, true);
  for (const auto& [where, value] : expected) {
    const auto got = store.Read(where.first, where.second);
    fuzz::Check(got.has_value() && *got == value, "an imported value reads back as the text's last");
  }
  const std::vector<KeyBlock> again = ParseRegText(ExportText(store, ""));
  std::size_t count = 0;
  for (const KeyBlock& block : again) count += block.values.size();
  fuzz::Check(count == expected.size(), "the export holds every value once");
  Clear(store);
  return 0;
}
