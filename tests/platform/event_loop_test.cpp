#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

TEST(MainQueue, TasksPostedFromOtherThreadsRunOnTheMainThread) {
  MainQueue main;
  std::atomic<int> ran{0};
  bool allOnMain = true;
  std::thread poster([&] {
    for (int i = 0; i < 10; ++i) {
      main.post([&] {
        allOnMain = allOnMain && main.isMainThread();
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
