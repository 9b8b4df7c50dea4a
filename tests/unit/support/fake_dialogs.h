/*
 * Lets commands that open file dialogs run without a screen. A test queues its answers, each
 * dialog call records its arguments and takes the oldest answer at once, and the test then reads
 * the records.
 */
#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "commands/dialogs.h"

namespace cva::test {

// Answers the file dialogs from queued answers, as a user would; an empty queue is a cancel. Records what
// each dialog was asked to show. Commands call it from worker threads.
class FakeDialogs final : public Dialogs {
 public:
  using Answer = std::optional<std::filesystem::path>;
  struct SaveCall {
    std::filesystem::path start_folder;
    std::string suggested_name;
    FileFilter filter;
  };

  // Queue the answer before the command runs: a dialog call does not wait, so a late answer would
  // be left for the next dialog.
  void answer_pick(Answer path) {
    std::lock_guard lock(mutex_);
    picks_.push_back(std::move(path));
  }
  void answer_save(Answer path) {
    std::lock_guard lock(mutex_);
    saves_.push_back(std::move(path));
  }
  void answer_replace(bool yes) {
    std::lock_guard lock(mutex_);
    replace_answers_.push_back(yes);
  }

  // Returns a copy made under the lock, so the caller can go through it while commands still add
  // calls.
  std::vector<FileFilter> pick_calls() {
    std::lock_guard lock(mutex_);
    return pick_calls_;
  }
  std::vector<SaveCall> save_calls() {
    std::lock_guard lock(mutex_);
    return save_calls_;
  }
  std::vector<std::filesystem::path> replace_questions() {
    std::lock_guard lock(mutex_);
    return replace_questions_;
  }

  Answer pick_file(const FileFilter& filter) override {
    std::lock_guard lock(mutex_);
    pick_calls_.push_back(filter);
    return take(picks_);
  }
  Answer save_file(const std::filesystem::path& start_folder, const std::string& suggested_name,
                   const FileFilter& filter) override {
    std::lock_guard lock(mutex_);
    save_calls_.push_back({start_folder, suggested_name, filter});
    return take(saves_);
  }
  bool confirm_replace(const std::filesystem::path& path) override {
    std::lock_guard lock(mutex_);
    replace_questions_.push_back(path);
    // With nothing queued the answer is no, the counterpart of a cancelled dialog.
    if (replace_answers_.empty()) return false;
    const bool yes = replace_answers_.front();
    replace_answers_.pop_front();
    return yes;
  }

 private:
  // Call it with mutex_ held, as it does not lock. A queued nullopt also means cancel but is used
  // up, so a test can cancel one dialog and answer the next.
  static Answer take(std::deque<Answer>& queue) {
    if (queue.empty()) return std::nullopt;
    Answer answer = std::move(queue.front());
    queue.pop_front();
    return answer;
  }

  // Guards all the members below.
  std::mutex mutex_;
  std::deque<Answer> picks_;
  std::deque<Answer> saves_;
  std::deque<bool> replace_answers_;
  std::vector<FileFilter> pick_calls_;
  std::vector<SaveCall> save_calls_;
  std::vector<std::filesystem::path> replace_questions_;
};

}  // namespace cva::test
