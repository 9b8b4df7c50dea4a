#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_request.h"
#include "provision/setup_state.h"

namespace cva {

// The progress messages of one run, {"step", "status", "done", "total", "detail"} in this order, and the
// count of finished steps they carry.
class StepProgress {
 public:
  StepProgress(ProgressChannel channel, std::uint32_t total) : channel_(std::move(channel)), total_(total) {}

  // A step begins, or moves on to one of its items; the detail is kept for a failure that may follow.
  void active(ProvisionStep step, std::optional<std::string> detail = std::nullopt);
  // One more step finished.
  void finished(ProvisionStep step);
  // The step ended the run; its detail is that of its last "active" message.
  void failed(ProvisionStep step);

  std::uint32_t done() const { return done_; }

 private:
  void send(ProvisionStep step, std::string_view status, const std::optional<std::string>& detail) const;

  ProgressChannel channel_;
  std::uint32_t done_ = 0;
  std::uint32_t total_ = 0;
  std::optional<ProvisionStep> step_;
  std::optional<std::string> detail_;
};

}  // namespace cva
