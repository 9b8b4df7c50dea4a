#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace cva {

// Where tests reach a local stand-in in place of the real hosts; given to a client's constructor only, never
// read from the environment or from files.
struct HttpReach {
  std::filesystem::path ca_file;        // PEM roots trusted instead of the system's
  std::vector<std::string> connect_to;  // "HOST:PORT:CONNECT-HOST:CONNECT-PORT"
};

}  // namespace cva
