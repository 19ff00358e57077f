#pragma once

// Whether a recording's sound is in sync with its picture: beeps played into
// the sink rec_sink while a beep_watcher window (tests/desktop/clients) at the
// top left of the recorded screen flashes white for each; the file's beeps
// are matched with the frames that show their flashes.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qc::test {

// The watcher's window: white while the sink renders a beep.
constexpr int kWatcherSize = 160;
// Loud enough to be a beep in the file.
constexpr float kLoud = 0.05f;

// How late (s) the watcher painted the flash of a beep at a given time of the
// file, when it painted one about then.
using FlashLateness = std::function<std::optional<double>(double beep)>;

// A paused span of the recording: from the pause to the resume, host seconds.
using PausedSpan = std::pair<double, double>;

// The lateness of each beep's flash, from the watcher's stderr: the painted
// flash nearest to the beep's host time. startSeen is when the test saw
// "Recording started" (host seconds, CLOCK_MONOTONIC), near the file's time 0;
// the file's time runs behind the host's by the pauses, in order.
FlashLateness flashLateness(const std::string& path, const std::string& watcherStderr,
                            double startSeen, const std::vector<PausedSpan>& pauses = {});

// Each beep of the file (sound reaching `loud`) is matched with its flash:
// within ±60 ms as a median and within `each` for every beep, at frames
// frameInterval apart. The number of beeps checked.
size_t expectBeepsInSyncWithFlashes(const std::string& path, const FlashLateness& lateness,
                                    double frameInterval, double each = 0.100, float loud = kLoud);

}  // namespace qc::test
