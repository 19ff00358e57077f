#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>

#include <X11/Xproto.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/linux/input/flush_on_input.h"
#include "platform/main_queue.h"
#include "support/virtual_desktop.h"

namespace qc {
namespace {

using Clock = std::chrono::steady_clock;

// A RECORD client that never sends a request after enabling its context, so
// that nothing of its own makes the server send what it holds.
class QuietRecordClient {
 public:
  QuietRecordClient() : control_(XOpenDisplay(nullptr)), data_(XOpenDisplay(nullptr)) {
    XRecordClientSpec clients = XRecordAllClients;
    XRecordRange* range = XRecordAllocRange();
    range->device_events.first = KeyPress;
    range->device_events.last = ButtonRelease;
    context_ = XRecordCreateContext(control_, 0, &clients, 1, &range, 1);
    XFree(range);
    XSync(control_, False);
    XRecordEnableContextAsync(data_, context_, &QuietRecordClient::intercept,
                              reinterpret_cast<XPointer>(this));
    XFlush(data_);
  }
  ~QuietRecordClient() {
    XRecordDisableContext(control_, context_);
    XRecordFreeContext(control_, context_);
    XSync(control_, False);  // the data connection is busy until the context ends
    XCloseDisplay(data_);
    XCloseDisplay(control_);
  }

  // Reads what has arrived, without waiting.
  void read() {
    pollfd readable{ConnectionNumber(data_), POLLIN, 0};
    while (poll(&readable, 1, 0) == 1) XRecordProcessReplies(data_);
  }
  std::vector<int> types;  // of the device events recorded so far

 private:
  static void intercept(XPointer closure, XRecordInterceptData* data) {
    if (data->category == XRecordFromServer) {
      reinterpret_cast<QuietRecordClient*>(closure)->types.push_back(data->data[0] & 0x7f);
    }
    XRecordFreeData(data);
  }

  Display* control_;
  Display* data_;
  XRecordContext context_ = 0;
};

// Runs the queue and reads records until `count` have arrived or `wait` passed.
void readRecords(platform::MainQueue& queue, QuietRecordClient& records, size_t count,
                 std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  while (records.types.size() < count && Clock::now() < deadline) {
    queue.runFor(std::chrono::milliseconds(10));
    records.read();
  }
}

TEST(FlushOnInputTest, HeldRecordsLeaveWithEachKeyAndButtonEvent) {
  test::VirtualDesktop desktop(test::VirtualDesktop::Options{});
  setenv("DISPLAY", desktop.display().c_str(), 1);
  platform::MainQueue queue;
  QuietRecordClient records;
  Display* injector = XOpenDisplay(nullptr);
  ASSERT_NE(injector, nullptr);
  std::unique_ptr<Display, decltype(&XCloseDisplay)> closeInjector(injector, &XCloseDisplay);
  auto click = [&] {
    XTestFakeButtonEvent(injector, 1, True, CurrentTime);
    XTestFakeButtonEvent(injector, 1, False, CurrentTime);
    XFlush(injector);
  };

  // Without it the server holds the records while no client is answered.
  click();
  readRecords(queue, records, 2, std::chrono::milliseconds(300));
  ASSERT_TRUE(records.types.empty())
      << "the server sent records unprompted; the test shows nothing";

  auto flush = linux_desktop::FlushOnInput::start(queue.context());
  ASSERT_NE(flush, nullptr);
  readRecords(queue, records, 2, std::chrono::seconds(10));
  ASSERT_EQ(records.types, (std::vector<int>{ButtonPress, ButtonRelease}));

  records.types.clear();
  click();
  // X key code 38 is the A key.
  XTestFakeKeyEvent(injector, 38, True, CurrentTime);
  XTestFakeKeyEvent(injector, 38, False, CurrentTime);
  XFlush(injector);
  readRecords(queue, records, 4, std::chrono::seconds(10));
  EXPECT_EQ(records.types, (std::vector<int>{ButtonPress, ButtonRelease, KeyPress, KeyRelease}));
}

}  // namespace
}  // namespace qc
