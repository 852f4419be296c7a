// Whole days at the cash desk through the reference host, in-process: the
// host core with the module linked in (so its pauses run on the test clock)
// and the printer emulator, with faults and power loss injected between
// commands. Printer state and host data are checked after each day.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

#include "commands.h"
#include "config_text.h"
#include "data_and_texts.h"
#include "documents.h"
#include "fprnemu/control.h"
#include "host.h"
#include "qel/host_records.h"
#include "qel/platform/credentials.h"
#include "qel/platform/regional.h"
#include "qel/platform/system.h"
#include "qel/platform/time.h"
#include "scenario_support.h"
#include "session.h"
#include "settings/settings.h"

// The module's driver trace goes to the host program's sink; a day's test
// does not read it.
extern "C" QEL_EXPORT void qel_debug_output_sink(const char*) {}

namespace qel::host {
namespace {

namespace fs = std::filesystem;
using namespace scenario;

// Number the emulator's control calls take. It has to match the 1 that the tests pass to ShiftOpen
// and that OpenFirstShift uses, or the checks would look at another printer than the one the host
// drives.
constexpr int kDevice = 1;

// Adds readers for what a finished run left behind. Each one starts the host again over the same
// data directory, so it sees stored data and not the memory of an earlier run.
class Day : public HostDataTest {
 protected:
  // The stored configuration text and the FiscalSessionID kept at the last opening.
  std::string StoredConfig() {
    // Filled through the reference capture while Run is executing. It stays empty both when
    // nothing is stored and when the host does not start; in the second case RunCommand has
    // already recorded a failure.
    std::string text;
    Run([&](Host& host) {
      text = host.store().LoadConfig(kComponentObjectId).value_or("");
      return 0;
    });
    return text;
  }
  std::optional<int32_t> KeptShiftId() {
    // Without a kept id this stays nullopt, which compares unequal to any number, so
    // EXPECT_EQ(KeptShiftId(), 2) also fails when nothing was kept.
    std::optional<int32_t> id;
    Run([&](Host& host) {
      id = host.store().LoadShiftId(kComponentObjectId);
      return 0;
    });
    return id;
  }
};

// All five commands share one start of the host. Their statuses are added up without an early
// exit, so a failing step shows in r.status and the output still holds what the later steps
// printed.
TEST_F(Day, OpenXReportZReportAndReopenPrintInOrder) {
  const RunResult r = Run([](Host& host) {
    int failures = Shop(host);
    failures += ShiftOpen(host, 1);
    failures += XReport(host);
    failures += ShiftClose(host);
    failures += ShiftOpen(host, 1);
    return failures;
  });
  ASSERT_EQ(r.status, 0) << r.out;
  // Each text is searched from the end of the one before it. The first "FiscalSessionID 1"
  // therefore has to follow the successful opening, and shift 2 has to open after the closing
  // lines.
  ExpectInOrder(r.out, {"tape |         ОТКРЫТИЕ СМЕНЫ 1", "ok   shift open: Result 1", "FiscalSessionID 1",
                        "tape |             X-ОТЧЕТ", "ok   report x: Result 1", "closing FiscalSessionID 1",
                        "tape |             Z-ОТЧЕТ", "tape |          СМЕНА ЗАКРЫТА", "ok   shift close: Result 1",
                        "tape |         ОТКРЫТИЕ СМЕНЫ 2", "FiscalSessionID 2"});
  // The ordered search would also accept a second Z-report further down, so the count is checked
  // on its own.
  EXPECT_EQ(Count(r.out, "Z-ОТЧЕТ"), 1);
  EXPECT_TRUE(FprnEmuIsSessionOpen(kDevice));
  EXPECT_EQ(FprnEmuGetSessionNumber(kDevice), 2);
  // The id the host kept must follow the printer's own shift number, which went from 1 to 2 with
  // the reopening.
  EXPECT_EQ(KeptShiftId(), 2);

  // The host's log holds what the module logged, with the numbers passed back.
  const RunResult shown = Run([](Host& host) { return ShowLog(host); });
  // This log is read in a second start of the host, so the entries must have been stored by the
  // first one.
  ExpectInOrder(shown.out, {"Session opened FiscalSessionID: 1", "Session closing FiscalSessionID: 1",
                            "Session opened FiscalSessionID: 2"});
}

// Nothing is seeded or opened beforehand. The module reports an error code, yet the command ends
// with status 0, and no Z-report may appear on the tape.
TEST_F(Day, ShiftCloseWithoutOpenShiftCountsAsDone) {
  const RunResult r = Run([](Host& host) { return ShiftClose(host); });
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("ErrorCode 0x000B0004  ErrorClass 1"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Z-ОТЧЕТ"), std::string::npos);
}

// What one answer to the "already open" question leads to. With yes, shift 1 gets its Z-report and
// shift 2 is opened; with no, the command ends with status 1 and shift 1 stays open.
struct OldShiftCase {
  bool answer;
  int status;
  int shiftAfter;  // number of the shift open afterwards
  bool zReport;
};

// Built on Day, so each answer gets a data directory of its own from SetUp and starts from a newly
// opened shift 1.
class OldShiftLeftOpen : public Day, public ::testing::WithParamInterface<OldShiftCase> {};

TEST_P(OldShiftLeftOpen, AnswerDecidesWhetherItIsClosed) {
  const OldShiftCase c = GetParam();
  OpenFirstShift();
  // The test clock adds up all sleeping, including any done while the first shift was opened, so
  // only the difference from here belongs to the command under test.
  const uint64_t sleptBefore = clock_.SleptMs();
  const RunResult r = Run([](Host& host) { return ShiftOpen(host, 1); }, c.answer);
  EXPECT_EQ(r.status, c.status) << r.out;
  EXPECT_NE(r.out.find("Session in fiscal printer is already open. Close session?"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Z-ОТЧЕТ") != std::string::npos, c.zReport) << r.out;
  EXPECT_TRUE(FprnEmuIsSessionOpen(kDevice));
  // Whichever way the answer goes a shift is open afterwards, so it is the number that tells a new
  // shift from the old one: 2 after yes, 1 after no.
  EXPECT_EQ(FprnEmuGetSessionNumber(kDevice), c.shiftAfter);
  EXPECT_EQ(KeptShiftId(), c.shiftAfter);
  if (c.answer) {
    EXPECT_GE(clock_.SleptMs() - sleptBefore, 2000u) << "the pause after the Z-report";
  } else {
    // A declined closing is reported as "none" with Result 0, which sets it apart from the "FAIL"
    // lines of a real error, although the command's status is 1.
    EXPECT_NE(r.out.find("none shift open: Result 0"), std::string::npos) << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, OldShiftLeftOpen,
                         ::testing::Values(OldShiftCase{true, 0, 2, true}, OldShiftCase{false, 1, 1, false}),
                         [](const auto& info) { return std::string(info.param.answer ? "Yes" : "No"); });

// The expected end of a shift closing whose report fails one time. The outcome text holds the
// start of the host's result line, including its codes.
struct ZFailureCase {
  bool retry;
  int status;
  bool shiftOpenAfter;
  const char* outcome;
};

class ZReportFailsOnce : public Day, public ::testing::WithParamInterface<ZFailureCase> {};

TEST_P(ZReportFailsOnce, RetryDecidesTheOutcome) {
  const ZFailureCase c = GetParam();
  OpenFirstShift();
  // Armed after the shift is open, so that the single failure is left for the closing. As it is
  // used up by one call, a retry finds the printer working again.
  FprnEmuFailNext("Report", 1, 0x72);  // out of paper, once
  const RunResult r = Run([](Host& host) { return ShiftClose(host); }, c.retry);
  EXPECT_EQ(r.status, c.status) << r.out;
  EXPECT_NE(r.out.find("Fiscal printer is out of paper. Retry?"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(c.outcome), std::string::npos) << r.out;
  EXPECT_EQ(FprnEmuIsSessionOpen(kDevice) != 0, c.shiftOpenAfter);
  // The heading is counted together with its tape prefix. A failed report that is not retried must
  // leave no heading, and a retried one must leave exactly one.
  EXPECT_EQ(Count(r.out, "tape |             Z-ОТЧЕТ"), c.shiftOpenAfter ? 0 : 1) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Retry, ZReportFailsOnce,
    ::testing::Values(ZFailureCase{true, 0, false, "ok   shift close: Result 1  ErrorCode 0x00000000"},
                      ZFailureCase{false, 1, true, "FAIL shift close: Result -2  ErrorCode 0x000B0010  ErrorClass 4"}),
    [](const auto& info) { return std::string(info.param.retry ? "Retried" : "NotRetried"); });

TEST_F(Day, PrinterStateSurvivesPowerLossBetweenCommands) {
  OpenFirstShift();
  // Taken before the power loss, so it serves twice: the reload must not change it, and the
  // reports further down are counted from it.
  const int documents = FprnEmuGetDocNumber(kDevice);
  FprnEmuReload();  // the printer loses power; its memory is what it saved
  EXPECT_TRUE(FprnEmuIsSessionOpen(kDevice));
  EXPECT_EQ(FprnEmuGetDocNumber(kDevice), documents);

  // Here the printer restarts while the host keeps running between two commands, unlike the reload
  // above, which falls between two starts of the host.
  const RunResult r = Run([](Host& host) {
    const int x = XReport(host);
    FprnEmuReload();
    return x + ShiftClose(host);
  });
  ASSERT_EQ(r.status, 0) << r.out;
  ExpectInOrder(r.out, {"X-ОТЧЕТ", "СМЕНА                          1", "closing FiscalSessionID 1", "Z-ОТЧЕТ",
                        "СМЕНА ЗАКРЫТА"});
  EXPECT_FALSE(FprnEmuIsSessionOpen(kDevice));
  // The X-report and the shift closing add one document each; neither of the two reloads may add
  // or lose any.
  EXPECT_EQ(FprnEmuGetDocNumber(kDevice), documents + 2);
}

TEST_F(Day, ConfigSetAndShowRoundTripWithPasswordsMasked) {
  const RunResult set = Run([](Host& host) {
    // The three assignments cover an existing key, an existing key written in another case, and a
    // section the text does not have yet.
    return ConfigSet(host, {"HEADERLINES.LINE1=Магазин у дома", "general.timematchdelta=7", "NEWSECTION.KEY= x "});
  });
  ASSERT_EQ(set.status, 0) << set.out;
  // The stored text is Windows-1251, one byte a letter, while the arguments and the printed output
  // are UTF-8. That is why the header line is searched here as escaped bytes and below as readable
  // text.
  const std::string text = StoredConfig();
  // Edited in place: the key keeps its place and spelling, a new section goes at the end.
  EXPECT_NE(text.find("LINE1=\xCC\xE0\xE3\xE0\xE7\xE8\xED \xF3 \xE4\xEE\xEC\xE0"), std::string::npos);
  EXPECT_NE(text.find("TIMEMATCHDELTA=7"), std::string::npos);
  // Names are matched without regard to case. Had the assignment been added as a new key, its
  // lower-case spelling would be found here.
  EXPECT_EQ(text.find("timematchdelta"), std::string::npos);
  EXPECT_LT(text.find("[GENERAL]"), text.find("[NEWSECTION]"));

  const RunResult shown = Run(ConfigShow);
  ASSERT_EQ(shown.status, 0);
  EXPECT_NE(shown.out.find("LINE1=Магазин у дома"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("PASSWORD=******"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("SAPASSWORD=******"), std::string::npos) << shown.out;
  // A sealed password begins with "prot1:", so searching for that prefix also catches a value that
  // escaped the masking in its protected form.
  EXPECT_EQ(shown.out.find("prot1:"), std::string::npos) << "not even the protected form is shown";

  // The component reads the edited text: the new header line reaches the printer.
  ASSERT_EQ(Run([](Host& host) { return XReport(host); }).status, 0);
  // Zeroed first, so that the string comparison fails cleanly if the call writes nothing. The
  // caption comes back in the same Windows-1251 bytes the configuration holds.
  char caption[64] = {};
  FprnEmuGetCaption(kDevice, 73, caption, sizeof caption);
  EXPECT_STREQ(caption, "\xCC\xE0\xE3\xE0\xE7\xE8\xED \xF3 \xE4\xEE\xEC\xE0");

  // Passwords are refused here, and nothing of the command is applied.
  for (const char* refused : {"GENERAL.PASSWORD=1", "general.SaPassword=30"}) {
    // A valid assignment goes ahead of the refused one on purpose: if assignments were stored one
    // by one, the 9 would already be in the text when the password is refused.
    const RunResult r = Run([&](Host& host) { return ConfigSet(host, {"GENERAL.TIMEMATCHDELTA=9", refused}); });
    EXPECT_EQ(r.status, 1) << refused;
    EXPECT_NE(r.out.find("config password operator|admin"), std::string::npos) << r.out;
  }
  // An assignment without a section is refused in the same way, again after a valid one.
  EXPECT_EQ(Run([](Host& host) { return ConfigSet(host, {"GENERAL.TIMEMATCHDELTA=9", "NOSECTION=1"}); }).status, 1);
  // After three refused commands the value is still the 7 set by the first command, so none of the
  // attempts at 9 got through.
  EXPECT_NE(StoredConfig().find("TIMEMATCHDELTA=7"), std::string::npos);
}

TEST(MaskPasswords, HidesEveryPasswordValueAndNothingElse) {
  // The whole value after the equals sign is replaced, including a leading blank, while the key
  // keeps its indentation and case. Longer key names, commented lines and empty values stay as
  // they are, and so do the line ends.
  EXPECT_EQ(MaskPasswords("[GENERAL]\r\nPASSWORD=prot1:abc\r\n  sapassword = 30\r\nPASSWORDS=x\r\n;PASSWORD=c\r\n"
                          "SAPASSWORD=\r\nCASHIERID=a"),
            "[GENERAL]\r\nPASSWORD=******\r\n  sapassword =******\r\nPASSWORDS=x\r\n;PASSWORD=c\r\nSAPASSWORD=\r\n"
            "CASHIERID=a");
}

// The module's own settings object over the host's key and installation file.
CQELFPCfg ComponentSettings(Host& host) {
  // The protector is created from the host's own directory. Passwords sealed by the host could not
  // be opened here with a different key.
  return CQELFPCfg(LoadInstallationDefaults(host.ProgramDirectory()),
                   platform::CreateCredentialProtector(host.InfDirectory()));
}

// The host edits the text a fresh component would save when it holds none;
// the two must not drift apart.
TEST_F(Day, HostDefaultConfigurationIsWhatAFreshComponentSaves) {
  // The checks inside these lambdas are EXPECT macros because a failing ASSERT returns without a
  // value, which does not compile in a function that returns int.
  Run([](Host& host) {
    ConfigAccess access(host);
    // Starts as true so that the check below proves Load reported that no configuration was
    // stored.
    bool stored = true;
    const std::string text = access.Load(&stored);
    EXPECT_FALSE(stored);
    CQELFPCfg fresh = ComponentSettings(host);
    fresh.ResetToDefaults();
    // Every sealing gives another blob: the passwords are compared opened.
    EXPECT_EQ(MaskPasswords(text), MaskPasswords(fresh.SaveToText(""))) << text;
    // A second settings object reads the host's text back, so its passwords can be compared in the
    // clear with those of the fresh one.
    CQELFPCfg loaded = ComponentSettings(host);
    loaded.LoadFromText(text);
    EXPECT_FALSE(loaded.CredentialsUnreadable());
    // Guards the comparisons that follow: two empty passwords would also be equal.
    EXPECT_FALSE(loaded.Password.empty());
    // Comparing inside EXPECT_TRUE keeps both passwords out of the failure message, where
    // EXPECT_EQ would print them.
    EXPECT_TRUE(loaded.Password == fresh.Password);
    EXPECT_TRUE(loaded.SAPassword == fresh.SAPassword);
    // The host's own way of opening a password must agree with the component's, for the operator
    // (false) and for the administrator (true).
    for (const bool admin : {false, true}) {
      std::string plain;
      EXPECT_TRUE(access.OpenPassword(text, admin, &plain));
      EXPECT_TRUE(plain == (admin ? fresh.SAPassword : fresh.Password)) << "admin " << admin;
    }
    return 0;
  });
}

TEST_F(Day, ConfigPasswordStoresNoClearPassword) {
  const std::string secret = "Qz7-unique-operator";
  // The password arrives as a line on standard input and not as an argument, and the output
  // checked below must not echo it.
  const RunResult r = Run([](Host& host) { return ConfigPassword(host, "operator"); }, std::nullopt, secret + "\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find(secret), std::string::npos);

  const std::string text = StoredConfig();
  EXPECT_EQ(text.find(secret), std::string::npos);
  EXPECT_NE(text.find("PASSWORD=prot1:"), std::string::npos) << text;
  // The raw bytes of the database are searched, so a clear copy outside the configuration text
  // would be noticed as well. The file is read after the run has ended and its host is gone.
  std::ifstream file(data_ / "qel.db", std::ios::binary);
  const std::string database((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A file that could not be opened would give an empty string, in which the search for the secret
  // could not fail.
  ASSERT_FALSE(database.empty());
  EXPECT_EQ(database.find(secret), std::string::npos);

  // The component's settings read it back; the other password is untouched.
  Run([&](Host& host) {
    CQELFPCfg settings = ComponentSettings(host);
    settings.LoadFromText(text);
    EXPECT_EQ(settings.Password, secret);
    // The administrator's password still equals the installation default, so storing one password
    // left the other alone.
    EXPECT_EQ(settings.SAPassword, settings.Defaults().AdminPassword);
    return 0;
  });

  // Nothing typed: nothing changes.
  const RunResult empty = Run([](Host& host) { return ConfigPassword(host, "admin"); }, std::nullopt, "");
  EXPECT_EQ(empty.status, 1);
  // Comparing the whole text is strict enough to notice even a resealing of the same password,
  // because every sealing gives a different blob.
  EXPECT_EQ(StoredConfig(), text);
}

// A configuration stored by an earlier version keeps its passwords in the
// clear; whatever the host stores next holds them sealed.
TEST_F(Day, PasswordsLeftInTheClearAreSealedByTheNextStore) {
  // Both passwords contain "clear-", so one search later shows whether either of them was left
  // unsealed.
  const std::string legacy = "[GENERAL]\r\nPASSWORD=Op-clear-4711\r\nSAPASSWORD=Sa-clear-8642\r\nTIMEOUT=50\r\n";
  using Store = std::function<int(Host&)>;
  const std::pair<const char*, Store> stores[] = {
      {"config set", [](Host& host) { return ConfigSet(host, {"GENERAL.TIMEMATCHDELTA=7"}); }},
      {"config password admin", [](Host& host) { return ConfigPassword(host, "admin"); }},
  };
  // Each round writes the legacy text back first, so the second command does not start from
  // passwords the first one has already sealed.
  for (const auto& [name, store] : stores) {
    SCOPED_TRACE(name);
    // Saved straight through the store and not by a command, which is what lets the clear
    // passwords get into the data at all.
    Run([&](Host& host) { return host.store().SaveConfig(kComponentObjectId, legacy) ? 0 : 1; });
    // Both commands are given the same input line. For "config set" it must have no effect, which
    // the expected administrator password below confirms.
    ASSERT_EQ(Run(store, std::nullopt, "Sa-new-1357\n").status, 0);
    const std::string text = StoredConfig();
    EXPECT_EQ(text.find("clear-"), std::string::npos) << text;
    // The line break in front ties the match to the start of a line; without it the operator's key
    // would also be found inside SAPASSWORD.
    EXPECT_NE(text.find("\r\nPASSWORD=prot1:"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nSAPASSWORD=prot1:"), std::string::npos) << text;
    // The component reads the same passwords as before (or the new one).
    Run([&](Host& host) {
      const ConfigAccess access(host);
      std::string password, admin;
      EXPECT_TRUE(access.OpenPassword(text, false, &password));
      EXPECT_TRUE(access.OpenPassword(text, true, &admin));
      EXPECT_EQ(password, "Op-clear-4711");
      EXPECT_EQ(admin, std::string(name) == "config set" ? "Sa-clear-8642" : "Sa-new-1357");
      return 0;
    });
  }
}

// Sealing edits the two password values in place and nothing else.
TEST_F(Day, SealingClearPasswordsKeepsEveryOtherByte) {
  // Mixes a comment line, lower-case names, blanks around an equals sign and a section without
  // passwords, so that any tidying of the text would show.
  const std::string text =
      "; kept\r\n[general]\r\npassword = 3\r\nVENDOR=x\r\nSAPASSWORD=29\r\n[TAXES]\r\nTAXID0=1\r\n";
  Run([&](Host& host) {
    const auto protector = platform::CreateCredentialProtector(host.InfDirectory());
    const std::string sealed = SealClearPasswords(text, protector.get());
    // Searching backwards from position 0 is a test for a prefix. The key's spelling and the blank
    // before the equals sign survive; the blank after it goes, since everything behind the sign is
    // rewritten.
    EXPECT_EQ(sealed.rfind("; kept\r\n[general]\r\npassword =prot1:", 0), 0u) << sealed;
    EXPECT_NE(sealed.find("\r\nVENDOR=x\r\nSAPASSWORD=prot1:"), std::string::npos) << sealed;
    EXPECT_NE(sealed.find("\r\n[TAXES]\r\nTAXID0=1\r\n"), std::string::npos) << sealed;
    std::string password;
    EXPECT_TRUE(ConfigAccess(host).OpenPassword(sealed, false, &password));
    // The blank that stood before the 3 in the text is not part of the password.
    EXPECT_EQ(password, "3");

    // Sealed, empty or absent passwords leave the text as it is, byte for byte.
    for (const std::string& same : {sealed, std::string("[GENERAL]\nPASSWORD=\nSAPASSWORD= \n"), std::string("x")})
      EXPECT_EQ(SealClearPasswords(same, protector.get()), same);
    // Never stored in the clear instead.
    EXPECT_THROW((void)SealClearPasswords(text, nullptr), std::runtime_error);
    return 0;
  });
}

// --- documents

// The quantity on the receipt is written with the workstation's decimal
// separator; the price keeps its point.
TEST_F(Day, QuantityCarriesTheWorkstationsDecimalSeparator) {
  // Declared ahead of the table because its last row points to it; the object has to live for as
  // long as the setting may be in use.
  const platform::RegionalSettings russian = platform::RussianRegionalSettings();
  const struct {
    const char* name;
    uint16_t language;
    const platform::RegionalSettings* installed;  // the workstation's region, as a test sets it
    const char* line;
  } cases[] = {
      {"Russian host", 0x0419, nullptr, "2,5*10.00"},
      {"English host", 0x0409, nullptr, "2.5*10.00"},
      {"Russian region under an English host", 0x0409, &russian, "2,5*10.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Run passes this member on at every start, so setting it here changes the language for the
    // next run.
    language_ = c.language;
    platform::SetRegionalSettingsForTesting(c.installed);
    bool regionFollows = false;
    const RunResult r = Run([&](Host& host) {
      regionFollows = host.RegionFollowsLanguage();
      ReceiptArguments sale;
      sale.goods = {"Сыр", "2.5x10"};
      return Receipt(host, kDocSale, sale);
    });
    // Reset before the assertion below, because a failing ASSERT leaves the test at once and the
    // setting would still point to a local object that is gone.
    platform::SetRegionalSettingsForTesting(nullptr);
    ASSERT_EQ(r.status, 0) << r.out;
    // On Windows the user's own regional settings hold whatever the host's language.
    if (!c.installed && !regionFollows) continue;
    ExpectInOrder(r.out, {"tape | Сыр ", c.line});
  }
}

// A sale of one line paid in cash, exactly.
DocumentSpec WaterSale(double price = 40.0) {
  DocumentSpec spec;
  spec.docType = kDocSale;
  LineSpec goods;
  goods.name = "Вода";
  goods.price = price;
  // The tender has no amount and therefore pays whatever is open, so the same specification works
  // for any price: sales of 40 and 25 put 65 in the drawer.
  LineSpec cash;
  cash.kind = LineSpec::Kind::Tender;
  cash.tender = "cash";
  spec.lines = {goods, cash};
  return spec;
}

// The shop, the demonstration configuration and one component session for
// the documents; false when any step failed.
bool PrintInOneSession(Host& host, const std::vector<DocumentSpec>& specs) {
  // Both steps come before the session, so the component starts with the demonstration data and
  // configuration in place.
  if (!DataSeedDemo() || !StoreDemoConfiguration(host)) return false;
  ComponentSession session(host);
  bool ok = session.Active();
  for (const DocumentSpec& spec : specs) {
    // The old value of ok stands last in the chain, so a failed document does not keep the
    // following ones from being tried. Within one document, a failed build does skip the printing.
    BuiltDocument built;
    std::string error;
    ok = BuildDocument(host, spec, &built, &error) && PrintDocumentIn(host, session, built).result.Ok() && ok;
  }
  // Close comes first in the expression so that the session is ended even when a document has
  // failed.
  return session.Close() && ok;
}

TEST_F(Day, DemoRunsTheWholeDayOnFreshDataAndAgainOverTheSameData) {
  const RunResult first = Run(Demo);
  ASSERT_EQ(first.status, 0) << first.out;
  ExpectInOrder(first.out, {"ok   shift open",
                            "ok   sale 1",
                            "СДАЧА",
                            "ok   sale 2",
                            "ok   sale 3",
                            "ok   return 4",
                            "АННУЛИРОВАНИЕ",
                            "ok   annul 2",
                            "ok   cash_in 5",
                            "ok   cash_out 6",
                            "QEL DEMO SHOP",
                            "card **** 9012",
                            "Thank you for your purchase!",
                            "ok   sale 7",
                            "Table 4: two coffees",
                            "ok   text 8",
                            "X-ОТЧЕТ",
                            "Z-ОТЧЕТ",
                            "8 documents printed, 7 fiscalised, 1 annulled",
                            "all succeeded"});
  EXPECT_FALSE(FprnEmuIsSessionOpen(kDevice));
  EXPECT_EQ(FprnEmuGetCheckState(kDevice), 0);
  // Sales 116.30 + 566.00 + 100 in cash, the return 45.90 and the annulment
  // 566.00 out, cash in 1000, cash out 500.
  EXPECT_NEAR(FprnEmuGetCashInDrawer(kDevice), 670.40, 0.001);

  std::vector<StoredDocument> docs = StoredDocuments();
  // An ASSERT, because the loop below indexes the eight expected types by the number of stored
  // documents.
  ASSERT_EQ(docs.size(), 8u);
  const int32_t types[] = {kDocSale, kDocSale, kDocSale, kDocReturn, kDocCashIn, kDocCashOut, kDocSale, kDocText};
  for (size_t i = 0; i < docs.size(); ++i) {
    EXPECT_EQ(docs[i].docType, types[i]);
    // The slip by the template is printed, not fiscalised; the text document is marked.
    EXPECT_EQ(docs[i].fiscalized, i != 6) << i;
    EXPECT_EQ(docs[i].state, i == 6 ? PrintState::Printed : PrintState::Fiscalised) << i;
    EXPECT_EQ(docs[i].annulled, i == 1) << i;
    EXPECT_EQ(docs[i].foreignId.empty(), i >= 4) << "receipts carry the printer's number, cash records none";
  }
  EXPECT_NEAR(docs[0].total, 116.30, 1e-9);
  // Converted to numbers, since as text "10" would sort before "9". The return is printed after
  // the first sale and must carry the higher number.
  EXPECT_LT(std::stoi(docs[0].foreignId), std::stoi(docs[3].foreignId));

  // A shift left open by someone else: the demo closes it first and runs again.
  ASSERT_EQ(Run([](Host& host) { return ShiftOpen(host, 1); }).status, 0);
  const RunResult again = Run(Demo);
  ASSERT_EQ(again.status, 0) << again.out;
  ExpectInOrder(again.out, {"closing the shift left open", "all succeeded"});
  EXPECT_FALSE(FprnEmuIsSessionOpen(kDevice));
  // Eight documents from each day: the second run adds to the stored data and does not replace it.
  EXPECT_EQ(StoredDocuments().size(), 16u);
  // The second day printed its slip with the template the first one stored.
  Run([](Host& host) {
    EXPECT_EQ(LastTemplateId(host), 1);
    return 0;
  });
}

// Expected amounts for one document. Change counts as a tender line with a negative amount, so
// paying 50 for 26.50 gives {50, -23.50}.
struct TotalsCase {
  const char* name;
  const char* document;  // JSON
  double total;
  std::vector<double> tenders;  // amounts in order, change last
};

class DocumentTotals : public Day, public ::testing::WithParamInterface<TotalsCase> {};

TEST_P(DocumentTotals, LineTotalsDocumentTotalAndChange) {
  const TotalsCase c = GetParam();
  Run([&](Host& host) {
    EXPECT_TRUE(DataSeedDemo());
    BuiltDocument built;
    std::string error;
    EXPECT_TRUE(BuildDocument(host, DocumentSpecFromJson(nlohmann::json::parse(c.document)), &built, &error))
        << error;
    EXPECT_NEAR(built.total, c.total, 1e-9);
    std::vector<double> tenders;
    // The built document holds goods, discounts and payments in one list, so the payments are
    // picked out here in their order.
    for (const BuiltLine& line : built.lines)
      if (line.kind == LineSpec::Kind::Tender) tenders.push_back(line.amount);
    // This check does not stop the lambda, which is why the loop below runs to the shorter of the
    // two lists.
    EXPECT_EQ(tenders.size(), c.tenders.size());
    for (size_t i = 0; i < std::min(tenders.size(), c.tenders.size()); ++i)
      EXPECT_NEAR(tenders[i], c.tenders[i], 1e-9) << i;
    return 0;
  });
}

// In the second case 3 x 10 less 10 percent is 27, the client's discount takes off 2 and the added
// amount of 1.5 gives 26.50. Together the cases name tenders by code, display name and number.
INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentTotals,
    ::testing::Values(
        TotalsCase{"ExactOpenTender",
                   R"({"type":"sale","items":[{"kind":"goods","name":"a","quantity":2,"price":45.9},
                       {"kind":"tender","tender":"cash"}]})",
                   91.80, {91.80}},
        TotalsCase{"PercentAndAmountDiscountsThenChange",
                   R"({"type":"sale","items":[{"kind":"goods","name":"a","quantity":3,"price":10,
                       "discounts":[{"percent":10}]},{"kind":"client","client":1,"discounts":[{"amount":-2}]},
                       {"kind":"discount","amount":1.5,"policy":2},{"kind":"tender","tender":"Наличные","amount":50}]})",
                   26.50, {50, -23.50}},
        TotalsCase{"TwoTendersTheSecondPaysTheRest",
                   R"({"type":"sale","items":[{"kind":"goods","name":"a","price":269.7},
                       {"kind":"tender","tender":1,"amount":100},{"kind":"tender","tender":"VISA"}]})",
                   269.70, {100, 169.70}},
        TotalsCase{"CashInIsItsTenders",
                   R"({"type":"cash_in","items":[{"kind":"tender","tender":"cash","amount":300}]})", 300, {300}}),
    [](const auto& info) { return std::string(info.param.name); });

// One way for the closing of a sale to go wrong, and what must be stored afterwards. With a lost
// answer the document counts as fiscalised although a retry would be declined.
struct ClosingFailureCase {
  const char* name;
  bool lost;     // the printer closed the receipt, only its answer went missing
  bool retry;
  int status;
  bool fiscalized;
};

class SaleClosingFails : public Day, public ::testing::WithParamInterface<ClosingFailureCase> {};

TEST_P(SaleClosingFails, StoredDocumentSaysWhatThePrinterDid) {
  const ClosingFailureCase c = GetParam();
  OpenFirstShift();
  // Read once the shift is open, so that the growth checked at the end comes from the sale alone.
  const int before = FprnEmuGetDocNumber(kDevice);
  if (c.lost) FprnEmuLoseAnswer("CloseCheck", 1, 0x50);
  else FprnEmuFailNext("CloseCheck", 1, 0x72);
  const RunResult r = Run([](Host& host) { return PrintInOneSession(host, {WaterSale()}) ? 0 : 1; }, c.retry);
  EXPECT_EQ(r.status, c.status) << r.out;
  // Holds for all three cases: a receipt that was not closed must have been cancelled before the
  // session ended.
  EXPECT_EQ(FprnEmuGetCheckState(kDevice), 0) << "no receipt is left open";
  const std::vector<StoredDocument> docs = StoredDocuments();
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0].fiscalized, c.fiscalized) << r.out;
  if (c.fiscalized) {
    // The stored number must be that of the printer's latest document, which ties the record to
    // the receipt that was really printed.
    EXPECT_EQ(docs[0].foreignId, std::to_string(FprnEmuGetDocNumber(kDevice)));
    EXPECT_GT(docs[0].fiscalizedAt, 0.0);
    // One heading means the sale went onto the tape a single time, also after a retried closing or
    // a lost answer.
    EXPECT_EQ(Count(r.out, "tape |             ПРОДАЖА"), 1);
  } else {
    EXPECT_EQ(docs[0].foreignId, "");
    EXPECT_NE(r.out.find("ErrorCode 0x000B001A"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Document printing will be canceled."), std::string::npos) << r.out;
  }
  // The printer's numbering moves on even when the sale is cancelled, so this is checked outside
  // the two branches.
  EXPECT_GT(FprnEmuGetDocNumber(kDevice), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, SaleClosingFails,
                         ::testing::Values(ClosingFailureCase{"FailsOnceRetried", false, true, 0, true},
                                           ClosingFailureCase{"FailsOnceDeclined", false, false, 1, false},
                                           ClosingFailureCase{"AnswerLost", true, false, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The printer loses power after the first goods line of a sale: from then on
// it answers nothing, and the host's retries are declined.
void QEL_CALL PowerLossAfterFirstLine(void*, int, const char* line) {
  // The null check is needed because building a std::string from a null pointer is undefined
  // behaviour. The fault is set from inside the tape callback, so it takes effect in the middle of
  // the receipt.
  if (line && std::string(line).find("Хлеб") != std::string::npos) FprnEmuFailAlways("*", -1);
}

TEST_F(Day, PowerLossInsideASaleLeavesTheReceiptToTheNextActivation) {
  OpenFirstShift();
  DocumentSpec sale = WaterSale();
  LineSpec bread;
  bread.name = "Хлеб";
  bread.price = 30;
  // The bread goes first, so when the power fails the water and the payment are still to come and
  // the receipt cannot be complete.
  sale.lines.insert(sale.lines.begin(), bread);
  const RunResult r = Run(
      [&](Host& host) {
        // Status 2 marks a failed preparation, so it cannot be taken for the status 1 expected
        // from the failed sale.
        if (!DataSeedDemo() || !StoreDemoConfiguration(host)) return 2;
        ComponentSession session(host);
        BuiltDocument built;
        std::string error;
        if (!session.Active() || !BuildDocument(host, sale, &built, &error)) return 2;
        // Set after the document is built and just before it is printed, so nothing earlier in the
        // run can trigger the power loss.
        FprnEmuSetTapeSink(&PowerLossAfterFirstLine, nullptr);
        const bool printed = PrintDocumentIn(host, session, built).result.Ok();
        // Power comes back before the cashier ends the session, so that the
        // printer is closed: the printer is what it saved.
        FprnEmuClearFaults();
        FprnEmuReload();
        // Close is evaluated first and so runs whether or not the sale was printed. The
        // conditional operator binds last, so status 0 needs both to have succeeded.
        return session.Close() && printed ? 0 : 1;
      },
      false);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(FprnEmuGetCheckState(kDevice), 1) << "the half-printed sale is still open";
  std::vector<StoredDocument> docs = StoredDocuments();
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_FALSE(docs[0].fiscalized);
  EXPECT_EQ(docs[0].foreignId, "");

  // The next activation cancels it; the day goes on.
  const RunResult next = Run([](Host& host) { return PrintInOneSession(host, {WaterSale()}) ? 0 : 1; });
  EXPECT_EQ(next.status, 0) << next.out;
  EXPECT_EQ(FprnEmuGetCheckState(kDevice), 0);
  docs = StoredDocuments();
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_FALSE(docs[0].fiscalized);
  EXPECT_TRUE(docs[1].fiscalized);
  EXPECT_EQ(docs[1].foreignId, std::to_string(FprnEmuGetDocNumber(kDevice)));
  // The cancelled sale would have been 30 + 40; none of it may have reached the drawer.
  EXPECT_NEAR(FprnEmuGetCashInDrawer(kDevice), 40.0, 0.001) << "only the second sale was paid";
}

TEST_F(Day, AnnulmentNamesAnEarlierStoredDocument) {
  OpenFirstShift();
  // Sale 1 is printed; sale 2 fails at its closing and stays unprinted.
  ASSERT_EQ(Run([](Host& host) { return PrintInOneSession(host, {WaterSale(40), WaterSale(25)}) ? 0 : 1; }).status, 0);
  // Hits the sale of 99, which becomes stored document 3. Documents 1 and 2, of 40 and 25, are
  // already printed.
  FprnEmuFailNext("CloseCheck", 1, 0x72);
  ASSERT_EQ(Run([](Host& host) { return PrintInOneSession(host, {WaterSale(99)}) ? 0 : 1; }, false).status, 1);
  ASSERT_NEAR(FprnEmuGetCashInDrawer(kDevice), 65.0, 0.001);

  struct Case {
    int32_t docId;
    int status;
    const char* outcome;
  };
  // The rows run in order over the same data: the second expects a refusal because the first has
  // just annulled document 1.
  const Case cases[] = {
      {1, 0, "ok   annul 1"},
      {1, 1, "ErrorCode 0x000B000E"},  // already annulled
      {3, 1, "ErrorCode 0x000B000D"},  // never fiscalised
      {99, 1, "no stored document 99"},
  };
  for (const Case& c : cases) {
    const RunResult r = Run([&](Host& host) { return Annul(host, c.docId); });
    EXPECT_EQ(r.status, c.status) << c.docId << r.out;
    EXPECT_NE(r.out.find(c.outcome), std::string::npos) << r.out;
    // Checked after every attempt, so a refused annulment must not leave a receipt open for the
    // next row.
    EXPECT_EQ(FprnEmuGetCheckState(kDevice), 0);
  }
  const std::vector<StoredDocument> docs = StoredDocuments();
  ASSERT_EQ(docs.size(), 3u);
  EXPECT_TRUE(docs[0].annulled);
  EXPECT_GT(docs[0].annulledAt, 0.0);
  EXPECT_FALSE(docs[1].annulled);
  EXPECT_FALSE(docs[2].annulled);
  // The drawer held 40 + 25 = 65, and one payout of 40 leaves 25. The refused attempts moved no
  // money.
  EXPECT_NEAR(FprnEmuGetCashInDrawer(kDevice), 25.0, 0.001) << "the annulment paid sale 1 back";
}

TEST_F(Day, ShortCommandsRingUpPayAndListDocuments) {
  OpenFirstShift();
  ReceiptArguments sale;
  // Goods come in pairs of a name and "quantity x price", with an optional amount after the colon
  // that changes the line: 2 x 45.90 - 5 = 86.80.
  sale.goods = {"Milk", "2x45.90:-5", "Bread", "1x30"};
  // The payments make 120 for a total of 114.80, so 5.20 goes back as change.
  sale.payments = {"cash", "100", "visa", "20"};
  sale.discount = -2;
  ASSERT_EQ(Run([&](Host& host) { return Receipt(host, kDocSale, sale); }).status, 0);
  ASSERT_EQ(Run([](Host& host) { return Cash(host, kDocCashOut, 10, "cash"); }).status, 0);
  ReceiptArguments wrong = sale;
  // A comma in place of the "x" cannot be read as quantity and price. The command fails, and the
  // count below shows that no document was stored for it.
  wrong.goods = {"Milk", "2,45.90"};
  EXPECT_EQ(Run([&](Host& host) { return Receipt(host, kDocReturn, wrong); }).status, 1);

  const std::vector<StoredDocument> docs = StoredDocuments();
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_NEAR(docs[0].total, 114.80, 1e-9);  // 91.80 - 5 + 30 - 2
  // The change is kept among the document's lines as a negative amount with a mark of its own.
  EXPECT_NE(docs[0].itemsJson.find(R"("amount":-5.2,"change":true)"), std::string::npos) << docs[0].itemsJson;
  EXPECT_NEAR(FprnEmuGetCashInDrawer(kDevice), 84.80, 0.001);  // 100 in, 5.20 change, 10 out

  const RunResult list = Run(Documents);
  ExpectInOrder(list.out, {"documents (2)", "1  sale          114.80", "2  cash_out       10.00  -"});
}

// --- scenario files

std::string ShippedScenario(Host& host, const std::string& name) {
  // The name is appended without a separator, so ProgramDirectory() has to end with one.
  return host.ProgramDirectory() + "scenarios/" + name;
}

class ShippedScenarios : public Day, public ::testing::WithParamInterface<const char*> {};

TEST_P(ShippedScenarios, RunEndToEndAsExpectedTwice) {
  // The second round runs over the data the first one left, so a scenario may not rely on an empty
  // data directory or on the first document numbers.
  for (int run = 0; run < 2; ++run) {
    const RunResult r = Run([&](Host& host) { return RunScenario(host, ShippedScenario(host, GetParam())); });
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("all as expected"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("UNEXPECTED"), std::string::npos) << r.out;
  }
  // Whatever faults a scenario injects, it has to end with no receipt open and the shift closed.
  EXPECT_EQ(FprnEmuGetCheckState(kDevice), 0);
  EXPECT_FALSE(FprnEmuIsSessionOpen(kDevice));
}

INSTANTIATE_TEST_SUITE_P(Files, ShippedScenarios,
                         ::testing::Values("day.json", "discounts.json", "faults.json", "slips.json"),
                         [](const auto& info) {
                           // The extension is cut off because GoogleTest accepts only letters,
                           // digits and underscores in parameter names: "day.json" becomes "day".
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

TEST_F(Day, ScenarioReportsEveryStepThatDiffersFromItsExpectation) {
  // The steps mix kept and broken expectations: 1 and 3 go as expected, 2 succeeds against an
  // expected -2, 4 names an unknown tender, 5 opens an open shift and 6 cannot be run.
  const char* text = R"({"steps":[
      {"shift":"open"},
      {"document":{"type":"sale","items":[{"kind":"goods","name":"a","price":10},
                                          {"kind":"tender","tender":"cash"}]},
       "expect":{"result":-2}},
      {"annul":{"doc":"last"},"expect":{"annulled":true}},
      {"document":{"type":"sale","items":[{"kind":"tender","tender":"nosuch"}]}},
      {"shift":"open"},
      {"report":"z"}]})";
  // The answer "no" applies to the question raised by step 5, which therefore ends with Result 0.
  const RunResult r = Run([&](Host& host) { return RunScenarioText(host, text, "t"); }, false);
  EXPECT_EQ(r.status, 1);
  // A step that differs does not stop the scenario: all six are reported, and "last" in step 3 is
  // resolved to document 1.
  ExpectInOrder(r.out, {"step 1 (shift open): as expected", "step 2 (document sale): UNEXPECTED Result 1, expected -2",
                        "step 3 (annul 1): as expected", "step 4: UNEXPECTED not run: no host tender named \"nosuch\"",
                        "step 5 (shift open): UNEXPECTED Result 0, expected success", "step 6: UNEXPECTED not run",
                        "t: 6 steps, 4 unexpected"});
  // Text that parses as JSON but whose "steps" is not a list must also end with status 1.
  EXPECT_EQ(Run([](Host& host) { return RunScenarioText(host, "{\"steps\": 3}", "bad"); }).status, 1);
}

// A day of one sale whose step 2 expects `tape` (none: null), on a data
// directory of its own with the printer's clock at a fixed minute, so that
// every such day prints the same tape; `printed` gets the sale's tape.
RunResult SaleExpectingTape(const fs::path& dataDir, const nlohmann::json& tape,
                            std::vector<std::string>* printed = nullptr) {
  nlohmann::json sale = {{"document", nlohmann::json::parse(R"({"type":"sale","items":[
      {"kind":"goods","name":"Вода","price":40},{"kind":"tender","tender":"cash","amount":50}]})")}};
  // Without a tape the step gets no "expect" at all and is judged by the default expectation,
  // success.
  if (!tape.is_null()) sale["expect"] = {{"tape", tape}};
  // The braces matter to nlohmann::json: a list made up of pairs that begin with a string becomes
  // an object, any other list an array. The steps have to come out as an array of two objects.
  const nlohmann::json scenario = {{"steps", {{{"shift", "open"}}, sale}}};
  return RunHost(dataDir, [&](Host& host) {
    // The observer keeps the caller's pointer, so the vector has to outlive the run.
    if (printed)
      host.ObserveSteps([printed](const StepReport& step) {
        // The step's name contains the document number, which is 1 because the data directory is
        // new. Over used data the tape would not be collected.
        if (step.step == "sale 1") *printed = step.tape;
      });
    // The difference between the fixed moment and now is in days, and times 86400 it becomes the
    // offset in seconds. A local time of 46000.0, for example, gives 43200.
    FprnEmuSetClockOffset(kDevice, (46000.5 - platform::LocalNow()) * 86400.0);
    return RunScenarioText(host, scenario.dump(), "t");
  });
}

TEST_F(Day, ScenarioChecksTheTapeAStepPrinted) {
  std::vector<std::string> tape;
  // The reference run expects nothing of the tape and merely records it; the cases below are
  // derived from what it printed, not from a copy written out here.
  ASSERT_EQ(SaleExpectingTape(data_ / "reference", nullptr, &tape).status, 0);
  const auto total =
      std::find_if(tape.begin(), tape.end(), [](const std::string& l) { return l.rfind("ИТОГ", 0) == 0; });
  ASSERT_NE(total, tape.end());
  const std::string n = std::to_string(tape.size());
  // Positions count from 0 but the messages number the lines from 1, hence the added one.
  const std::string totalLine = std::to_string(total - tape.begin() + 1);
  // Three copies, each altered in one way: a changed total, a missing last line and an extra last
  // line.
  std::vector<std::string> otherTotal = tape, shorter = tape, longer = tape;
  otherTotal[static_cast<size_t>(total - tape.begin())] = "ИТОГ =41.00";
  shorter.pop_back();
  longer.push_back("СПАСИБО");

  // An empty problem marks the row that must pass. In the last row "ИТОГ" is on the tape and
  // "ИТОГО" is not, so the message names just the second text.
  const struct {
    const char* name;
    nlohmann::json tape;
    const char* outcome;  // after "step 2 (document sale): "
    std::string problem;
  } cases[] = {
      {"AsPrinted", {{"contains", {"ИТОГ", "=40.00", "СДАЧА"}}, {"equals", tape}}, "as expected", ""},
      {"LineDiffers",
       {{"equals", otherTotal}},
       "UNEXPECTED ",
       "tape line " + totalLine + " is \"" + *total + "\", expected \"ИТОГ =41.00\""},
      {"LineMore",
       {{"equals", shorter}},
       "UNEXPECTED ",
       "tape line " + n + " \"" + tape.back() + "\" not expected (the step printed " + n + " lines, expected " +
           std::to_string(tape.size() - 1) + ")"},
      {"LineLess",
       {{"equals", longer}},
       "UNEXPECTED ",
       "tape line " + std::to_string(tape.size() + 1) + " missing, expected \"СПАСИБО\" (the step printed " + n +
           " lines, expected " + std::to_string(tape.size() + 1) + ")"},
      {"TextNowhere", {{"contains", {"ИТОГ", "ИТОГО"}}}, "UNEXPECTED ", "no tape line contains \"ИТОГО\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a directory of its own, so its sale is again document 1 and prints the same
    // tape as the reference.
    const RunResult r = SaleExpectingTape(data_ / c.name, c.tape);
    EXPECT_EQ(r.status, c.problem.empty() ? 0 : 1);
    // The line break at the end makes the match cover the rest of the line, so text added after
    // the expected problem would fail the test.
    EXPECT_NE(r.out.find("=> step 2 (document sale): " + std::string(c.outcome) + c.problem + "\n"), std::string::npos)
        << r.out;
  }
  // A misspelt key would check nothing: the step is refused, not passed.
  const RunResult misspelt = SaleExpectingTape(data_ / "misspelt", {{"contain", {"ИТОГ"}}});
  // The shift still opens in step 1; it is the refused second step that makes the status 1.
  EXPECT_EQ(misspelt.status, 1);
  EXPECT_NE(misspelt.out.find("step 2: UNEXPECTED not run: expect.tape takes contains and equals, not \"contain\""),
            std::string::npos)
      << misspelt.out;
}

}  // namespace
}  // namespace qel::host
