#include "provision/step_progress.h"

#include <limits>

namespace cva {

void StepProgress::active(ProvisionStep step, std::optional<std::string> detail) {
  step_ = step;
  detail_ = std::move(detail);
  send(step, "active", detail_);
}

void StepProgress::finished(ProvisionStep step) {
  if (done_ < std::numeric_limits<std::uint32_t>::max()) ++done_;
  step_.reset();
  detail_.reset();
  send(step, "done", std::nullopt);
}

void StepProgress::failed(ProvisionStep step) {
  // Only the failing step's own "active" messages say where it stopped.
  const std::optional<std::string> detail = step_ == step ? detail_ : std::nullopt;
  send(step, "failed", detail);
  step_.reset();
  detail_.reset();
}

void StepProgress::send(ProvisionStep step, std::string_view status,
                        const std::optional<std::string>& detail) const {
  Json message = Json::object();
  message["step"] = std::string(provision_step_name(step));
  message["status"] = std::string(status);
  message["done"] = done_;
  message["total"] = total_;
  message["detail"] = detail ? Json(*detail) : Json(nullptr);
  channel_.send(std::move(message));
}

}  // namespace cva
