#pragma once

#include <sys/types.h>

#include <cstdint>

namespace qc::test {

// A thread's scheduling as the kernel reports it in /proc/<pid>/task/<tid>/sched.
struct ThreadSchedulingReport {
  int policy = -1;
  int priority = -1;   // 120 + nice under the fair policies
  int64_t slice = -1;  // its turn in nanoseconds; -1 before Linux 6.6
};

ThreadSchedulingReport schedulingReportOf(pid_t process, pid_t thread);

}  // namespace qc::test
