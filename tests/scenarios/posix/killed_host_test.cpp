// The host killed while the printer prints one of its documents (POSIX: the
// host runs in a child process that kills itself at a chosen tape line). Its
// next start settles the document against what the printer closed, and the
// module's activation cancels a receipt left open.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "documents.h"
#include "fprnemu/control.h"
#include "host.h"
#include "../scenario_support.h"

namespace qel::host {
namespace {

using namespace scenario;

constexpr int kDevice = 1;

// The text of the tape line at which the host dies.
const char* g_dieAt = nullptr;

// Tape lines are shipped after the printer's state is saved: the call that
// printed the line has happened on the printer.
void QEL_CALL DieAtLine(void*, int, const char* line) {
  if (line && g_dieAt && std::strstr(line, g_dieAt)) kill(getpid(), SIGKILL);
}

enum class Work { Sale, CashIn, Annulment };

struct KillCase {
  const char* name;
  Work work;
  const char* dieAt;
  PrintState state;  // of the document the killed host printed
  bool fiscalized;
  bool receipt;     // a receipt, so the printer's number is its ForeignID
  bool annulled;
  const char* said;  // what the next start says about it
};

class HostKilled : public HostDataTest, public ::testing::WithParamInterface<KillCase> {
 protected:
  int Do(Host& host, Work work) {
    switch (work) {
      case Work::Sale: {
        ReceiptArguments sale;
        sale.goods = {"Хлеб", "1x30", "Молоко", "2x45.90"};
        return Receipt(host, kDocSale, sale);
      }
      case Work::CashIn:
        return Cash(host, kDocCashIn, 250, "cash");
      case Work::Annulment:
        return Annul(host, 1);
    }
    return 1;
  }
  // Runs the work in a child process that dies at the tape line; true when
  // it did.
  bool KilledDuring(Work work, const char* dieAt) {
    const pid_t child = fork();
    if (child == 0) {
      RunHost(data_, [&](Host& host) {
        g_dieAt = dieAt;
        FprnEmuSetTapeSink(&DieAtLine, nullptr);
        return Do(host, work);
      });
      _exit(0);  // it did not die
    }
    int status = 0;
    waitpid(child, &status, 0);
    FprnEmuReload();  // what the child left in the printer's files
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
};

TEST_P(HostKilled, NextStartSettlesTheDocumentAgainstThePrinter) {
  const KillCase c = GetParam();
  OpenFirstShift();
  if (c.work == Work::Annulment) {
    ASSERT_EQ(Run([&](Host& host) { return Do(host, Work::Sale); }).status, 0);
  }
  const double cash = FprnEmuGetCashInDrawer(kDevice);
  const int printedBefore = FprnEmuGetDocNumber(kDevice);

  ASSERT_TRUE(KilledDuring(c.work, c.dieAt));
  // A receipt the killed host printed has the printer's last number; an
  // annulled sale keeps its own.
  const int receiptNumber = c.work == Work::Annulment ? printedBefore : FprnEmuGetDocNumber(kDevice);

  const RunResult restart = Run(Documents);
  EXPECT_EQ(restart.status, 0) << restart.out;
  EXPECT_NE(restart.out.find(c.said), std::string::npos) << restart.out;
  const std::vector<StoredDocument> docs = StoredDocuments();
  ASSERT_EQ(docs.size(), 1u);
  const StoredDocument& d = docs[0];
  EXPECT_EQ(d.state, c.state) << PrintStateName(d.state);
  EXPECT_EQ(d.fiscalized, c.fiscalized);
  EXPECT_EQ(d.foreignId, c.receipt && c.fiscalized ? std::to_string(receiptNumber) : std::string());
  EXPECT_EQ(d.fiscalizedAt > 0, c.fiscalized);
  EXPECT_EQ(d.annulled, c.annulled);
  EXPECT_FALSE(d.annulling);
  const RunResult again = Run(Documents);
  EXPECT_EQ(again.out.find("left"), std::string::npos) << "settled once: " << again.out;

  // The next activation clears a receipt left open; the day goes on.
  const RunResult next = Run([&](Host& host) { return TendersCheck(host); });
  EXPECT_EQ(next.status, 0) << next.out;
  EXPECT_EQ(FprnEmuGetCheckState(kDevice), 0);
  if (!c.fiscalized && !c.annulled) {
    EXPECT_DOUBLE_EQ(FprnEmuGetCashInDrawer(kDevice), cash) << "nothing was paid";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostKilled,
    ::testing::Values(
        KillCase{"SaleClosedOnThePrinter", Work::Sale, "ИТОГ", PrintState::Settled, true, true, false,
                 "document 1 (sale) was left printing when the host stopped: the printer closed it as document"},
        KillCase{"SaleLeftOpen", Work::Sale, "Молоко", PrintState::NotPrinted, false, true, false,
                 "document 1 (sale) was left printing when the host stopped: the printer did not close it"},
        KillCase{"CashRecordPrinted", Work::CashIn, "СУММА", PrintState::Settled, true, false, false,
                 "document 1 (cash_in) was left printing when the host stopped: the printer printed it"},
        KillCase{"AnnulmentClosedOnThePrinter", Work::Annulment, "ИТОГ", PrintState::Fiscalised, true, true, true,
                 "the annulment of document 1 (sale) was left running when the host stopped: the printer closed it"},
        KillCase{"AnnulmentLeftOpen", Work::Annulment, "АННУЛИРОВАНИЕ", PrintState::Fiscalised, true, true, false,
                 "the annulment of document 1 (sale) was left running when the host stopped: the printer did not"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qel::host
