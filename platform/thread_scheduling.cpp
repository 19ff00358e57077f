#include "platform/thread_scheduling.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <optional>

namespace qc::platform {
namespace {

// The kernel's struct sched_attr as first published; the C library has no
// wrapper for it.
struct SchedulingAttributes {
  uint32_t size = sizeof(SchedulingAttributes);
  uint32_t policy = 0;
  uint64_t flags = 0;
  int32_t nice = 0;
  uint32_t priority = 0;
  uint64_t runtime = 0;  // for the fair policies, the turn asked for, in nanoseconds
  uint64_t deadline = 0;
  uint64_t period = 0;
};

constexpr uint64_t kResetOnFork = 0x01;  // SCHED_FLAG_RESET_ON_FORK

std::optional<SchedulingAttributes> callingThreadAttributes() {
  SchedulingAttributes attributes;
  if (syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0) return std::nullopt;
  return attributes;
}

}  // namespace

bool preferPromptWakeups() {
  std::optional<SchedulingAttributes> attributes = callingThreadAttributes();
  if (!attributes || (attributes->policy != SCHED_OTHER && attributes->policy != SCHED_BATCH)) {
    return false;
  }
  const auto turn = static_cast<uint64_t>(std::chrono::nanoseconds(kPromptTurn).count());
  attributes->size = sizeof(SchedulingAttributes);
  // Only this thread: the threads it starts, an encoder's among them, keep
  // the default turn.
  attributes->flags = kResetOnFork;
  attributes->runtime = turn;
  if (syscall(SYS_sched_setattr, 0, &*attributes, 0) != 0) return false;
  // Older kernels take the request and ignore the turn.
  attributes = callingThreadAttributes();
  return attributes && attributes->runtime == turn;
}

}  // namespace qc::platform
