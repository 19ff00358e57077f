// A test window that no encoder keeps up with: noise_window WxH+X+Y
// Repaints itself with fresh random pixels 60 times a second, prints "shown"
// once mapped and runs until killed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  unsigned width = 0, height = 0;
  int x = 0, y = 0;
  if (argc < 2 || std::sscanf(argv[1], "%ux%u+%d+%d", &width, &height, &x, &y) != 4) {
    std::fprintf(stderr, "usage: noise_window WxH+X+Y\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  const int screen = DefaultScreen(display);
  Window window =
      XCreateSimpleWindow(display, RootWindow(display, screen), x, y, width, height, 0, 0, 0);
  XStoreName(display, window, "noise");
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  for (XEvent event;;) {
    XNextEvent(display, &event);
    if (event.type == MapNotify) break;
  }
  std::printf("shown\n");
  std::fflush(stdout);

  std::vector<char> pixels(static_cast<size_t>(width) * height * 4);
  XImage* image =
      XCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                   0, pixels.data(), width, height, 32, 0);
  GC gc = XCreateGC(display, window, 0, nullptr);
  unsigned seed = 1;
  auto due = std::chrono::steady_clock::now();
  for (;;) {
    // A cheap generator: the test needs change everywhere, not quality.
    auto* words = reinterpret_cast<unsigned*>(pixels.data());
    for (size_t index = 0; index < pixels.size() / 4; ++index) {
      seed = seed * 1664525u + 1013904223u;
      words[index] = seed;
    }
    XPutImage(display, window, gc, image, 0, 0, 0, 0, width, height);
    XSync(display, False);
    due += std::chrono::microseconds(16667);
    std::this_thread::sleep_until(due);
  }
}
