#include "platform/thread_scheduling.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <thread>

#include "support/thread_scheduling_report.h"

namespace qc::platform {
namespace {

using test::schedulingReportOf;
using Scheduling = test::ThreadSchedulingReport;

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
    outcome.before = schedulingReportOf(getpid(), gettid());
    outcome.taken = preferPromptWakeups();
    outcome.after = schedulingReportOf(getpid(), gettid());
    std::thread([&] { outcome.laterThread = schedulingReportOf(getpid(), gettid()); }).join();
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
