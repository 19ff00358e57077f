#include "app/control_lines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "app/stdin_reader.h"

namespace qc {
namespace {

using enum ControlCommand;
using namespace std::chrono_literals;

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

std::vector<ControlCommand> commandsRead(const std::string& input) {
  Pipe pipe;
  pipe.write(input);
  pipe.closeWriteEnd();
  std::vector<ControlCommand> commands;
  readControlLines(pipe.readEnd, -1, [&](ControlCommand command) { commands.push_back(command); });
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
    EXPECT_EQ(commandsRead(c.input), c.commands);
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

TEST(StdinReader, EndsWhenDestroyedWhileTheInputStaysOpen) {
  Pipe pipe;
  std::promise<void> paused;
  auto reader = std::make_unique<StdinReader>(pipe.readEnd, [&](ControlCommand command) {
    if (command == pause) paused.set_value();
  });
  pipe.write("pause\n");
  ASSERT_EQ(paused.get_future().wait_for(10s), std::future_status::ready);
  // The write end stays open: only the reader's own wake-up can end it.
  auto destroyed = std::async(std::launch::async, [&] { reader.reset(); });
  EXPECT_EQ(destroyed.wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace qc
