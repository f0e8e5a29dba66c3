/*
 * Supplies the runtime parts shared by the automation server: identifiers and their text form,
 * error information and module lifetime. Error information is kept per thread, written on failure
 * and consumed by the first read. Object and lock counts are process-wide atomics, and both must
 * be zero before the module may unload.
 */
#include "platform/automation/com.h"

#include <atomic>
#include <cstdio>

#include "platform/exchange_blocks.h"

namespace vx::platform::automation {

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

std::string GuidToString(const GUID& g) {
  // The text takes 38 characters and a NUL, so 40 bytes suffice.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

bool GuidFromString(const std::string& text, GUID& out) {
  unsigned d1 = 0, d2 = 0, d3 = 0, b[8] = {};
  char close = 0;
  // sscanf would ignore anything after the closing brace, so the exact length is checked first.
  if (text.size() != 38) return false;
  const int n = std::sscanf(text.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x%c", &d1, &d2, &d3, &b[0], &b[1],
                            &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &close);
  // Eleven hexadecimal fields and the brace make twelve conversions; out is written only after
  // this test, so a failed parse leaves it untouched.
  if (n != 12 || close != '}') return false;
  out.Data1 = d1;
  out.Data2 = static_cast<std::uint16_t>(d2);
  out.Data3 = static_cast<std::uint16_t>(d3);
  for (int i = 0; i < 8; ++i) out.Data4[i] = static_cast<std::uint8_t>(b[i]);
  return true;
}

namespace {

struct ErrorInfo {
  bool set = false;
  std::string source;
  std::string description;
};
thread_local ErrorInfo tErrorInfo;

std::atomic<long> gObjects{0};
std::atomic<long> gLocks{0};

}  // namespace

void SetErrorInfo(const std::string& source, const std::string& description) {
  tErrorInfo = ErrorInfo{true, source, description};
}

bool GetErrorInfo(std::string& source, std::string& description) {
  // With nothing recorded, the caller's strings keep their contents.
  if (!tErrorInfo.set) return false;
  source = tErrorInfo.source;
  description = tErrorInfo.description;
  tErrorInfo = ErrorInfo{};
  return true;
}

void ModuleAddObject() { ++gObjects; }
// With its last object gone the engine gives back the output storage it
// kept for the next run.
void ModuleReleaseObject() {
  // The decrement and the test use one atomic result, so only the thread that brings the count to
  // zero frees the blocks. Locks play no part here.
  if (--gObjects == 0) ReleaseKeptExchangeBlocks();
}
void ModuleLock(bool lock) {
  if (lock) {
    ++gLocks;
  } else {
    --gLocks;
  }
}
bool ModuleCanUnload() { return gObjects.load() == 0 && gLocks.load() == 0; }

}  // namespace vx::platform::automation
