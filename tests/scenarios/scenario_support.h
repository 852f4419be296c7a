#pragma once
// What every scenario test file shares: the module's exports, linked in, and
// small checks on the host's printed output.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "qel/host_records.h"

extern "C" {
bool QEL_CALL QELInit(InitRequest* request, void* data, uint32_t dataSize);
bool QEL_CALL QELPerform(PerformRequest* request, void* data, uint32_t dataSize);
bool QEL_CALL QELDirectY(DirectRequest* request, void* data, uint32_t dataSize);
bool QEL_CALL QELGetErrorInfo(const __QEL_ERROR_INFO* error, ErrorInfoRequest* info, uint32_t infoSize);
}

namespace qel::host::scenario {

// Position of each text in `out`, in order; fails the test if one is missing
// or out of order.
inline void ExpectInOrder(const std::string& out, const std::vector<std::string>& texts) {
  size_t at = 0;
  for (const std::string& text : texts) {
    const size_t found = out.find(text, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: \"" << text << "\" in\n" << out;
    at = found + text.size();
  }
}

inline int Count(const std::string& out, const std::string& text) {
  int n = 0;
  for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + text.size())) ++n;
  return n;
}

// Tells runs of the test binary apart that share a temporary directory.
inline unsigned Unique() {
  static const unsigned value = std::random_device{}();
  return value;
}

}  // namespace qel::host::scenario
