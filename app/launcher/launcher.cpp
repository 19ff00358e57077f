// The command users run. It is linked statically and blocks the stop signals
// (SIGINT, SIGTERM, SIGHUP) in its very first instructions, before the C
// library starts, then runs the real program in its place. The blocked mask
// survives execve, so a signal that comes while the real program's libraries
// load stays pending until the program reads it; a dynamic program cannot
// block anything before its libraries are loaded, which takes milliseconds.

#include <limits.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>

#if defined(__x86_64__)
// The ELF entry (the link gives -e qc_block_then_start): rt_sigprocmask
// (SIG_BLOCK, {SIGHUP, SIGINT, SIGTERM}) by a bare system call, then the C library's
// own _start with the stack and %rdx as the kernel left them.
asm(R"(
  .section .rodata
  .balign 8
qc_shutdown_signals:
  .quad (1 << (1 - 1)) | (1 << (2 - 1)) | (1 << (15 - 1))
  .text
  .globl qc_block_then_start
  .type qc_block_then_start, @function
qc_block_then_start:
  mov %rdx, %r12
  mov $14, %eax
  xor %edi, %edi
  lea qc_shutdown_signals(%rip), %rsi
  xor %edx, %edx
  mov $8, %r10d
  syscall
  mov %r12, %rdx
  jmp _start
)");
#endif

namespace {

// The real program, relative to the folder of this one: where `make install`
// and the Debian package put it, then where the build tree has it.
constexpr const char* kRealProgramPlaces[] = {QC_INSTALLED_PROGRAM, QC_BUILT_PROGRAM};

// A parent that runs us as a background job hands SIGINT down ignored. A
// blocked signal is kept all the same, but the modes that never watch the
// stop signals unblock them, and an ignored one is then dropped: with the
// default back they end those modes as they end a recording. An ignored
// SIGHUP (nohup) stays so, and unblocked: it asks to record on through a
// hangup.
void takeBackStopSignals() {
  for (const int stop : {SIGINT, SIGTERM}) {
    struct sigaction current {};
    if (sigaction(stop, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
      signal(stop, SIG_DFL);
    }
  }
  struct sigaction hangup {};
  if (sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler == SIG_IGN) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGHUP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
  }
}

int cannotRun(const char* program, int failure) {
  std::fprintf(stderr, "QuilloryCapture: cannot run %s: %s\n", program, strerror(failure));
  return 1;
}

}  // namespace

int main(int, char** argv) {
  // Already blocked on x86-64; elsewhere this is the earliest place.
  sigset_t shutdownSignals;
  sigemptyset(&shutdownSignals);
  sigaddset(&shutdownSignals, SIGHUP);
  sigaddset(&shutdownSignals, SIGINT);
  sigaddset(&shutdownSignals, SIGTERM);
  sigprocmask(SIG_BLOCK, &shutdownSignals, nullptr);
  takeBackStopSignals();

  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    std::fprintf(stderr, "QuilloryCapture: cannot find its own location: %s\n", strerror(errno));
    return 1;
  }
  self[length] = '\0';
  *strrchr(self, '/') = '\0';

  // Room for any folder and place; exec refuses what is too long.
  char program[2 * PATH_MAX];
  for (const char* place : kRealProgramPlaces) {
    std::snprintf(program, sizeof program, "%s/%s", self, place);
    execv(program, argv);
    // A missing file means the other layout; anything else is this one's fault.
    if (errno != ENOENT) return cannotRun(program, errno);
  }
  std::snprintf(program, sizeof program, "%s/%s", self, kRealProgramPlaces[0]);
  return cannotRun(program, ENOENT);
}
