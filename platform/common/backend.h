#pragma once
// What each backend supplies to the common code of the platform layer.
#include "qel/platform/regional.h"
#include "qel/platform/system.h"

namespace qel::platform {

// The system's own question box (AskTaskModal without a test handler).
QuestionAnswer AskSystemTaskModal(const char* caption, const char* text);

// The regional settings the system gives (WorkstationRegionalSettings without
// a test's own).
RegionalSettings SystemRegionalSettings();

// DebugOutputListened without a test's own answer.
bool SystemDebugOutputListened();

}  // namespace qel::platform
