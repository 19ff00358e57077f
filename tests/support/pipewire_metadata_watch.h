#pragma once

#include <memory>
#include <string>

namespace qc::test {

// A connection to a PipeWire daemon that notes the metadata objects it lists.
// WirePlumber publishes its "default" metadata once it has connected and
// loaded its modules, so a test desktop waits for that name before anything
// needs streams linked.
class PipeWireMetadataWatch {
 public:
  // Connects through the daemon's socket; throws when it does not accept.
  explicit PipeWireMetadataWatch(const std::string& socketPath);
  ~PipeWireMetadataWatch();
  PipeWireMetadataWatch(const PipeWireMetadataWatch&) = delete;
  PipeWireMetadataWatch& operator=(const PipeWireMetadataWatch&) = delete;

  // Takes in what the daemon has sent, without waiting; true once it has
  // listed a metadata object of that name.
  bool lists(const std::string& name);

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

// The daemon listens on the socket: a client connecting now is served. Its
// file appears before the daemon listens, so the file alone says nothing.
bool socketAccepts(const std::string& path);

}  // namespace qc::test
