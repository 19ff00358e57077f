#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

#include <string>
#include <vector>
#include "support/child_process.h"

namespace qc::test {

// What ffprobe and ffmpeg make of a recorded file.

// A command's standard output once it has exited (empty when it fails to).
std::string commandOutput(const std::vector<std::string>& argv,
                          const ChildProcess::Environment& environment = {});

// `ffprobe -show_streams -show_format` as JSON.
nlohmann::json probeStreams(const std::string& path);
// Presentation times of the video frames, in seconds, in decode order.
std::vector<double> videoFrameTimes(const std::string& path);
// What a full decode writes on stderr at level "error": empty for a sound file.
std::string decodeErrors(const std::string& path);
// The same, decoded as `ffmpeg -i FILE -f null -` does by default, at the
// stream's nominal frame rate: a frame off that rate's grid shows as an error.
std::string decodeErrorsAtNominalRate(const std::string& path);
// Where the last packet of a stream ends (its time plus its duration), in
// seconds; selector as ffprobe takes it ("v:0").
double packetsEnd(const std::string& path, const std::string& selector);
// The file's length as GStreamer's discoverer reports it, in seconds; none
// when it reports none. A fragmented file's length comes from its header.
std::optional<double> discoveredDuration(const std::string& path);
// The types of the file's top-level boxes, in order.
std::vector<std::string> topLevelBoxes(const std::string& path);

// The file's first sound track as mono samples at kSoundRate from the file's
// time 0, where the video's times are counted from too.
constexpr int kSoundRate = 48000;
std::vector<float> decodedSound(const std::string& path);
// Seconds from the file's time 0 to the first sound at least `loud`; none
// when the track never gets that loud.
std::optional<double> soundOnset(const std::string& path, float loud);

struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
};
std::optional<Rgb> rgbFromHex(const std::string& hex);
std::ostream& operator<<(std::ostream& stream, const Rgb& colour);
bool closeTo(const Rgb& seen, const Rgb& expected, int tolerance = 40);

// One decoded video frame as packed RGB.
class DecodedFrame {
 public:
  // The frame shown at `seconds` into the file (before its end when negative).
  static std::optional<DecodedFrame> at(const std::string& path, double seconds, int width,
                                        int height);
  Rgb pixel(int x, int y) const;

 private:
  DecodedFrame(std::string bytes, int width) : bytes_(std::move(bytes)), width_(width) {}
  std::string bytes_;
  int width_;
};

}  // namespace qc::test
