#pragma once
// The property page without a person: the edits of `qelhost properties
// --set`, the press of OK or Cancel, and the pictures of --screenshot. It
// works on the page's controls by their object names while the module shows
// the page; the page itself stays the module's.
#include <memory>
#include <string>
#include <vector>

namespace qel::host {

struct PageScript {
  std::string screenshotDir;      // a PNG of every visible tab, then Cancel unless `press` says otherwise
  std::vector<std::string> sets;  // CONTROL=VALUE (UTF-8), in order
  std::string press;              // "ok", "cancel" or empty (a person closes it)
  bool Scripted() const { return !screenshotDir.empty() || !press.empty(); }
};

class PageAutomation {
 public:
  // Prepares the toolkit for the page on the calling thread, which must be
  // the one the module shows the page on.
  explicit PageAutomation(const PageScript& script);
  ~PageAutomation();
  PageAutomation(const PageAutomation&) = delete;
  PageAutomation& operator=(const PageAutomation&) = delete;

  // Why the page cannot be shown here (no display for a person, no toolkit
  // on this system); empty when it can.
  std::string Unavailable() const;
  // What went wrong while the script ran (a control it did not find, a
  // value it could not take, a file it could not write).
  std::vector<std::string> Problems() const;
  // The pictures written, in tab order.
  std::vector<std::string> Pictures() const;
  // Whether the script found the page at all.
  bool SawPage() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qel::host
