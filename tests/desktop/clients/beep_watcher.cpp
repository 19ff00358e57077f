// A test window: beep_watcher WxH+X+Y
// Black, and white for as long as the sound server's sink "rec_sink" renders
// sound: it reads the sink's monitor in 5 ms pieces (through parec, again
// whenever the server comes back) and repaints the moment a piece is loud.
// Prints "shown" once mapped and runs until killed. For each flash, one line
// on stderr says when (CLOCK_MONOTONIC) the window was painted and how long
// after its loud piece was due: the piece's place in the stream, against the
// earliest any piece came, tells a late flash from a late sound.
#include <X11/Xlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <thread>

namespace {

constexpr int kPieceSamples = 240;  // 5 ms of mono at 48 kHz
constexpr int kLoud = 3000;         // of 32767
// A beep has ended after this much quiet.
constexpr int kQuietPiecesToEnd = 10;
constexpr double kPieceSeconds = kPieceSamples / 48000.0;

double monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned width = 0, height = 0;
  int x = 0, y = 0;
  if (argc < 2 || std::sscanf(argv[1], "%ux%u+%d+%d", &width, &height, &x, &y) != 4) {
    std::fprintf(stderr, "usage: beep_watcher WxH+X+Y\n");
    return 2;
  }
  // The flash is the tests' measure of when a sound plays, so a busy machine
  // must not hold it up: the watcher and its parec run first where allowed.
  setpriority(PRIO_PROCESS, 0, -20);
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(display, screen);
  Window window =
      XCreateWindow(display, RootWindow(display, screen), x, y, width, height, 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XSelectInput(display, window, ExposureMask);
  XMapWindow(display, window);
  for (XEvent event; XNextEvent(display, &event) == 0 && event.type != Expose;) {
  }
  auto paint = [&](bool white) {
    XSetWindowBackground(display, window,
                         white ? WhitePixel(display, screen) : BlackPixel(display, screen));
    XClearWindow(display, window);
    XSync(display, False);
  };
  paint(false);
  std::printf("shown\n");
  std::fflush(stdout);

  bool white = false;
  int quietPieces = 0;
  for (;;) {
    FILE* monitor = popen(
        "parec --raw --format=s16le --rate=48000 --channels=1 --latency-msec=5 "
        "-d rec_sink.monitor 2>/dev/null",
        "r");
    int16_t piece[kPieceSamples];
    long pieces = 0;
    double firstDue = std::numeric_limits<double>::infinity();
    while (monitor && std::fread(piece, sizeof(piece), 1, monitor) == 1) {
      const double due = pieces++ * kPieceSeconds;
      firstDue = std::min(firstDue, monotonicSeconds() - due);
      int peak = 0;
      for (int16_t sample : piece) peak = std::max(peak, std::abs(static_cast<int>(sample)));
      quietPieces = peak >= kLoud ? 0 : quietPieces + 1;
      if (!white && peak >= kLoud) {
        paint(white = true);
        const double painted = monotonicSeconds();
        std::fprintf(stderr, "flash at %.6f s, %.1f ms late\n", painted,
                     (painted - firstDue - due) * 1000);
      }
      if (white && quietPieces >= kQuietPiecesToEnd) paint(white = false);
    }
    if (monitor) pclose(monitor);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}
