#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "platform/main_queue.h"
#include "platform/repeating_timer.h"
#include "platform/serial_queue.h"

namespace qc::platform {
namespace {

using namespace std::chrono_literals;

TEST(SerialQueue, RunsTasksInOrderOnItsOwnThreadAndDrains) {
  SerialQueue queue("test.queue");
  std::vector<int> seen;  // written on the queue only; read after drain()
  std::atomic<bool> offThread{true};
  for (int i = 0; i < 100; ++i) {
    queue.post([&, i] {
      if (!queue.isCurrent()) offThread = false;
      if (i == 0) std::this_thread::sleep_for(20ms);  // later tasks must still wait
      seen.push_back(i);
    });
  }
  queue.drain();
  ASSERT_EQ(seen.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_TRUE(offThread);
  EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, SyncRunsOnTheQueueOrAtOnceWhenCalledThere) {
  SerialQueue queue("test.queue");
  bool ranOnQueue = false;
  bool nestedRanInPlace = false;
  queue.sync([&] {
    ranOnQueue = queue.isCurrent();
    bool nested = false;
    queue.sync([&] { nested = true; });  // waiting here would never end
    nestedRanInPlace = nested;
  });
  EXPECT_TRUE(ranOnQueue);
  EXPECT_TRUE(nestedRanInPlace);
}

TEST(SerialQueue, MayBeDroppedByItsOwnTaskAndRunsWhatFollows) {
  auto queue = std::make_shared<SerialQueue>("test.queue");
  std::promise<void> released;
  std::atomic<bool> laterRan{false};
  std::promise<void> done;
  // Once released, the task holds the queue last, as a stream's stop holds
  // its stream; the queue goes when the task ends, on the queue's thread.
  queue->post([held = queue, released = released.get_future().share()] { released.wait(); });
  queue->post([&] { laterRan = true; });
  queue->post([&] { done.set_value(); });
  queue.reset();
  released.set_value();
  ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(laterRan);
}

TEST(MainQueue, TasksPostedFromOtherThreadsRunOnTheMainThread) {
  MainQueue main;
  std::atomic<int> ran{0};
  bool allOnMain = true;
  const std::thread::id mainThread = std::this_thread::get_id();
  std::thread poster([&] {
    for (int i = 0; i < 10; ++i) {
      main.post([&] {
        allOnMain = allOnMain && std::this_thread::get_id() == mainThread;
        if (++ran == 10) main.stop();
      });
    }
  });
  main.run();
  poster.join();
  EXPECT_EQ(ran, 10);
  EXPECT_TRUE(allOnMain);
}

TEST(RepeatingTimer, FirstTickAtOnceThenRepeatsUntilCancelled) {
  MainQueue main;
  int ticks = 0;
  auto timer = std::make_unique<RepeatingTimer>(main.context(), 5ms, [&] {
    if (++ticks == 3) main.stop();
  });
  main.runFor(5s);
  EXPECT_EQ(ticks, 3);
  timer->cancel();
  main.runFor(30ms);
  EXPECT_EQ(ticks, 3);
}

TEST(RepeatingTimer, DestroyedTimerNeverTicksAgain) {
  MainQueue main;
  int ticks = 0;
  {
    RepeatingTimer timer(main.context(), 1ms, [&] { ++ticks; });
  }
  main.runFor(20ms);
  EXPECT_EQ(ticks, 0);
}

}  // namespace
}  // namespace qc::platform
