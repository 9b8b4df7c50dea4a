// The host's upload commands for one file, over a pipe: bench/upload_e2e_bench.sh drives the page's upload code
// in Node and reaches the real upload_pick, upload_hash and upload_read through this program.
//
// Usage: upload_host_pipe <file>. The file is picked at start. Requests, one a line on stdin:
//   "hash"                  -> "<64 hex>\n", or "! <code>\n"
//   "read <offset> <len>"   -> "+" and exactly len bytes, or "! <code>\n"
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "support/command_harness.h"
#include "support/fake_dialogs.h"

namespace {

using cva::CommandReply;

void fail(const CommandReply& reply) {
  std::cout << "! " << (reply.kind == CommandReply::Kind::Failure ? reply.value.get<std::string>() : "reply") << "\n"
            << std::flush;
}

// The harness keeps every reply; a read's bytes are dropped once written, so memory stays at one piece.
void forget(cva::test::CommandHarness& harness, std::size_t call) {
  harness.answers[call].reset();
  harness.replies.clear();
  harness.events.clear();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: upload_host_pipe <file>\n";
    return 2;
  }
  cva::test::CommandHarness harness;
  auto dialogs = std::make_shared<cva::test::FakeDialogs>();
  dialogs->answer_pick(std::filesystem::path(argv[1]));
  harness.ctx.dialogs = dialogs;
  const CommandReply pick = harness.call_and_wait("upload_pick", {{"extensions", {"pdf"}}});
  if (!pick.value.is_object() || !pick.value["handle"].is_string()) {
    std::cerr << "the file could not be picked\n";
    return 1;
  }
  const std::string handle = pick.value["handle"];
  std::ios::sync_with_stdio(false);
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "hash") {
      const std::size_t call =
          harness.start("upload_hash", {{"handle", handle}, {"onProgress", cva::test::channel_arg(1)}});
      const CommandReply reply = harness.wait_for(call);
      if (reply.kind != CommandReply::Kind::Value) fail(reply);
      else std::cout << reply.value["sha256"].get<std::string>() << "\n" << std::flush;
      forget(harness, call);
    } else if (verb == "read") {
      std::uint64_t offset = 0, length = 0;
      words >> offset >> length;
      const std::size_t call = harness.start("upload_read", {{"handle", handle}, {"offset", offset}, {"length", length}});
      const CommandReply reply = harness.wait_for(call);
      if (reply.kind != CommandReply::Kind::Binary) {
        fail(reply);
      } else {
        std::cout << '+';
        std::cout.write(reinterpret_cast<const char*>(reply.bytes.data()), static_cast<std::streamsize>(reply.bytes.size()));
        std::cout << std::flush;
      }
      forget(harness, call);
    }
  }
  return 0;
}
