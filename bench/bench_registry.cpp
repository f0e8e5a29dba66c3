// Export of the settings store's key tree: a chain of keys nested N deep,
// each with one value. The walk looks each key up once, so the time per key
// stays flat as the depth grows (the text itself grows with the square of
// the depth, since every block names its full path).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/registry/registry.h"

namespace reg = vx::platform::registry;

namespace {

std::string Folder() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vxbenchreg-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) std::abort();
  return tmpl;
}

void BM_ExportDeepChain(benchmark::State& state) {
  const std::string folder = Folder();
  {
    reg::Store store(folder + "/registry.db");
    std::string text = "Vexmont Registry Editor Version 1\n\n";
    std::string key = "Root";
    for (int i = 0; i < state.range(0); ++i) {
      text += "[" + key + "]\n\"v\"=\"" + std::to_string(i) + "\"\n\n";
      key += "\\k";
    }
    reg::ImportBlocks(store, reg::ParseRegText(text), true);
    for (auto _ : state) benchmark::DoNotOptimize(reg::ExportText(store, "Root"));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ExportDeepChain)->Arg(64)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

void BM_ExportWideTree(benchmark::State& state) {
  const std::string folder = Folder();
  {
    reg::Store store(folder + "/registry.db");
    std::string text;
    for (int i = 0; i < state.range(0); ++i) text += "[Root\\k" + std::to_string(i) + "]\n\"v\"=dword:1\n";
    reg::ImportBlocks(store, reg::ParseRegText(text), true);
    for (auto _ : state) benchmark::DoNotOptimize(reg::ExportText(store, "Root"));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ExportWideTree)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
