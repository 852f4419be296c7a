/*
 * Routes debug-output, question and main-window requests through process-wide atomics, so that
 * tests can put their own answers in place of the system's. Without an override the calls go on to
 * the backend.
 */
#include "qel/platform/system.h"

#include <atomic>

#include "backend.h"

namespace qel::platform {

namespace {
std::atomic<QuestionHandler> g_questionHandler{nullptr};
std::atomic<uintptr_t> g_mainWindow{0};
// Negative means no override, 0 answers no and anything above answers yes.
std::atomic<int> g_listenedForTesting{-1};
}  // namespace

bool DebugOutputListened() {
  const int listened = g_listenedForTesting.load(std::memory_order_relaxed);
  return listened >= 0 ? listened != 0 : SystemDebugOutputListened();
}

void SetDebugOutputListenedForTesting(int listened) { g_listenedForTesting.store(listened); }

QuestionAnswer AskTaskModal(const char* caption, const char* text) {
  // Loaded once, so a handler reset meanwhile cannot turn null between the test and the call.
  const QuestionHandler handler = g_questionHandler.load();
  const char* c = caption ? caption : "";
  const char* t = text ? text : "";
  return handler ? handler(c, t) : AskSystemTaskModal(c, t);
}

void SetQuestionHandlerForTesting(QuestionHandler handler) { g_questionHandler.store(handler); }

// Set and restored around every driver command: a plain store, not a fence.
uintptr_t ApplicationMainWindow() { return g_mainWindow.load(std::memory_order_acquire); }
void SetApplicationMainWindow(uintptr_t window) { g_mainWindow.store(window, std::memory_order_release); }

}  // namespace qel::platform
