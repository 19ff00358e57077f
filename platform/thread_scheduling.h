#pragma once

#include <chrono>

namespace qc::platform {

// The turn on the processor asked for by a thread that waits on the user;
// the kernel's default is over a millisecond.
inline constexpr std::chrono::microseconds kPromptTurn{100};

// Asks the kernel for short turns for the calling thread: woken, it runs at
// once instead of after the turn of a thread that computes. Its share of the
// processor stays the same, and any user may ask. Threads it starts later get
// the default again. False where the kernel refused or has no such turns
// (before Linux 6.12), or the thread runs under a real-time policy, which is
// prompt already.
bool preferPromptWakeups();

}  // namespace qc::platform
