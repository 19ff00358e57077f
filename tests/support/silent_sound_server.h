#pragma once

#include <string>

namespace qc::test {

// A Unix socket that takes connections and never answers: a sound server
// that hangs. Closed and removed when it goes.
class SilentSoundServer {
 public:
  explicit SilentSoundServer(std::string path);
  ~SilentSoundServer();
  SilentSoundServer(const SilentSoundServer&) = delete;
  SilentSoundServer& operator=(const SilentSoundServer&) = delete;

  bool listening() const { return listener_ >= 0; }
  // The value of PULSE_SERVER that points at it.
  std::string address() const { return "unix:" + path_; }

 private:
  std::string path_;
  int listener_ = -1;
};

}  // namespace qc::test
