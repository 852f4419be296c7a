// Template printing finds templates while the settings dialog refreshes the
// list on another thread: every template handed out stays whole, and the
// tsan lane checks that nothing is shared unguarded.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "storage_fixture.h"

namespace qel::test {
namespace {

TEST_F(StorageTest, FindsWhileTheListIsRebuiltSeeWholeTemplates) {
  constexpr int kTemplates = 5;
  constexpr int kRounds = 300;
  std::vector<int32_t> ids;
  for (int i = 0; i < kTemplates; ++i)
    ids.push_back(StoreDirectly("T" + std::to_string(i),
                                TemplateText("T" + std::to_string(i), 1, 1033, "line of " + std::to_string(i))));
  ASSERT_TRUE(store.Refresh());

  std::atomic<int> finders{3};
  std::atomic<int> refreshes{0};
  std::vector<std::thread> threads;
  for (int r = 0; r < 2; ++r)
    threads.emplace_back([&] {
      while (finders.load() > 0) {
        EXPECT_TRUE(store.Refresh());
        ++refreshes;
      }
    });
  for (int f = 0; f < 3; ++f)
    threads.emplace_back([&, f] {
      for (int round = 0; round < kRounds; ++round) {
        const int i = (round + f) % kTemplates;
        const CDocTemplatePtr t = store.Find(ids[i]);
        if (!t) {
          ADD_FAILURE() << "template " << ids[i] << " not found";
          break;
        }
        EXPECT_EQ(t->TemplateId, ids[i]);
        EXPECT_EQ(t->DocCount(), 1u);
        if (t->DocCount() == 1) {
          EXPECT_EQ(t->Doc(0).HeaderLine(0), "line of " + std::to_string(i));
        }
        if (round % 25 == 0) {
          EXPECT_EQ(store.Find(ids.back() + 1000), nullptr);  // a miss rebuilds the list
        }
        for (const TemplateListEntry& e : store.List()) EXPECT_EQ(e.Name[0], 'T');
      }
      --finders;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_GT(refreshes.load(), 0);
  EXPECT_EQ(store.List().size(), static_cast<size_t>(kTemplates));
  EXPECT_TRUE(services.Boxes().empty());
}

}  // namespace
}  // namespace qel::test
