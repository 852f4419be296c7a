#pragma once
// What each backend supplies to the common code of the platform layer.
#include "qel/platform/system.h"

namespace qel::platform {

// The system's own question box (AskTaskModal without a test handler).
QuestionAnswer AskSystemTaskModal(const char* caption, const char* text);

}  // namespace qel::platform
