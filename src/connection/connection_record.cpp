#include "connection/connection_record.h"

#include <nlohmann/json.hpp>

#include "connection/backend_url.h"
#include "connection/connection_code.h"
#include "connection/connection_json.h"
#include "protect/hidden.h"
#include "protect/protected_file.h"

namespace cva {
namespace {

constexpr std::uint64_t kConnectionRecordVersion = 1;

}  // namespace

bool is_valid_connection_record(const ConnectionRecord& record) {
  return is_canonical_backend_url(record.backend_url) && is_valid_publishable_key(record.publishable_key);
}

Result<std::optional<ConnectionRecord>> load_connection_record(const std::filesystem::path& path,
                                                               KeySource& keys) {
  const SecretBytes entropy = connection_record_entropy();
  const ProtectedFileRead read = read_protected_file(path, entropy.span(), keys);
  switch (read.outcome) {
    case ProtectedFileRead::Outcome::absent:
    case ProtectedFileRead::Outcome::undecryptable:
      return std::optional<ConnectionRecord>();
    case ProtectedFileRead::Outcome::io_error:
      return AppError::io();
    case ProtectedFileRead::Outcome::plain:
      break;
  }
  const auto object = FlatJsonObject::parse(read.plain.span());
  if (!object || !object->has_exactly({"v", "backendUrl", "publishableKey"}))
    return std::optional<ConnectionRecord>();
  const std::uint64_t* version = object->integer("v");
  const SecretString* backend_url = object->string("backendUrl");
  const SecretString* publishable_key = object->string("publishableKey");
  if (!version || !backend_url || !publishable_key || *version != kConnectionRecordVersion) {
    return std::optional<ConnectionRecord>();
  }
  ConnectionRecord record{std::string(backend_url->view()), std::string(publishable_key->view())};
  if (!is_valid_connection_record(record)) return std::optional<ConnectionRecord>();
  return std::optional<ConnectionRecord>(std::move(record));
}

Result<void> write_connection_record(const std::filesystem::path& path, const ConnectionRecord& record,
                                     KeySource& keys) {
  SecretString text;
  try {
    // Ordered, so the members stand in the record's own order.
    std::string dumped = nlohmann::ordered_json{{"v", kConnectionRecordVersion},
                                                {"backendUrl", record.backend_url},
                                                {"publishableKey", record.publishable_key}}
                             .dump();
    text = SecretString(dumped);
    secure_zero(dumped.data(), dumped.size());
  } catch (const nlohmann::json::exception&) {
    return AppError::internal();
  }
  const SecretBytes entropy = connection_record_entropy();
  return write_protected_file(path, text.bytes().span(), entropy.span(), ProtectionScope::user, keys);
}

}  // namespace cva
