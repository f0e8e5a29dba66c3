// The language-file reader: any bytes decode to valid UTF-8 (whatever the
// byte-order mark claims), and the text table either loads or fails with an
// error naming the file; every text it loads is valid UTF-8.
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "host/messages_err.h"
#include "platform/engine_error.h"
#include "platform/textfile.h"

using namespace vx;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUpProcess(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz::Check(fuzz::IsValidUtf8(platform::DecodeToUtf8(bytes)), "decoded text is valid UTF-8");
  const std::string path = fuzz::WorkFolder() + "/language.lng";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  host::TDesLabels labels;
  try {
    labels.LoadFile(path);
  } catch (const EngineError& e) {
    fuzz::Check(std::string(e.what()).find(path) != std::string::npos, "a load error names the file");
    return 0;
  }
  for (const host::TUnLabel& label : labels.Items) {
    fuzz::Check(fuzz::IsValidUtf8(label.Texte) && fuzz::IsValidUtf8(label.HintTexte), "texts are valid UTF-8");
    // The first entry of an id is the one found.
    fuzz::Check(labels.Find(label.Id) != nullptr, "every loaded id is found");
  }
  for (std::size_t i = 0; i < bytes.size() && i < 4096; i += 512) host::SplitCommaText(bytes.substr(i, 512));
  return 0;
}
