#include "support/thread_scheduling_report.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace qc::test {

ThreadSchedulingReport schedulingReportOf(pid_t process, pid_t thread) {
  ThreadSchedulingReport report;
  std::ifstream sched("/proc/" + std::to_string(process) + "/task/" + std::to_string(thread) +
                      "/sched");
  std::string line;
  while (std::getline(sched, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(0, line.find_first_of(" \t"));
    const long long value = std::atoll(line.c_str() + colon + 1);
    if (key == "policy") report.policy = static_cast<int>(value);
    if (key == "prio") report.priority = static_cast<int>(value);
    if (key == "se.slice") report.slice = value;
  }
  return report;
}

}  // namespace qc::test
