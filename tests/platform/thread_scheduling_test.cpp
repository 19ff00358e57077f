#include "platform/thread_scheduling.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace qc::platform {
namespace {

// A thread's scheduling as the kernel reports it in /proc.
struct Scheduling {
  int policy = -1;
  int priority = -1;   // 120 + nice for the fair policies
  int64_t slice = -1;  // nanoseconds; none before Linux 6.6
};

Scheduling schedulingOf(pid_t thread) {
  Scheduling found;
  std::ifstream sched("/proc/self/task/" + std::to_string(thread) + "/sched");
  std::string line;
  while (std::getline(sched, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(0, line.find_first_of(" \t"));
    const long long value = std::atoll(line.c_str() + colon + 1);
    if (key == "policy") found.policy = static_cast<int>(value);
    if (key == "prio") found.priority = static_cast<int>(value);
    if (key == "se.slice") found.slice = value;
  }
  return found;
}

struct Outcome {
  bool taken = false;
  Scheduling before;
  Scheduling after;
  Scheduling laterThread;  // started by the thread after it asked
};

Outcome preferPromptWakeupsOnThreadWithPolicy(int policy) {
  Outcome outcome;
  std::thread([&] {
    const sched_param parameters{};
    ASSERT_EQ(sched_setscheduler(0, policy, &parameters), 0);
    outcome.before = schedulingOf(gettid());
    outcome.taken = preferPromptWakeups();
    outcome.after = schedulingOf(gettid());
    std::thread([&] { outcome.laterThread = schedulingOf(gettid()); }).join();
  }).join();
  return outcome;
}

TEST(ThreadScheduling, PromptWakeupsShortenOnlyTheAskingThreadsTurnAndKeepItsPolicy) {
  for (int policy : {SCHED_OTHER, SCHED_BATCH}) {
    SCOPED_TRACE(policy);
    const Outcome outcome = preferPromptWakeupsOnThreadWithPolicy(policy);
    ASSERT_EQ(outcome.before.policy, policy);
    EXPECT_EQ(outcome.after.policy, policy);
    EXPECT_EQ(outcome.after.priority, outcome.before.priority);
    EXPECT_EQ(outcome.laterThread.policy, policy);
    EXPECT_EQ(outcome.laterThread.slice, outcome.before.slice);
    if (!outcome.taken) {
      // A kernel without short turns: nothing changed.
      EXPECT_EQ(outcome.after.slice, outcome.before.slice);
      continue;
    }
    EXPECT_EQ(outcome.after.slice, std::chrono::nanoseconds(kPromptTurn).count());
    EXPECT_GT(outcome.before.slice, outcome.after.slice);
  }
}

}  // namespace
}  // namespace qc::platform
