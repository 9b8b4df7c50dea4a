#pragma once

#include <curl/curl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "commands/command_request.h"
#include "os/https_get.h"

extern char** environ;

namespace cva::test {

// The local stand-in for the maker's services and the platform, started for one test and stopped with it.
// It prints its facts as one JSON line; every service answers on its one port under its own host name.
class StandIn {
 public:
  StandIn() {
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addchdir_np(&actions, CVA_DEVSERVER_DIR);
    std::vector<std::string> args = {"node",     "node_modules/tsx/dist/cli.mjs", "src/bin.ts", "--port", "0",
                                     "--control"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const bool spawned = posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (!spawned) pid_ = -1;
    output_ = ::fdopen(out[0], "r");
    std::string line;
    for (int c; output_ && (c = std::fgetc(output_)) != EOF;) {
      if (c != '\n') {
        line += static_cast<char>(c);
        continue;
      }
      if (line.starts_with("{")) {
        facts_ = Json::parse(line, nullptr, false);
        break;
      }
      line.clear();
    }
  }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;
  ~StandIn() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (output_) std::fclose(output_);
  }

  bool ready() const { return facts_.is_object() && facts_.contains("caFile"); }

  // What a client needs to reach the stand-in's services by their real host names.
  HttpReach reach() const {
    return {.ca_file = facts_.value("caFile", ""), .connect_to = {facts_.value("connectTo", "")}};
  }

  struct Answer {
    long status = 0;
    Json body;
  };

  // A call of the control API: `path` below "/_devserver/", a JSON body for POST and PUT.
  Answer control(const std::string& method, const std::string& path, const Json& body = nullptr) const {
    Answer answer;
    CURL* curl = curl_easy_init();
    const std::string url = facts_.value("control", "") + path;
    const std::string text = body.is_null() ? std::string() : body.dump();
    std::string received;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, facts_.value("caFile", "").c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (!body.is_null()) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, text.c_str());
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char* data, std::size_t, std::size_t size, void* user) {
          static_cast<std::string*>(user)->append(data, size);
          return size;
        });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    answer.body = Json::parse(received, nullptr, false);
    return answer;
  }

  // The paths the stand-in was asked for under `host`, in order.
  std::vector<std::string> requested_paths(const std::string& host) const {
    std::vector<std::string> paths;
    const Answer log = control("GET", "requests?host=" + host);
    if (!log.body.is_array()) return {"(no request log)"};
    for (const auto& entry : log.body) paths.push_back(entry.value("path", ""));
    return paths;
  }

  // One request as a browser makes it, never following a redirect by itself: https to the platform's hosts
  // reaches the stand-in, plain http (the sign-in's way back to 127.0.0.1) goes where it says.
  struct Step {
    long status = 0;
    std::string location;
    std::string body;
  };
  Step browse(const std::string& url) const {
    Step step;
    CURL* curl = curl_easy_init();
    curl_slist* connect_to = curl_slist_append(nullptr, facts_.value("connectTo", "").c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, facts_.value("caFile", "").c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    if (url.starts_with("https://")) curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connect_to);
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char* data, std::size_t, std::size_t size, void* user) {
          static_cast<std::string*>(user)->append(data, size);
          return size;
        });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &step.body);
    if (curl_easy_perform(curl) == CURLE_OK) {
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &step.status);
      char* location = nullptr;
      curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
      if (location) step.location = location;
    }
    curl_slist_free_all(connect_to);
    curl_easy_cleanup(curl);
    return step;
  }

  const Json& facts() const { return facts_; }

 private:
  pid_t pid_ = -1;
  FILE* output_ = nullptr;
  Json facts_;
};

}  // namespace cva::test
