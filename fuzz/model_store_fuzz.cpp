// The stored form of the display models ("|"-separated fields): any text
// either decodes or fails with an error naming the model; what decodes
// encodes to a text that decodes to the same encoding again.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/engine_error.h"
#include "rendering/modeles.h"

using namespace vx;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUpProcess(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool colour = data[0] & 1;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    if (colour) {
      const std::string once = rendering::EncodeModeleCouleur(rendering::DecodeModeleCouleur("m", text));
      const std::string twice = rendering::EncodeModeleCouleur(rendering::DecodeModeleCouleur("m", once));
      fuzz::Check(once == twice, "a colour model's encoding is stable");
    } else {
      const std::string once = rendering::EncodeModeleCN(rendering::DecodeModeleCN("m", text));
      const std::string twice = rendering::EncodeModeleCN(rendering::DecodeModeleCN("m", once));
      fuzz::Check(once == twice, "a contour model's encoding is stable");
    }
  } catch (const EngineError& e) {
    fuzz::Check(std::string(e.what()).find("\"m\"") != std::string::npos, "a decode error names the model");
  }
  return 0;
}
