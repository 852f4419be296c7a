// What the reference host gives the module's dialogs: the dialog settings
// file and display in its text library, the modal notices, the port list
// (service request 22) and mark-up on the terminal.
#include <cstring>
#include <fstream>
#include <sstream>

#include "qel/host_libraries.h"
#include "qelxlib/host_api.h"
#include "scenario_support.h"
#include "terminal.h"

namespace qel::host::scenario {
namespace {

// Hosts are built over the fixture's data directory through Options(), with the module's entry
// points passed as functions of this program. The tests then call the dialog functions directly to
// see what a host gave them.
class HostServices : public HostDataTest {
 protected:
  void TearDown() override {
    // The display values belong to the process, not to a Host, so they are reset here or the next
    // test would start with them.
    QelXSetDisplay(0, 0, false);
    HostDataTest::TearDown();
  }
  HostOptions Options() const {
    HostOptions options;
    options.dataDir = data_.string();
    options.interactive = false;
    options.linkedModule = ModuleEntries{&QELInit, &QELPerform, &QELDirectY, &QELGetErrorInfo};
    return options;
  }
  std::string SettingsFile() const {
    char path[1025];
    EXPECT_TRUE(GetGUIInfFile(path, sizeof path));
    return path;
  }
};

TEST_F(HostServices, StartGivesTheDialogsTheirSettingsFileAndDisplay) {
  HostOptions options = Options();
  options.shellWidth = 800;
  options.bitsPerPixel = 16;
  options.touchScreen = true;
  std::ostringstream out;
  std::istringstream in;
  {
    Host host(options, out, in);
    std::string error;
    ASSERT_TRUE(host.Start(&error, false)) << error;
    EXPECT_EQ(GetShellWidth(), 800);
    EXPECT_EQ(GetBitsPerPixel(), 16);
    EXPECT_TRUE(GetTouchScreenMode());
    EXPECT_EQ(SettingsFile(), host.InfDirectory() + kDialogSettingsFileName);
    EXPECT_TRUE(IniSectionExistsEx(SettingsFile().c_str(), "QELGUI-800")) << "the shipped file is in the data";
    OnShowModal(nullptr);
    OnHideModal(nullptr);
    host.Stop();
    // Must print nothing: the count of one below fails if a stopped host still hears the notice.
    OnShowModal(nullptr);  // no host listens any more
  }
  ExpectInOrder(out.str(), {"  ui   | modal dialog shown", "  ui   | modal dialog hidden"});
  EXPECT_EQ(Count(out.str(), "modal dialog shown"), 1) << out.str();

  // A look edited in the data directory stays at the next start.
  std::ofstream(SettingsFile(), std::ios::binary) << "[QELGUI]\nSplitterSize=9\n";
  // Leaves values from no host behind, so the checks below show that the second Start replaces
  // them.
  QelXSetDisplay(640, 8, true);
  {
    Host host(Options(), out, in);
    std::string error;
    ASSERT_TRUE(host.Start(&error, false)) << error;
    // The default is 0, so a 9 can only come from the edited file. The missing QELGUI-800 section
    // shows that the shipped file was not copied over it.
    EXPECT_EQ(LoadIntAttrEx(SettingsFile().c_str(), "QELGUI", "SplitterSize", 0), 9);
    EXPECT_FALSE(IniSectionExistsEx(SettingsFile().c_str(), "QELGUI-800"));
    EXPECT_NE(GetShellWidth(), 640) << "a host without display options asks the system";
    EXPECT_FALSE(GetTouchScreenMode());
  }
}

TEST_F(HostServices, PortListHasFreeComPorts) {
  std::ostringstream out;
  std::istringstream in;
  Host host(Options(), out, in);
  const HostContext context = host.MakeContext();
  InitRequest request{};
  request.Size = sizeof request;
  request.Mode = kServicePorts;
  QEL_PORT_LIST ports;
  // A non-zero fill exposes any entry the service leaves unwritten: its owner would not be -1 and
  // its name not empty.
  std::memset(&ports, 0x5A, sizeof ports);
  ASSERT_TRUE(context.HostService(&request, &ports, sizeof ports));
  EXPECT_EQ(request.Error.Result, 1);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(ports.Ports[i].OwnerObjectID, -1) << i;
    const std::string name(ports.Ports[i].Name, strnlen(ports.Ports[i].Name, sizeof ports.Ports[i].Name));
    // Indexes 0 to 3 must be COM1 to COM4, and 4 to 15 must have empty names.
    EXPECT_EQ(name, i < 4 ? "COM" + std::to_string(i + 1) : std::string()) << i;
  }
  request = InitRequest{};
  request.Size = sizeof request;
  request.Mode = kServicePorts;
  // One byte too small. The call itself still returns true; the refusal is in request.Error, which
  // was cleared above so that the earlier Result of 1 cannot linger.
  ASSERT_TRUE(context.HostService(&request, &ports, sizeof ports - 1));
  EXPECT_EQ(request.Error.Result, -2);
  EXPECT_EQ(request.Error.ErrorCode, 4u) << "an answer that does not fit is refused";
}

TEST(TerminalMarkup, RendersTheModulesMarkup) {
  const struct {
    const char* cp1251;
    bool ansi;
    const char* utf8;
  } cases[] = {
      {"/L/BError: /bFailed./n/n/G/SDate//Time", true, "\x1b[1mError: \x1b[22mFailed.\n\nDate/Time"},
      {"/L/BError: /bFailed./n/n/G/SDate//Time", false, "Error: Failed.\n\nDate/Time"},
      {"/BOpen/Nnext", true, "\x1b[1mOpen\x1b[22m\nnext"},
      {"/B\xCE\xF8\xE8\xE1\xEA\xE0", true, "\x1b[1m\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0\x1b[22m"},
  };
  // In the table /L, /G and /S leave no trace, // gives one slash, and bold still open at a /N or
  // at the end of the text is closed there. Without ansi the bold codes vanish but the line breaks
  // stay.
  for (const auto& c : cases) EXPECT_EQ(RenderMarkup(c.cp1251, c.ansi), c.utf8) << c.cp1251;
}

}  // namespace
}  // namespace qel::host::scenario
