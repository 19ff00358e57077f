#include "app/control_lines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include <string>
#include <vector>

#include "app/control_line_watch.h"
#include "platform/main_queue.h"

namespace qc {
namespace {

using enum ControlCommand;

// Both ends of a pipe, closed with the object.
struct Pipe {
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    readEnd = fds[0];
    writeEnd = fds[1];
  }
  ~Pipe() {
    closeWriteEnd();
    ::close(readEnd);
  }
  void write(const std::string& text) {
    EXPECT_EQ(::write(writeEnd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void closeWriteEnd() {
    if (writeEnd >= 0) ::close(writeEnd);
    writeEnd = -1;
  }
  int readEnd = -1;
  int writeEnd = -1;
};

// Runs the queue's ready work, the watch's reads among it, until none is left.
void runReadyWork(platform::MainQueue& queue) {
  while (queue.context().poll() > 0) {
  }
}

enum class Input { pipe, file };

// The commands a watch hands on for the whole input, given through a pipe
// whose writer has closed it, or as a file (which epoll does not watch).
std::vector<ControlCommand> commandsRead(const std::string& input, Input kind) {
  platform::MainQueue queue;
  std::vector<ControlCommand> commands;
  const auto collect = [&](ControlCommand command) { commands.push_back(command); };
  if (kind == Input::pipe) {
    Pipe pipe;
    pipe.write(input);
    pipe.closeWriteEnd();
    ControlLineWatch watch(queue, pipe.readEnd, collect);
    runReadyWork(queue);
  } else {
    std::FILE* file = std::tmpfile();
    EXPECT_EQ(std::fwrite(input.data(), 1, input.size(), file), input.size());
    std::fflush(file);
    std::rewind(file);
    ControlLineWatch watch(queue, fileno(file), collect);
    runReadyWork(queue);
    std::fclose(file);
  }
  return commands;
}

TEST(ControlLines, TrimmedExactWordsActAndEverythingElseIsIgnored) {
  struct Case {
    std::string input;
    std::vector<ControlCommand> commands;
  };
  const std::vector<Case> cases = {
      {"pause\n", {pause}},
      {"   pause\r\n", {pause}},
      {"\tresume   \n", {resume}},
      {"resume", {resume}},                              // the last line needs no newline
      {"\xe3\x80\x80pause\xc2\xa0\xc2\x85\n", {pause}},  // ideographic space, NBSP, NEL
      {"\xe2\x80\x8bpause\n", {}},                       // a zero-width space is not white space
      {"Pause\nPAUSE\nResume\n", {}},
      {"pause now\nresume please\npaus\nre sume\n", {}},
      {"\n\n   \r\n", {}},
      {"\xffpause\npause\xc0\x80\n", {}},  // not UTF-8
      {"pause\npause\npause\nresume\n", {pause, pause, pause, resume}},
      {"pause" + std::string(300, ' ') + "\nresume\n", {pause, resume}},
      {std::string(254, ' ') + "pause\n", {}},  // split after 255 bytes: " ...p" and "ause"
      {std::string(250, ' ') + "pause\n", {pause}},
      {std::string("pause\0junk\n", 11), {pause}},  // a piece is read as a C string
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    EXPECT_EQ(commandsRead(c.input, Input::pipe), c.commands);
    EXPECT_EQ(commandsRead(c.input, Input::file), c.commands);
  }
}

TEST(ControlLines, PiecesDoNotDependOnHowTheBytesArrive) {
  ControlLinePieces pieces;
  std::vector<std::string> seen;
  const auto collect = [&](std::string_view piece) { seen.emplace_back(piece); };
  const std::vector<std::string> parts = {
      "pa", "use\nres", "ume\n", std::string(200, 'x'), std::string(100, 'y'), "tail"};
  for (const std::string& part : parts) {
    pieces.append(part, collect);
  }
  pieces.finish(collect);
  const std::vector<std::string> expected = {"pause\n", "resume\n",
                                             std::string(200, 'x') + std::string(55, 'y'),
                                             std::string(45, 'y') + "tail"};
  EXPECT_EQ(seen, expected);
}

TEST(ControlLineWatch, HandsOnLinesAsTheyComeAndNothingOnceDestroyed) {
  Pipe pipe;
  platform::MainQueue queue;
  std::vector<ControlCommand> commands;
  auto watch = std::make_unique<ControlLineWatch>(
      queue, pipe.readEnd, [&](ControlCommand command) { commands.push_back(command); });
  runReadyWork(queue);
  EXPECT_TRUE(commands.empty());
  pipe.write("pause\nresu");
  runReadyWork(queue);
  EXPECT_EQ(commands, std::vector<ControlCommand>{pause});
  pipe.write("me\n");
  runReadyWork(queue);
  EXPECT_EQ(commands, (std::vector<ControlCommand>{pause, resume}));
  // The write end stays open: the watch ends without the input's end.
  watch.reset();
  pipe.write("pause\n");
  runReadyWork(queue);
  EXPECT_EQ(commands, (std::vector<ControlCommand>{pause, resume}));
  // The descriptor is still the pipe's, not closed by the watch.
  EXPECT_EQ(fcntl(pipe.readEnd, F_GETFD), FD_CLOEXEC);
}

}  // namespace
}  // namespace qc
