#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "commands/command_request.h"
#include "core/app_error.h"
#include "core/secret.h"
#include "os/environment.h"
#include "os/key_store.h"
#include "provision/setup_state.h"

namespace cva {

// The state file in the per-user product folder; "IO" when there is no such folder.
Result<std::filesystem::path> setup_state_path(const EnvLookup& env);

// The record as compact JSON, every key written in the record's order; "INTERNAL" unless v is 1 and the
// wizard step is valid, or when a text is not UTF-8.
Result<SecretString> serialise_setup_state(const SetupState& state);

// The record in `text`, or nothing when it is not a valid record. Missing keys read as absent (v and
// wizardStep must be there); a key given twice, a wrong type, an unknown step or provider name, a version
// other than 1, a wizard step outside 1..5 or anything after the object make it invalid; unknown keys are
// passed over.
std::optional<SetupState> parse_setup_state(std::span<const std::uint8_t> text);

// The stored record; nothing when there is no file or it is undecryptable or invalid; "IO" when it cannot be
// read.
Result<std::optional<SetupState>> load_setup_state(const std::filesystem::path& path, KeySource& keys);

// Replaces the file atomically; a failure leaves the previous file in place.
Result<void> save_setup_state(const std::filesystem::path& path, const SetupState& state, KeySource& keys);

// The record without its four secret fields, as the page may read it.
Json setup_state_view(const SetupState& state);

}  // namespace cva
