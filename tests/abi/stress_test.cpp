// Several threads on several components at once, as a host calls the exports
// from its tills and its back office: two threads selling on each of two
// printers, one thread creating, activating, deactivating and destroying a
// third component over and over (on printers 3 and 4 in turn) while another
// thread sells on it, and one thread reading the printer attributes of every
// component all along. The tsan lane runs it under ThreadSanitizer; in every
// lane the paper tapes tell whether a receipt ever held goods of two sales and
// whether each sale's outcome is what its printer did.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fprnemu/control.h"
#include "host_document.h"
#include "qeldblib/host_api.h"
#include "test_host.h"

namespace qel::abitest {
namespace {

constexpr uint32_t kAttributesSize = 1108;  // the printer attributes record
constexpr uint32_t kShiftRecordSize = 56;   // the shift opening record
constexpr uint32_t kNoObject = 0x0D;
constexpr int kSalesPerSeller = 20;
constexpr int kChurnRounds = 10;  // at least; it goes on while the sellers sell
const int32_t kChurned[] = {3, 4};  // one of them lives at a time, on the printer of its number

// One sale as the seller saw it.
struct Sale {
  int tag;           // five digits, in the goods names; unique in the run
  int32_t objectId;  // the component asked; its printer is the device of that number
  Outcome outcome;
  bool fiscalized;
};

class Stress : public AbiTest {
 protected:
  void SetUp() override {
    AbiTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(FprnEmuSetStateDirectory(""), 0);  // in memory
    FprnEmuReset();
    FprnEmuSetTapeSink(&TapeSink, this);
    ASSERT_TRUE(QelDbSeedDemoShop()) << QelDbLastError();
    for (int32_t id = 1; id <= 4; ++id)
      SetStoredConfiguration(id, "[PAYMENTMEAN0]\r\nNAME=CASH\r\nTYPE=0\r\nQELTENDERSCOUNT=1\r\nTENDERID0=1\r\n"
                                 "[GENERAL]\r\nATOLDEVICENUMBER=" +
                                     std::to_string(id) + "\r\n");
  }
  void TearDown() override {
    FprnEmuSetTapeSink(nullptr, nullptr);
    AbiTest::TearDown();
  }

  // One operation by cashier 1; safe on any thread (no test assertions).
  Outcome Call(int32_t objectId, int32_t operationId, void* data, uint32_t size) {
    Record request(perform::Total);
    request.U32(perform::Size, perform::Total);
    request.U32(perform::Version, 1);
    request.I32(perform::ObjectID, objectId);
    request.I32(perform::UserID, 1);
    request.I32(perform::OperationID, operationId);
    request.U8(perform::PhaseFlags, 0x02);
    request.I32(perform::Block + block::ObjectID, -1);
    if (!perform_(request.bytes(), data, size)) return Outcome{objectId, -100, 0, 0, 0, "the export returned false"};
    return BlockAt(request, perform::Block);
  }

  // Two goods lines named after the tag, paid in cash.
  Sale Sell(int32_t objectId, int tag) {
    Document d(1, tag);
    const std::string name = "Q" + std::to_string(tag);
    d.Sale(1, (name + "A").c_str(), 1.0, 10.0, 10.0, 10.0);
    d.Sale(2, (name + "B").c_str(), 1.0, 20.0, 20.0, 20.0);
    d.Tender(3, kCash, 30.0);
    const Outcome out = Call(objectId, print_, d.data(), d.size());
    return Sale{tag, objectId, out, d.Fiscalized()};
  }

  std::vector<std::string> Tape(int device) {
    std::lock_guard<std::mutex> lock(tapeMutex_);
    return tapes_[device];
  }

  // The host's numbers of the operations, known once a component registered.
  void LearnOperations() {
    attributes_ = HostOperationId(kOperationGuids[0]);
    openShift_ = HostOperationId(kOperationGuids[4]);
    print_ = HostOperationId(kOperationGuids[7]);
  }

  int32_t attributes_ = -1, openShift_ = -1, print_ = -1;

 private:
  static void QEL_CALL TapeSink(void* context, int device, const char* utf8Line) {
    auto* self = static_cast<Stress*>(context);
    std::lock_guard<std::mutex> lock(self->tapeMutex_);
    self->tapes_[device].push_back(utf8Line);
  }

