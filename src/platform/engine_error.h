#pragma once
// The one exception type of the engine. Anything thrown inside a command
// reaches the dispatch boundary, which turns it into E_UNEXPECTED with the
// message as error description.
#include <stdexcept>
#include <string>

namespace vx {

class EngineError : public std::runtime_error {
 public:
  explicit EngineError(const std::string& message) : std::runtime_error(message) {}
};

// A command code whose command is not part of this build.
class NotImplementedError : public EngineError {
 public:
  explicit NotImplementedError(const std::string& message) : EngineError(message) {}
};

}  // namespace vx
