// Covers the screen with a window whose picture changes every frame, like a
// video playing full screen: a grainy gradient scrolling diagonally. With
// --still the picture is drawn once and stays.
// Usage: busy_screen [FPS | --still]; DISPLAY names the display.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// How far the picture scrolls per frame (pixels right, down); the pattern
// repeats after kPeriod pixels, so the pixmap holds one period more than the screen.
constexpr int kStepX = 24;
constexpr int kStepY = 8;
constexpr int kPeriod = 256;

// The pattern, drawn once into a pixmap on the server: each frame is then one
// server-side copy, so the screen's own cost stays small and alike for every
// recorder.
Pixmap drawPattern(Display* display, Window window, int width, int height) {
  const int screen = DefaultScreen(display);
  const Pixmap pixmap =
      XCreatePixmap(display, window, width, height, DefaultDepth(display, screen));
  std::vector<char> bytes(static_cast<size_t>(width) * height * 4);
  unsigned seed = 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int grain = static_cast<int>(seed >> 28);  // 0..15
      char* pixel = &bytes[(static_cast<size_t>(y) * width + x) * 4];
      pixel[0] = static_cast<char>((x % kPeriod) + grain);
      pixel[1] = static_cast<char>((y % kPeriod) / 2 + 64 + grain / 2);
      pixel[2] = static_cast<char>(((x ^ y) % kPeriod) / 2 + grain);
      pixel[3] = 0;
    }
  }
  XImage* image = XCreateImage(display, DefaultVisual(display, screen), 24, ZPixmap, 0,
                               bytes.data(), width, height, 32, width * 4);
  XPutImage(display, pixmap, DefaultGC(display, screen), image, 0, 0, 0, 0, width, height);
  image->data = nullptr;  // owned by bytes
  XDestroyImage(image);
  return pixmap;
}

}  // namespace

int main(int argc, char** argv) {
  const bool still = argc > 1 && std::strcmp(argv[1], "--still") == 0;
  const int fps = !still && argc > 1 ? std::atoi(argv[1]) : 60;
  Display* display = XOpenDisplay(nullptr);
  if (!display || fps <= 0) {
    std::fprintf(stderr, "busy_screen: cannot open the display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const int width = DisplayWidth(display, screen);
  const int height = DisplayHeight(display, screen);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(display, screen);
  const Window window =
      XCreateWindow(display, RootWindow(display, screen), 0, 0, width, height, 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(display, window);
  const Pixmap pattern = drawPattern(display, window, width + kPeriod, height + kPeriod);
  if (still) {
    // The server repaints the window from its background by itself.
    XSetWindowBackgroundPixmap(display, window, pattern);
    XClearWindow(display, window);
    XSync(display, False);
    pause();
    return 0;
  }
  const GC gc = DefaultGC(display, screen);
  const auto interval = std::chrono::nanoseconds(1'000'000'000 / fps);
  auto due = std::chrono::steady_clock::now();
  for (long frame = 0;; ++frame) {
    const int x = static_cast<int>(frame * kStepX % kPeriod);
    const int y = static_cast<int>(frame * kStepY % kPeriod);
    XCopyArea(display, pattern, window, gc, x, y, width, height, 0, 0);
    XSync(display, False);
    due += interval;
    std::this_thread::sleep_until(due);
  }
}
