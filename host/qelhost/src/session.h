#pragma once
// One component for the length of a command or a day, and the day's steps
// that several commands share (the shift, reports, the printer read-backs).
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "host.h"

namespace qel::host {

inline constexpr uint8_t kPhase2 = 0x02;

// One component for the length of a command: created and activated at the
// start, deactivated and destroyed at the end, every step reported.
class ComponentSession {
 public:
  explicit ComponentSession(Host& host);
  ~ComponentSession() { Close(); }
  ComponentSession(const ComponentSession&) = delete;
  ComponentSession& operator=(const ComponentSession&) = delete;

  bool Active() const { return active_; }

  // Runs an operation in phase 2 and reports it under `step`. Result 0
  // (nothing done) is reported but does not count as a failure here; the
  // caller decides.
  StepResult Run(const std::string& step, const char* guidText, void* data, uint32_t size, int32_t userId = 0);

  // Deactivates and destroys; true when every step succeeded.
  bool Close();

 private:
  // The live echo shows each line as it is printed; a quiet host still says
  // how much paper went out.
  void ShowTape();

  Host& host_;
  bool created_ = false;
  bool active_ = false;
  bool ok_ = false;
  bool closed_ = false;
};

// --- steps within a session; each reports itself
// On success the FiscalSessionID is kept.
StepResult OpenShiftIn(Host& host, ComponentSession& session, int32_t userId);
// Passes the kept FiscalSessionID.
StepResult CloseShiftIn(Host& host, ComponentSession& session);
StepResult XReportIn(ComponentSession& session);
StepResult TenderCheckIn(Host& host, ComponentSession& session);

// --- host data and the emulator's read-backs
void PrintCaptions(Host& host);
// Prints the printer's state in one line and gives it as JSON.
nlohmann::ordered_json PrintStatus(Host& host);
void PrintShop(Host& host);
// Stores the demonstration mapping when no configuration is stored.
bool StoreDemoConfiguration(Host& host);
// The printer the component drives: the stored device number, else 1.
int PrinterDevice(Host& host);
// "0.00" form of an amount.
std::string Money(double amount);

}  // namespace qel::host
