#include "app/quillory_capture.h"
#include "platform/main_queue.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  qc::platform::MainQueue mainQueue;
  auto platform = qc::platform::makeDesktopPlatform(mainQueue);
  return qc::runQuilloryCapture(argc, argv, *platform, mainQueue);
}
