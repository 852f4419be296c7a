/*
 * Checks how the fiscal printer settings move between a CQELFPCfg object and INI-style text, and
 * how installation passwords come in as defaults. Each fixture test builds fresh objects with
 * Make(), fills them by ResetToDefaults, LoadFromText or direct assignment, then compares members
 * or the saved text. ExpectSameStoredMembers is the shared comparison for the round trip and for
 * both kinds of default. The fixture's objects get the same protector over one temporary
 * directory, so a password sealed by one object can be opened by another. The last tests read the
 * installation defaults from disk, first from a temporary directory and then through the module
 * lookup.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "framework/errors.h"
#include "platform/temp_dir.h"
#include "qel/platform/credentials.h"
#include "settings/protected_text.h"

namespace qel {
namespace {

// One byte per Cyrillic letter, written as hex escapes so that the comparison doesn't depend on
// the encoding of the source. A digit or a letter A to F directly after an escape would be read as
// part of it; here the space ends the last one.
const std::string kCard1 = "\xCA\xC0\xD0\xD2\xC0 1";  // КАРТА 1
const std::string kWelcome = "\xC4\xEE\xE1\xF0\xEE \xEF\xEE\xE6\xE0\xEB\xEE\xE2\xE0\xF2\xFC!";
const std::string kComeAgain = "\xCF\xF0\xE8\xF5\xEE\xE4\xE8\xF2\xE5 \xE5\xF9\xB8!";
const std::string kCashier = "\xCA\xE0\xF1\xF1\xE8\xF0";

class SettingsTest : public ::testing::Test {
 protected:
  // A new object on each call, given the same defaults and the same protector, so that tests can
  // save with one object and load with another.
  CQELFPCfg Make() const { return CQELFPCfg(defaults_, protector_); }

  // Must stay declared before protector_: members are initialised in declaration order, and the
  // protector is created from this directory's path. Destruction runs the other way, so the
  // directory outlives the fixture's own reference to the protector.
  test::TempDir dir_;
  std::shared_ptr<platform::CredentialProtector> protector_ = platform::CreateCredentialProtector(dir_.Path());
  // Operator password 1 and administrator password 30; the tests below expect these exact values
  // back after a load or reset.
  InstallationDefaults defaults_{"1", "30", true, ""};
};

// Every stored member, compared one by one so that a failure names it.
void ExpectSameStoredMembers(const CQELFPCfg& a, const CQELFPCfg& b) {
  // Stops this helper on a size mismatch, because the loop indexes b by the size of a. It returns
  // from the helper only; the calling test goes on.
  ASSERT_EQ(a.PaymentMeans.size(), b.PaymentMeans.size());
  for (size_t i = 0; i < a.PaymentMeans.size(); ++i) {
    SCOPED_TRACE("payment mean " + std::to_string(i));
    EXPECT_EQ(a.PaymentMeans[i].Name, b.PaymentMeans[i].Name);
    EXPECT_EQ(a.PaymentMeans[i].Type, b.PaymentMeans[i].Type);
    EXPECT_EQ(a.PaymentMeans[i].TenderIDs, b.PaymentMeans[i].TenderIDs);
    EXPECT_EQ(a.PaymentMeans[i].Index, b.PaymentMeans[i].Index);
  }
  EXPECT_EQ(a.HeaderLines, b.HeaderLines);
  EXPECT_EQ(a.FooterLines, b.FooterLines);
  // EXPECT_TRUE on the comparison, not EXPECT_EQ, so a failure prints the expression and the
  // message but not the two password values.
  EXPECT_TRUE(a.Password == b.Password) << "Password differs";
  EXPECT_TRUE(a.SAPassword == b.SAPassword) << "SAPassword differs";
  EXPECT_EQ(a.CashierID, b.CashierID);
  EXPECT_EQ(a.POSID, b.POSID);
  EXPECT_EQ(a.BaudRate, b.BaudRate);
  EXPECT_EQ(a.Timeout, b.Timeout);
  EXPECT_EQ(a.Department, b.Department);
  EXPECT_EQ(a.EnableFooter, b.EnableFooter);
  EXPECT_EQ(a.TaxIDs, b.TaxIDs);
  EXPECT_EQ(a.CheckTimeMatch, b.CheckTimeMatch);
  EXPECT_EQ(a.TimeMatchDelta, b.TimeMatchDelta);
  EXPECT_EQ(a.SynchMode, b.SynchMode);
  EXPECT_EQ(a.PrintEmptyReceiptOpenSession, b.PrintEmptyReceiptOpenSession);
  EXPECT_EQ(a.CutCheck, b.CutCheck);
  EXPECT_EQ(a.AtolDeviceNumber, b.AtolDeviceNumber);
  EXPECT_EQ(a.SaleItemSplit, b.SaleItemSplit);
}

// A configuration without a key loads what a new settings object holds: the
// defaults of the load and of the construction are one set of values. A
// load always fills the lists (four means, six header and three footer
// lines), and takes the administrator password from the installation.
TEST_F(SettingsTest, AConfigurationWithoutKeysLoadsTheConstructionValues) {
  CQELFPCfg loaded = Make();
  // The reset puts in card names and a welcome line, so the empty names and lines expected below
  // prove that the load replaces old content.
  loaded.ResetToDefaults();  // whatever was there before
  loaded.LoadFromText("");

  CQELFPCfg fresh = Make();
  ASSERT_EQ(loaded.PaymentMeans.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // The index comes from the position in the list, not from the text: it is set even though no
    // section exists.
    const TPaymentMeanInfo& mean = loaded.PaymentMeans[static_cast<size_t>(i)];
    EXPECT_EQ(mean.Index, i);
    EXPECT_EQ(mean.Name, "");
    EXPECT_EQ(mean.Type, 0);
    EXPECT_TRUE(mean.TenderIDs.empty());
  }
  EXPECT_EQ(loaded.HeaderLines, std::vector<CTextLine>(6));
  EXPECT_EQ(loaded.FooterLines, std::vector<CTextLine>(3));
  // The lists were just checked against literal values, and a newly constructed object has none,
  // so they are copied over to let the shared comparison cover the remaining members.
  fresh.PaymentMeans = loaded.PaymentMeans;
  fresh.HeaderLines = loaded.HeaderLines;
  fresh.FooterLines = loaded.FooterLines;
  fresh.SAPassword = defaults_.AdminPassword;
  ExpectSameStoredMembers(loaded, fresh);
  EXPECT_TRUE(loaded.Password == defaults_.OperatorPassword);
}

TEST_F(SettingsTest, ResetGivesTheDefaultsWhateverWasLoadedBefore) {
  CQELFPCfg cfg = Make();
  // Values that differ from the defaults, such as timeout 9 against 50 and synch mode 1 against 0,
  // so that a member the reset forgets shows up.
  cfg.LoadFromText("[GENERAL]\r\nTIMEOUT=9\r\nSYNCHMODE=1\r\nPASSWORD=7\r\n[TAXES]\r\nTAXID0=5\r\n");
  cfg.ResetToDefaults();

  CQELFPCfg expected = Make();  // construction values ...
  expected.SAPassword = "30";   // ... with the reset's own values
  for (int i = 0; i < 4; ++i) {
    TPaymentMeanInfo mean;
    mean.Index = i;
    // After a reset the first mean has type 0 and the other three type 1, whereas a load of empty
    // text gives type 0 to all four.
    mean.Type = i == 0 ? 0 : 1;
    mean.Name = "\xCA\xC0\xD0\xD2\xC0 " + std::to_string(i + 1);
    expected.PaymentMeans.push_back(mean);
  }
  // A reset holds one header and one footer line, unlike a load, which always yields six and
  // three.
  expected.HeaderLines = {{kWelcome, false}};
  expected.FooterLines = {{kComeAgain, false}};
  ExpectSameStoredMembers(cfg, expected);
  EXPECT_EQ(cfg.PaymentMeans[0].Name, kCard1);
  // State is not among the members the shared helper compares, so it is checked here.
  for (const auto& mean : cfg.PaymentMeans) EXPECT_EQ(mean.State, 0);
}

TEST_F(SettingsTest, SaveThenLoadGivesBackEveryStoredMember) {
  CQELFPCfg saved = Make();
  saved.ResetToDefaults();
  // A leading space and an unpaired closing quote are what a trimming INI reader would drop or
  // mangle; the names must come back unchanged.
  for (auto& mean : saved.PaymentMeans) mean.Name = " " + mean.Name + "\"";
  // Tender ids are signed 32-bit numbers: a negative one and the largest positive one must both
  // survive the text form.
  saved.PaymentMeans[0].TenderIDs = {3, -7, 0x7FFFFFFF};
  saved.PaymentMeans[3].TenderIDs = {12};
  saved.PaymentMeans[1].Type = 0;
  // Exactly six header and three footer entries, since a load always returns that many and shorter
  // lists would not compare equal. The empty entry in the middle must keep its position.
  saved.HeaderLines = {{"h0", true}, {"", false}, {"h2", false}, {"h3", true}, {"h4", false}, {"'h5'", true}};
  saved.FooterLines = {{"f0", false}, {"f1", true}, {kComeAgain, true}};
  saved.Password = "4711";
  saved.SAPassword = "8642";
  saved.CashierID = "\"Cashier\"";
  saved.POSID = -12;
  // The largest value that fits the 16 bits kept for the baud rate.
  saved.BaudRate = 65535;
  saved.Timeout = 0;
  saved.Department = 16;
  saved.EnableFooter = false;
  saved.TaxIDs = {17, 0, -1, 2147483647};
  saved.CheckTimeMatch = true;
  saved.TimeMatchDelta = -30;
  saved.SynchMode = true;
  saved.PrintEmptyReceiptOpenSession = false;
  saved.CutCheck = true;
  saved.AtolDeviceNumber = 99;
  // The smallest 32-bit integer, written as a subtraction because the literal 2147483648 doesn't
  // fit an int before the minus is applied.
  saved.SaleItemSplit = -2147483647 - 1;

  CQELFPCfg loaded = Make();
  // The passwords are sealed by one object and opened by another, which works because both were
  // given the fixture's protector.
  loaded.LoadFromText(saved.SaveToText(""));
  ExpectSameStoredMembers(loaded, saved);
  EXPECT_FALSE(loaded.CredentialsUnreadable());
}

TEST_F(SettingsTest, FreshSaveWritesTheKeysInTheStoredOrder) {
  CQELFPCfg cfg = Make();
  cfg.ResetToDefaults();
  cfg.Password.clear();  // protected values differ on each save
  cfg.SAPassword.clear();
  // Two tenders on one mean show that the TENDERID keys follow the count, and that means without
  // tenders write only a count of 0.
  cfg.PaymentMeans[1].TenderIDs = {5, 6};
  cfg.TaxIDs = {1, 2, 3, 4};
  std::string expected = "[VERSION]\r\nMAJORVERSION=1\r\nMINORVERSION=0\r\n";
  for (int n = 0; n < 4; ++n) {
    expected += "[PAYMENTMEAN" + std::to_string(n) + "]\r\nNAME=\xCA\xC0\xD0\xD2\xC0 " + std::to_string(n + 1) +
                "\r\nTYPE=" + (n == 0 ? "0" : "1") + "\r\nQELTENDERSCOUNT=" + (n == 1 ? "2" : "0") + "\r\n";
    if (n == 1) expected += "TENDERID0=5\r\nTENDERID1=6\r\n";
  }
  // The reset left one header line, yet all six are written: the absent ones as empty text with
  // bold 0. The footer is filled up to three in the same way.
  expected += "[HEADERLINES]\r\nLINE0=" + kWelcome +
              "\r\nLINE0BOLD=0\r\nLINE1=\r\nLINE1BOLD=0\r\nLINE2=\r\nLINE2BOLD=0\r\n"
              "LINE3=\r\nLINE3BOLD=0\r\nLINE4=\r\nLINE4BOLD=0\r\nLINE5=\r\nLINE5BOLD=0\r\n";
  expected += "[FOOTERLINES]\r\nLINE0=" + kComeAgain + "\r\nLINE0BOLD=0\r\nLINE1=\r\nLINE1BOLD=0\r\nLINE2=\r\nLINE2BOLD=0\r\n";
  expected +=
      "[GENERAL]\r\nSYNCHMODE=0\r\nSALEITEMSPLIT=90000000\r\nCHECKTIMEMATCH=0\r\nTIMEMATCHDELTA=5\r\n"
      "PRINTEMPTYRECEIPTOPENSESSION=1\r\nENABLEFOOTER=1\r\nCUTCHECK=0\r\nATOLDEVICENUMBER=1\r\nPASSWORD=\r\n"
      "CASHIERID=" + kCashier + "\r\nPOSID=1\r\nSAPASSWORD=\r\nTIMEOUT=50\r\nBAUDRATE=6\r\nDEPARTMENT=1\r\n"
      "[TAXES]\r\nTAXID0=1\r\nTAXID1=2\r\nTAXID2=3\r\nTAXID3=4\r\n";
  // Compares the whole text, so a changed order, an extra key or a different line ending fails as
  // well.
  EXPECT_EQ(cfg.SaveToText(""), expected);
}

TEST_F(SettingsTest, SaveKeepsUnknownKeysAndOverwritesKnownOnesInPlace) {
  CQELFPCfg cfg = Make();
  cfg.ResetToDefaults();
  cfg.Timeout = 77;
  // Lower-case section and key names, a space before the equals sign, a comment line and unknown
  // keys: the save has to match its own keys regardless of case and leave the rest as it stands.
  const std::string existing =
      "; stored by the host\r\n"
      "[general]\r\n"
      "vendor=kept\r\n"
      "timeout = 12\r\n"
      "zzz=also kept\r\n"
      "[PAYMENTMEAN0]\r\n"
      "QELTENDERSCOUNT=3\r\n"
      "TENDERID2=9\r\n"
      "[EXTRA]\r\n"
      "x=1\r\n";
  const std::string saved = cfg.SaveToText(existing);
  // rfind with position 0 tests for a prefix. The old line keeps its spelling and only the value
  // after the equals sign changes, giving "timeout =77"; keys not yet present go to the end of
  // their section, SYNCHMODE first.
  EXPECT_EQ(saved.rfind("; stored by the host\r\n[general]\r\nvendor=kept\r\ntimeout =77\r\nzzz=also kept\r\nSYNCHMODE=0\r\n", 0),
            0u)
      << saved;
  EXPECT_EQ(saved.find("TIMEOUT="), std::string::npos) << "known key written twice";
  // TENDERID2 is left over from the earlier count of 3. It is not removed; the count of 0 is what
  // marks the list as empty.
  EXPECT_NE(saved.find("[PAYMENTMEAN0]\r\nQELTENDERSCOUNT=0\r\nTENDERID2=9\r\nNAME="), std::string::npos) << saved;
  // Sections that the existing text lacks are appended after its last one, beginning with VERSION.
  EXPECT_NE(saved.find("[EXTRA]\r\nx=1\r\n[VERSION]"), std::string::npos) << saved;
}

TEST_F(SettingsTest, DamagedConfigurationLoadsWhatItCan) {
  // Mean 2 has no section here, to show that a gap neither shifts mean 3 nor shortens the list.
  const std::string fullMeans =
      "[PAYMENTMEAN0]\r\nNAME=A\r\nTYPE=1\r\n"
      "[PAYMENTMEAN1]\r\nNAME=B\r\nTYPE=1\r\nQELTENDERSCOUNT=1\r\nTENDERID0=4\r\n"
      "[PAYMENTMEAN3]\r\nNAME=D\r\nTYPE=1\r\n";
  using Check = std::function<void(const CQELFPCfg&)>;
  // One damaged input with its own check. The name goes into the trace, so a failure inside a
  // check can be tied to its case.
  struct Case {
    const char* name;
    std::string text;
    Check check;
  } cases[] = {
      {"missing section of mean 2", fullMeans,
       [](const CQELFPCfg& c) {
         ASSERT_EQ(c.PaymentMeans.size(), 4u);
         EXPECT_EQ(c.PaymentMeans[2].Name, "");
         EXPECT_EQ(c.PaymentMeans[2].Type, 0);
         EXPECT_TRUE(c.PaymentMeans[2].TenderIDs.empty());
         EXPECT_EQ(c.PaymentMeans[2].Index, 2);
         EXPECT_EQ(c.PaymentMeans[3].Name, "D");
       }},
      {"count 2 with one tender key", "[PAYMENTMEAN0]\r\nQELTENDERSCOUNT=2\r\nTENDERID0=8\r\n",
       [](const CQELFPCfg& c) { EXPECT_EQ(c.PaymentMeans[0].TenderIDs, (std::vector<int32_t>{8, -1})); }},
      {"negative count", "[PAYMENTMEAN0]\r\nQELTENDERSCOUNT=-5\r\nTENDERID0=8\r\n",
       [](const CQELFPCfg& c) { EXPECT_TRUE(c.PaymentMeans[0].TenderIDs.empty()); }},
      {"huge count is capped", "[PAYMENTMEAN0]\r\nQELTENDERSCOUNT=2147483647\r\nTENDERID999=3\r\n",
       [](const CQELFPCfg& c) {
         // TENDERID999 is expected as the last element, so the list is cut to 1000 entries,
         // indexes 0 to 999, rather than sized by the stored count.
         ASSERT_EQ(c.PaymentMeans[0].TenderIDs.size(), static_cast<size_t>(kMaxTendersPerMean));
         EXPECT_EQ(c.PaymentMeans[0].TenderIDs.back(), 3);
       }},
      {"non-numbers take defaults",
       "[GENERAL]\r\nTIMEOUT=fast\r\nTIMEMATCHDELTA=\r\nENABLEFOOTER=yes\r\nBAUDRATE=x7\r\n"
       "[PAYMENTMEAN0]\r\nTYPE=card\r\n",
       [](const CQELFPCfg& c) {
         EXPECT_EQ(c.Timeout, 50);
         EXPECT_EQ(c.TimeMatchDelta, 5);
         // True is the default here; the word "yes" is not a number and is not interpreted.
         EXPECT_TRUE(c.EnableFooter);
         EXPECT_EQ(c.BaudRate, 6);
         EXPECT_EQ(c.PaymentMeans[0].Type, 0);
       }},
      {"hexadecimal", "[GENERAL]\r\nPOSID=0x1F\r\nSYNCHMODE=0x10\r\n[TAXES]\r\nTAXID1=0X0a\r\n",
       [](const CQELFPCfg& c) {
         // 0x1F is 16 + 15 = 31. For the switch below, 0x10 is 16, and any non-zero number counts
         // as true.
         EXPECT_EQ(c.POSID, 31);
         EXPECT_TRUE(c.SynchMode);
         EXPECT_EQ(c.TaxIDs[1], 10);
       }},
      {"truncated block", "[PAYMENTMEAN0]\r\nNAME=abc\r\nQELTENDERSCOUNT=3\r\nTENDERID0=5\r\nTENDERID1=6\r\nTENDE",
       [](const CQELFPCfg& c) {
         EXPECT_EQ(c.PaymentMeans[0].Name, "abc");
         // The count of 3 fixes the length. The third key was cut off at "TENDE", so its entry
         // becomes -1 instead of being dropped.
         EXPECT_EQ(c.PaymentMeans[0].TenderIDs, (std::vector<int32_t>{5, 6, -1}));
         EXPECT_EQ(c.PaymentMeans[1].Name, "");
       }},
      {"binary garbage", std::string("\xFF\xFE[\0\x01=\x02]]\r\r\n===\n[[]]", 20),
       [](const CQELFPCfg& c) {
         // The text is built with an explicit length of 20 because it contains a zero byte, at
         // which a plain C string would end.
         EXPECT_EQ(c.PaymentMeans.size(), 4u);
         EXPECT_EQ(c.SaleItemSplit, 90000000);
       }},
      {"always 6 header and 3 footer entries",
       "[HEADERLINES]\r\nLINE0=a\r\nLINE0BOLD=1\r\nLINE7=x\r\n[FOOTERLINES]\r\nLINE2=z\r\nLINE3=y\r\nLINE4=w\r\n",
       [](const CQELFPCfg& c) {
         // LINE7 in the header and LINE3 and LINE4 in the footer lie outside the fixed ranges and
         // must not lengthen the lists.
         ASSERT_EQ(c.HeaderLines.size(), 6u);
         ASSERT_EQ(c.FooterLines.size(), 3u);
         EXPECT_EQ(c.HeaderLines[0], (CTextLine{"a", true}));
         EXPECT_EQ(c.HeaderLines[5], (CTextLine{"", false}));
         EXPECT_EQ(c.FooterLines[2], (CTextLine{"z", false}));
       }},
      {"empty text", "",
       [](const CQELFPCfg& c) {
         EXPECT_EQ(c.PaymentMeans.size(), 4u);
         EXPECT_EQ(c.HeaderLines.size(), 6u);
         EXPECT_TRUE(c.Password == "1");
         EXPECT_TRUE(c.SAPassword == "30");  // read default, unlike construction
         EXPECT_EQ(c.CashierID, kCashier);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CQELFPCfg cfg = Make();
    // Start from filled-in values, so that a member the load fails to overwrite is noticed: mean
    // 2, for example, would keep its card name.
    cfg.ResetToDefaults();
    cfg.LoadFromText(c.text);
    c.check(cfg);
  }
}

// The narrow members keep the low bits of the stored integer, as the profile
// functions' integer stored into them does; a value that is no integer at all
// takes the default.
TEST_F(SettingsTest, NarrowSettingsKeepTheLowBitsOfTheStoredInteger) {
  // TYPE keeps 8 bits and the other three keep 16. So 257 = 256 + 1 loads as 1, 65545 = 65536 + 9
  // as 9, and -65534 + 65536 gives 2.
  struct Case {
    const char* text;
    int type, timeout, baudRate, department;
  } cases[] = {
      {"[PAYMENTMEAN0]\r\nTYPE=255\r\n[GENERAL]\r\nTIMEOUT=65535\r\nBAUDRATE=0\r\nDEPARTMENT=65535\r\n", 255, 65535,
       0, 65535},
      {"[PAYMENTMEAN0]\r\nTYPE=257\r\n[GENERAL]\r\nTIMEOUT=65545\r\nBAUDRATE=65542\r\nDEPARTMENT=65538\r\n", 1, 9,
       6, 2},
      {"[PAYMENTMEAN0]\r\nTYPE=-255\r\n[GENERAL]\r\nTIMEOUT=-65527\r\nBAUDRATE=-1\r\nDEPARTMENT=-65534\r\n", 1, 9,
       65535, 2},
      {"[PAYMENTMEAN0]\r\nTYPE=0x101\r\n[GENERAL]\r\nTIMEOUT=0x10009\r\nBAUDRATE=0xFFFFFFFF\r\nDEPARTMENT=0x7FFF0002\r\n",
       1, 9, 65535, 2},
      {"[PAYMENTMEAN0]\r\nTYPE=x\r\n[GENERAL]\r\nTIMEOUT=5O\r\nBAUDRATE=\r\nDEPARTMENT=one\r\n", 0, 50, 6, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CQELFPCfg cfg = Make();
    cfg.LoadFromText(c.text);
    // In the last case "5O" ends in the letter O, not a zero. The value is refused as a whole and
    // the timeout becomes 50, not 5.
    EXPECT_EQ(cfg.PaymentMeans[0].Type, c.type);
    EXPECT_EQ(cfg.Timeout, c.timeout);
    EXPECT_EQ(cfg.BaudRate, c.baudRate);
    EXPECT_EQ(cfg.Department, c.department);
  }
}

TEST_F(SettingsTest, PasswordsAreStoredProtectedAndLegacyPlainOnesLoad) {
  CQELFPCfg cfg = Make();
  cfg.ResetToDefaults();
  cfg.Password = "471147";
  cfg.SAPassword = "864286";
  const std::string text = cfg.SaveToText("");
  // Six-digit passwords, because a run that long is unlikely to turn up by chance in the sealed
  // text, as a one-digit default could.
  EXPECT_EQ(text.find("471147"), std::string::npos);
  EXPECT_EQ(text.find("864286"), std::string::npos);
  // The leading line break matters: without it the search would also match inside SAPASSWORD=.
  EXPECT_NE(text.find("\r\nPASSWORD=prot1:"), std::string::npos);
  EXPECT_NE(text.find("\r\nSAPASSWORD=prot1:"), std::string::npos);

  CQELFPCfg legacy = Make();
  // Values without the "prot1:" prefix are taken as plain text, with the surrounding blanks
  // removed, and don't count as unreadable.
  legacy.LoadFromText("[GENERAL]\r\nPASSWORD=3\r\nSAPASSWORD= 29 \r\n");
  EXPECT_TRUE(legacy.Password == "3");
  EXPECT_TRUE(legacy.SAPassword == "29");
  EXPECT_FALSE(legacy.CredentialsUnreadable());
  // The next save protects what was stored in the clear.
  EXPECT_EQ(legacy.SaveToText("[GENERAL]\r\nPASSWORD=3\r\n").find("PASSWORD=3"), std::string::npos);
}

// Refuses both directions, to drive the path where a password cannot be sealed.
class FailingProtector final : public platform::CredentialProtector {
 public:
  // Reports failure through the result and the problem text, and leaves the output string
  // untouched.
  bool Protect(const std::string&, std::string*, std::string* problem) override {
    *problem = "no key";
    return false;
  }
  bool Unprotect(const std::string&, std::string*, std::string* problem) override {
    *problem = "no key";
    return false;
  }
};

TEST_F(SettingsTest, ProtectedPasswordThatDoesNotOpenLoadsEmptyAndIsReported) {
  CQELFPCfg cfg = Make();
  cfg.Password = "4711";
  std::string text = cfg.SaveToText("");
  // Damage the sealed blob but keep it valid base64.
  const size_t at = text.find("PASSWORD=prot1:") + 15 + 10;
  // 15 is the length of "PASSWORD=prot1:", and 10 more characters lead into the blob. PASSWORD is
  // written before SAPASSWORD, so the search finds the operator password. Swapping in A or B
  // always changes the character and stays within the base64 alphabet.
  text[at] = text[at] == 'A' ? 'B' : 'A';
  CQELFPCfg loaded = Make();
  loaded.LoadFromText(text);
  // Empty, not the installation default 1: a password that is stored but cannot be opened is not
  // silently replaced.
  EXPECT_TRUE(loaded.Password.empty());
  EXPECT_TRUE(loaded.CredentialsUnreadable());
  EXPECT_EQ(loaded.Timeout, 50) << "the rest of the configuration still loads";

  // Three kinds of damage: nothing after the prefix, characters that are not base64, and valid
  // base64 too short to be a sealed value.
  for (const char* damaged : {"prot1:", "prot1:!!!!", "prot1:QUJD"}) {
    loaded.LoadFromText(std::string("[GENERAL]\r\nSAPASSWORD=") + damaged + "\r\n");
    EXPECT_TRUE(loaded.SAPassword.empty()) << damaged;
    EXPECT_TRUE(loaded.CredentialsUnreadable()) << damaged;
  }
}


TEST_F(SettingsTest, SaveRefusesToWriteAPasswordInTheClear) {
  CQELFPCfg cfg(defaults_, std::make_shared<FailingProtector>());
  cfg.ResetToDefaults();
  cfg.Password = "4711";
  try {
    (void)cfg.SaveToText("");
    // Reached only if the save did not throw.
    FAIL() << "saved although the password could not be protected";
  } catch (const Exception& e) {
    // The error text may end up in logs or on screen, so it must not carry the password.
    EXPECT_EQ(std::string(e.what()).find("4711"), std::string::npos);
  }
  // Both have to be cleared, since the reset also set the administrator password and either one
  // would need the protector.
  cfg.Password.clear();
  cfg.SAPassword.clear();
  EXPECT_NO_THROW((void)cfg.SaveToText("")) << "empty passwords need no protection";
}

TEST_F(SettingsTest, MaskedPasswordHidesTheValue) {
  EXPECT_EQ(CQELFPCfg::MaskedPassword(""), "");
  EXPECT_EQ(CQELFPCfg::MaskedPassword("30").find("30"), std::string::npos);
  // The same mask for one character and for nine, so the length is not revealed either. Only an
  // empty password shows as empty.
  EXPECT_EQ(CQELFPCfg::MaskedPassword("1"), CQELFPCfg::MaskedPassword("123456789"));
}

TEST_F(SettingsTest, Lookups) {
  CQELFPCfg cfg = Make();
  // Tender 9 belongs to means 1 and 3, and tax 0 to two groups, to settle which match a lookup
  // returns.
  cfg.LoadFromText(
      "[PAYMENTMEAN1]\r\nQELTENDERSCOUNT=2\r\nTENDERID0=5\r\nTENDERID1=9\r\n"
      "[PAYMENTMEAN3]\r\nQELTENDERSCOUNT=1\r\nTENDERID0=9\r\n"
      "[TAXES]\r\nTAXID0=4\r\nTAXID1=0\r\nTAXID2=17\r\nTAXID3=0\r\n");
  struct TenderCase {
    int32_t tender;
    int32_t meanIndex;  // -1: none
  } tenders[] = {{5, 1}, {9, 1}, {7, -1}, {-1, -1}};
  for (const auto& t : tenders) {
    // The lowest index wins, so tender 9 gives mean 1; an unknown tender gives a null pointer.
    const TPaymentMeanInfo* mean = cfg.PaymentMeanByTenderID(t.tender);
    EXPECT_EQ(mean ? mean->Index : -1, t.meanIndex) << "tender " << t.tender;
  }
  struct TaxCase {
    int32_t tax;
    int32_t group;
  } taxes[] = {{17, 3}, {4, 1}, {0, 2}, {18, -1}};
  // Groups count from 1: tax 17 is stored in TAXID2 and gives group 3. Tax 0 is an ordinary value
  // whose first match, TAXID1, gives group 2, and an unknown tax gives -1.
  for (const auto& t : taxes) EXPECT_EQ(cfg.TaxGroupOfTaxID(t.tax), t.group) << "tax " << t.tax;

  for (int32_t i = 0; i < 4; ++i) {
    ASSERT_NE(cfg.PaymentMeanByIndex(i), nullptr);
    EXPECT_EQ(cfg.PaymentMeanByIndex(i)->Index, i);
  }
  EXPECT_EQ(cfg.PaymentMeanByIndex(4), nullptr);
  EXPECT_EQ(cfg.PaymentMeanByIndex(-1), nullptr);
  EXPECT_EQ(Make().PaymentMeanByIndex(0), nullptr) << "no list before a load or reset";
}

TEST(InstallationDefaults, ReadFromTheFileOrReportedMissing) {
  test::TempDir dir;
  // The directory is still empty. The missing file is reported through Complete and Problem, and
  // both passwords stay empty.
  InstallationDefaults missing = LoadInstallationDefaults(dir.Path());
  EXPECT_FALSE(missing.Complete);
  EXPECT_TRUE(missing.OperatorPassword.empty());
  EXPECT_TRUE(missing.AdminPassword.empty());
  EXPECT_NE(missing.Problem.find("qelfpf.ini"), std::string::npos);

  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is read.
  std::ofstream(dir.File("qelfpf.ini"), std::ios::binary) << "[defaults]\r\nOperatorPassword = 2\r\n";
  InstallationDefaults partial = LoadInstallationDefaults(dir.Path());
  // The password that was found is kept even though the set is incomplete; Problem then names the
  // key that is missing.
  EXPECT_TRUE(partial.OperatorPassword == "2");
  EXPECT_TRUE(partial.AdminPassword.empty());
  EXPECT_FALSE(partial.Complete);
  EXPECT_NE(partial.Problem.find("ADMINPASSWORD"), std::string::npos);

  // Opening for output truncates, so this replaces the partial file instead of adding to it.
  std::ofstream(dir.File("qelfpf.ini"), std::ios::binary) << "[DEFAULTS]\r\nOPERATORPASSWORD=1\r\nADMINPASSWORD=30\r\n";
  InstallationDefaults full = LoadInstallationDefaults(dir.Path());
  EXPECT_TRUE(full.Complete);
  EXPECT_TRUE(full.OperatorPassword == "1" && full.AdminPassword == "30");
  EXPECT_TRUE(full.Problem.empty());

  // Without the file the settings carry empty defaults, not made-up ones.
  CQELFPCfg cfg(missing, platform::CreateCredentialProtector(dir.Path()));
  // Uses the result from the empty directory, although a complete file exists by now: the object
  // works with the defaults it was given.
  cfg.ResetToDefaults();
  EXPECT_TRUE(cfg.Password.empty() && cfg.SAPassword.empty());
  EXPECT_FALSE(cfg.Defaults().Complete);
}

}  // namespace
}  // namespace qel

namespace qel {
namespace {

TEST(InstallationDefaults, ShippedFileBesideTheModuleGivesTheDefaults) {
  // No temporary directory here: the test depends on a defaults file with passwords 1 and 30 being
  // in place where the module lookup searches. If it isn't, the problem text is printed with the
  // failure.
  const InstallationDefaults d = LoadInstallationDefaultsOfModule();
  EXPECT_TRUE(d.Complete) << d.Problem;
  EXPECT_TRUE(d.OperatorPassword == "1");
  EXPECT_TRUE(d.AdminPassword == "30");
}

}  // namespace
}  // namespace qel
