#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "core/app_error.h"
#include "provision/management_api.h"
#include "provision/server_bundle.h"

namespace cva {

inline constexpr std::chrono::seconds kFunctionUploadTimeout{120};

// Told "Function i of n" before each upload.
using DeployProgress = std::function<void(std::string_view detail)>;

// Uploads every function of the bundle to the project, one after another in the bundle's order, each read
// again through the verified read; the first failure stops the deployment, and functions already deployed
// stay deployed.
Result<void> deploy_functions(const ManagementApi& api, std::string_view project_ref,
                              const ServerBundle& bundle, const DeployProgress& progress);

}  // namespace cva