  std::mutex tapeMutex_;
  std::map<int, std::vector<std::string>> tapes_;
};

// The receipts of a tape as the tags of their goods lines, and whether they
// were closed (a total) or cancelled.
struct Receipt {
  std::map<int, int> lines;  // tag -> goods lines
  bool closed = false;
};

std::vector<Receipt> Receipts(const std::vector<std::string>& tape) {
  std::vector<Receipt> receipts(1);
  for (const std::string& line : tape) {
    for (size_t at = line.find('Q'); at != std::string::npos; at = line.find('Q', at + 1)) {
      if (at + 6 < line.size() && std::isdigit(static_cast<unsigned char>(line[at + 1])))
        ++receipts.back().lines[std::stoi(line.substr(at + 1, 5))];
    }
    const size_t text = line.find_first_not_of(' ');
    const bool total = text != std::string::npos && line.compare(text, 8, "ИТОГ") == 0;
    if (total || line.find("ЧЕК ОТМЕНЕН") != std::string::npos) {
      receipts.back().closed = total;
      receipts.emplace_back();
    }
  }
  return receipts;
}

TEST_F(Stress, SalesOnSeveralPrintersWhileAComponentComesAndGoes) {
  Record shift(kShiftRecordSize);
  for (int32_t id : {1, 2}) {
    ASSERT_EQ(CreateAndActivate(id).result, 1) << id;
    LearnOperations();
    const Outcome opened = Call(id, openShift_, shift.bytes(), kShiftRecordSize);
    ASSERT_EQ(opened.result, 1) << opened.text;
  }

  std::atomic<bool> churning{true};
  std::atomic<int> selling{4};
  std::vector<std::vector<Sale>> sold(5);
  std::vector<std::thread> threads;
  // Two sellers on each long-lived component.
  for (int seller = 0; seller < 4; ++seller) {
    threads.emplace_back([&, seller] {
      for (int k = 0; k < kSalesPerSeller; ++k) sold[seller].push_back(Sell(1 + seller % 2, 10000 + seller * 1000 + k));
      --selling;
    });
  }
  // One seller on whichever churned component lives.
  threads.emplace_back([&] {
    for (int k = 0; churning && k < 1000; ++k) {
      sold[4].push_back(Sell(kChurned[k % 2], 14000 + k));
      if (sold[4].back().outcome.result != 1) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  // The attributes of every component, all along.
  std::vector<Outcome> read;
  threads.emplace_back([&] {
    Record attributes(kAttributesSize);
    while (churning)
      for (int32_t id = 1; id <= 4; ++id) read.push_back(Call(id, attributes_, attributes.bytes(), kAttributesSize));
  });
  // The component that comes and goes, on this thread.
  std::vector<std::pair<std::string, Outcome>> churn;
  for (int round = 0; round < kChurnRounds || selling > 0; ++round) {
    const int32_t id = kChurned[round % 2];
    for (int32_t mode : {1, 5, 6, 2}) {
      const Outcome out = mode == 1 ? Create(id) : Init(id, mode);
      churn.emplace_back("round " + std::to_string(round) + " mode " + std::to_string(mode), out);
    }
  }
  churning = false;
  for (std::thread& t : threads) t.join();

  for (const auto& [step, out] : churn) EXPECT_EQ(out.result, 1) << step << ": " << std::hex << out.code << " " << out.text;
  int attributesRead = 0;
  for (const Outcome& out : read) {
    attributesRead += out.result == 1;
    EXPECT_TRUE(out.result >= 0 || out.code == kNoObject) << std::hex << out.code << " " << out.text;
  }
  EXPECT_GT(attributesRead, 0);

  // Every receipt holds the goods of one sale, both its lines, once.
  std::map<int, int> closedReceipts;  // tag -> closed receipts on the right printer
  for (int device = 1; device <= 4; ++device) {
    SCOPED_TRACE("device " + std::to_string(device));
    EXPECT_EQ(FprnEmuGetCheckState(device), 0) << "a receipt was left open";
    for (const Receipt& receipt : Receipts(Tape(device))) {
      EXPECT_LE(receipt.lines.size(), 1u) << "a receipt holds goods of several sales";
      for (const auto& [tag, lines] : receipt.lines) {
        EXPECT_EQ(lines, 2) << "sale " << tag;
        if (receipt.closed) ++closedReceipts[tag];
      }
    }
  }
  // Each sale was reported as its printer did it.
  for (const std::vector<Sale>& sales : sold) {
    for (const Sale& sale : sales) {
      SCOPED_TRACE("sale " + std::to_string(sale.tag) + " on component " + std::to_string(sale.objectId));
      const bool churned = sale.objectId > 2;
      if (!churned) {
        EXPECT_EQ(sale.outcome.result, 1) << std::hex << sale.outcome.code << " " << sale.outcome.text;
      } else if (sale.outcome.result < 0) {
        EXPECT_EQ(sale.outcome.code, kNoObject) << std::hex << sale.outcome.code << " " << sale.outcome.text;
      }
      EXPECT_EQ(sale.fiscalized, sale.outcome.result == 1);
      EXPECT_EQ(closedReceipts[sale.tag], sale.outcome.result == 1 ? 1 : 0);
    }
  }
  EXPECT_EQ(sold[0].size() + sold[1].size() + sold[2].size() + sold[3].size(), 4u * kSalesPerSeller);
}

}  // namespace
}  // namespace qel::abitest
