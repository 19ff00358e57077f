#include "support/recorded_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qc::test {
using namespace std::chrono_literals;

std::string commandOutput(const std::vector<std::string>& argv,
                          const ChildProcess::Environment& environment) {
  ChildProcess process(argv, environment);
  process.closeStdin();
  if (process.waitForExit(120s) != 0 || !process.waitForOutputEnd(10s)) return "";
  return process.stdoutText();
}

nlohmann::json probeStreams(const std::string& path) {
  const std::string text = commandOutput(
      {"ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", path});
  return nlohmann::json::parse(text, nullptr, false);
}

std::vector<double> videoFrameTimes(const std::string& path) {
  const std::string text =
      commandOutput({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                     "frame=best_effort_timestamp_time", "-of", "csv=p=0", path});
  std::vector<double> times;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) times.push_back(std::strtod(line.c_str(), nullptr));
  }
  return times;
}

namespace {

std::string nullDecodeErrors(const std::string& path, const std::vector<std::string>& options) {
  std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-i", path};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), {"-f", "null", "-"});
  ChildProcess process(argv);
  process.closeStdin();
  if (process.waitForExit(120s) != 0 || !process.waitForOutputEnd(10s)) {
    return "ffmpeg failed: " + process.stderrText();
  }
  return process.stderrText();
}

}  // namespace

std::string decodeErrors(const std::string& path) {
  // The file's own time base: frames closer than the nominal rate are
  // valid, and rounding them to it would make a false duplicate.
  return nullDecodeErrors(path, {"-enc_time_base", "-1"});
}

std::string decodeErrorsAtNominalRate(const std::string& path) {
  return nullDecodeErrors(path, {});
}

double packetsEnd(const std::string& path, const std::string& selector) {
  const std::string text =
      commandOutput({"ffprobe", "-v", "error", "-select_streams", selector, "-show_entries",
                     "packet=pts_time,duration_time", "-of", "csv=p=0", path});
  double end = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    char* rest = nullptr;
    const double time = std::strtod(line.c_str(), &rest);
    if (*rest == ',') end = std::max(end, time + std::strtod(rest + 1, nullptr));
  }
  return end;
}

std::optional<double> discoveredDuration(const std::string& path) {
  const std::string report = commandOutput({"gst-discoverer-1.0", path});
  const size_t at = report.find("Duration: ");
  int hours = 0;
  int minutes = 0;
  double seconds = 0;
  if (at == std::string::npos ||
      std::sscanf(report.c_str() + at, "Duration: %d:%d:%lf", &hours, &minutes, &seconds) != 3) {
    return std::nullopt;
  }
  return hours * 3600.0 + minutes * 60.0 + seconds;
}

std::vector<std::string> topLevelBoxes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::string> types;
  for (unsigned char header[16]; file.read(reinterpret_cast<char*>(header), 8);) {
    uint64_t size = uint64_t(header[0]) << 24 | header[1] << 16 | header[2] << 8 | header[3];
    if (size == 1 && file.read(reinterpret_cast<char*>(header + 8), 8)) {
      size = 0;
      for (int index = 8; index < 16; ++index) size = size << 8 | header[index];
      file.seekg(-8, std::ios::cur);
    }
    types.emplace_back(reinterpret_cast<char*>(header + 4), 4);
    if (size < 8) break;
    file.seekg(static_cast<std::streamoff>(size) - 8, std::ios::cur);
  }
  return types;
}

std::vector<float> decodedSound(const std::string& path) {
  const std::string bytes =
      commandOutput({"ffmpeg", "-nostdin", "-v", "error", "-copyts", "-i", path, "-map", "0:a:0",
                     "-ac", "1", "-ar", std::to_string(kSoundRate), "-af",
                     "aresample=async=1:first_pts=0", "-f", "f32le", "-"});
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

std::optional<double> soundOnset(const std::string& path, float loud) {
  const std::vector<float> samples = decodedSound(path);
  const auto first = std::find_if(samples.begin(), samples.end(),
                                  [loud](float sample) { return std::fabs(sample) >= loud; });
  if (first == samples.end()) return std::nullopt;
  return static_cast<double>(first - samples.begin()) / kSoundRate;
}

std::optional<Rgb> rgbFromHex(const std::string& hex) {
  if (hex.size() != 6) return std::nullopt;
  const unsigned long value = std::strtoul(hex.c_str(), nullptr, 16);
  return Rgb{static_cast<int>(value >> 16 & 0xff), static_cast<int>(value >> 8 & 0xff),
             static_cast<int>(value & 0xff)};
}

std::ostream& operator<<(std::ostream& stream, const Rgb& colour) {
  return stream << "rgb(" << colour.red << ", " << colour.green << ", " << colour.blue << ")";
}

bool closeTo(const Rgb& seen, const Rgb& expected, int tolerance) {
  return std::abs(seen.red - expected.red) <= tolerance &&
         std::abs(seen.green - expected.green) <= tolerance &&
         std::abs(seen.blue - expected.blue) <= tolerance;
}

std::optional<DecodedFrame> DecodedFrame::at(const std::string& path, double seconds, int width,
                                             int height) {
  std::string bytes = commandOutput(
      {"ffmpeg", "-nostdin", "-v", "error", seconds < 0 ? "-sseof" : "-ss", std::to_string(seconds),
       "-i", path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  if (bytes.size() != static_cast<size_t>(width) * height * 3) return std::nullopt;
  return DecodedFrame(std::move(bytes), width);
}

Rgb DecodedFrame::pixel(int x, int y) const {
  const size_t offset = (static_cast<size_t>(y) * width_ + x) * 3;
  auto byte = [&](size_t i) { return static_cast<int>(static_cast<unsigned char>(bytes_[i])); };
  return Rgb{byte(offset), byte(offset + 1), byte(offset + 2)};
}

}  // namespace qc::test
