#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/guarded.h"

namespace cva {

// The opaque name under which the page holds a host-side entry (an upload source, a preview): 32 lowercase
// hex digits of 16 fresh random bytes, so a handle is never made twice.
class HandleId {
 public:
  static HandleId make();
  // Any other form than 32 of "0"-"9" and "a"-"f" is "NOT_ALLOWED".
  static Result<HandleId> parse(std::string_view text);

  const std::string& text() const { return text_; }
  friend bool operator==(const HandleId&, const HandleId&) = default;

 private:
  explicit HandleId(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

// A state's entries in the order they were made, oldest first. An entry is shared, so work that still runs on
// it keeps it alive after it leaves the list.
template <class Entry>
using HandleList = std::vector<std::pair<HandleId, std::shared_ptr<Entry>>>;

// The entry under `handle` in a state that keeps its HandleList as `entries`. The form is checked before the
// lock is taken, and the lock is released before the caller uses the entry. "NOT_ALLOWED" for a malformed or
// unknown handle.
template <class State>
auto find_by_handle(Guarded<State>& state, std::string_view handle)
    -> Result<typename decltype(State::entries)::value_type::second_type> {
  auto id = HandleId::parse(handle);
  if (!id) return id.error();
  auto guard = lock_state(state);
  if (!guard) return guard.error();
  for (const auto& [key, entry] : (*guard)->entries) {
    if (key == *id) return entry;
  }
  return AppError::not_allowed();
}

}  // namespace cva
