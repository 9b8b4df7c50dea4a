#include "provision/deploy_functions.h"

namespace cva {

Result<void> deploy_functions(const ManagementApi& api, std::string_view project_ref,
                              const ServerBundle& bundle, const DeployProgress& progress) {
  const auto& functions = bundle.manifest.functions;
  for (std::size_t i = 0; i < functions.size(); ++i) {
    const BundleFunction& function = functions[i];
    progress("Function " + std::to_string(i + 1) + " of " + std::to_string(functions.size()));
    auto code = verify_function_file(bundle.dir, function);
    if (!code) return code.error();
    const WipedJson metadata = {{"entrypoint_path", WipedString(function.path)},
                                {"name", WipedString(function.name)},
                                {"verify_jwt", false}};
    JsonRequest request;
    request.method = HttpMethod::post;
    request.timeout = kFunctionUploadTimeout;
    const auto metadata_text = metadata.dump();
    request.multipart.push_back(
        {"metadata", std::nullopt, std::nullopt, Bytes(metadata_text.begin(), metadata_text.end())});
    request.multipart.push_back({"file", function.path, "application/octet-stream", std::move(*code)});
    const auto response = management_send(
        api, "/v1/projects/" + std::string(project_ref) + "/functions/deploy?slug=" + function.name,
        std::move(request));
    if (!response) return response.error();
    if (auto ok = management_status(*response); !ok) return ok.error();
  }
  return {};
}

}  // namespace cva
