#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/result.h"

namespace qc::linux_desktop {

// The ScreenCast portal's restore token: the user's grant, kept between runs
// in one small file of the user's state folder, one file for a screen and one
// for a window, so that a window's grant never replaces the screen's. Never follows a symlink in
// place of the folder or the file, so a planted link neither leaks nor
// redirects the token. Not thread-safe; one process writes it at a time.
class RestoreTokenStore {
 public:
  // What the user chose in the desktop's dialog.
  enum class Grant { screen, window };
  explicit RestoreTokenStore(std::filesystem::path folder, Grant grant = Grant::screen);

  // $XDG_STATE_HOME/quillorycapture, else ~/.local/state/quillorycapture.
  static std::filesystem::path defaultFolder();

  // The stored token; none when there is none or it is not a regular file.
  std::optional<std::string> load() const;
  // Replaces the stored token atomically (a reader sees the old or the new
  // one, also after a crash); the file is the user's alone (0600).
  platform::Result<void> save(const std::string& token) const;

  const std::filesystem::path& file() const { return file_; }
  Grant grant() const { return grant_; }

 private:
  Grant grant_;
  std::filesystem::path folder_;
  std::string fileName_;
  std::filesystem::path file_;
};

}  // namespace qc::linux_desktop
