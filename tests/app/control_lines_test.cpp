#include "app/control_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qc {
namespace {

using enum ControlCommand;

std::vector<ControlCommand> commandsRead(const std::string& input) {
  std::vector<ControlCommand> commands;
  std::FILE* stream = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
  if (!stream) {
    ADD_FAILURE() << "fmemopen failed";
    return commands;
  }
  readControlLines(stream, [&](ControlCommand command) { commands.push_back(command); });
  std::fclose(stream);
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    EXPECT_EQ(commandsRead(c.input), c.commands);
  }
}

}  // namespace
}  // namespace qc
