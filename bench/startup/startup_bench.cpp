// Start-up and memory of the application beside a bare GTK + WebKitGTK window of our own (bench/startup/
// peer_window.cpp) that loads a page of the same sizes through the same scheme, and the application with its
// web sandbox beside the application without it. The variants take turns, each start in a fresh home folder;
// each is timed from exec to the page's first command (the application's first start-up command opens its
// saved-connection file, the peer's first request opens a file of the same kind, and inotify sees either
// open), then after a pause the proportional set size of its whole process tree is summed.
//   startup_bench APP PEER PAGE_DIST [ROUNDS]   (under a display and a session bus: bench/startup.sh)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "protect/hidden.h"

// Starts each variant of the program in turn, times it until it opens a watched file, and weighs
// its processes. main() reads the page's sizes, which the peer is given as arguments, and calls
// Bench::run() for each variant in each round. A run creates a home folder, works out which file
// to watch, and leaves the start itself to measure(). The samples are grouped by variant name, and
// the table and the ratios are computed from those groups after the last round.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultRounds = 15;
constexpr auto kFirstCommandTimeout = std::chrono::seconds(30);
// Long enough for the first screen to settle after the first command.
constexpr auto kSettle = std::chrono::milliseconds(1500);

struct PageSizes {
  std::uintmax_t html = 0, script = 0, style = 0;
};

// The application page's document and the entry script and style sheet it names.
std::optional<PageSizes> page_sizes(const fs::path& dist) {
  // A missing index.html leaves the text empty, so the searches below fail and the result is
  // nullopt.
  std::ifstream in(dist / "index.html");
  std::stringstream text;
  text << in.rdbuf();
  const std::string html = text.str();
  std::smatch script, style;
  // The captured path leaves out the leading slash, because joining an absolute path to `dist`
  // would discard `dist`: "/assets/a.js" becomes dist/assets/a.js. The backslash before the last
  // quote keeps the parenthesis and quote from ending the raw string early.
  if (!std::regex_search(html, script, std::regex(R"(src="/(assets/[^"]+\.js)\")")) ||
      !std::regex_search(html, style, std::regex(R"(href="/(assets/[^"]+\.css)\")"))) {
    return std::nullopt;
  }
  std::error_code ec;
  PageSizes sizes{html.size(), fs::file_size(dist / script[1].str(), ec),
                  fs::file_size(dist / style[1].str(), ec)};
  if (ec) return std::nullopt;
  return sizes;
}

struct Variant {
  // Also the key under which samples and medians are stored, so it must be unique and match the
  // names given to `ratio` in main().
  std::string name;
  bool is_app;
  bool sandboxed;
};

struct Sample {
  double first_command_ms;
  double pss_mib;
};

// pid -> parent pid, as /proc stands now.
std::map<pid_t, pid_t> parents() {
  std::map<pid_t, pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    // Only the entries named entirely in digits are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // A process may end between the listing and this read; it is then left out.
    if (!std::getline(stat, line)) continue;
    // The command name stands in parentheses and may itself hold spaces or parentheses, so the
    // search is for the last one. In "42 (a) b) S 7" the rest begins at "S 7", giving state S and
    // parent 7.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    found[std::stoi(name)] = parent;
  }
  return found;
}

// Kibibytes of proportional set size of `root` and everything below it.
std::uintmax_t tree_pss_kib(pid_t root) {
  const auto parent_of = parents();
  std::vector<pid_t> tree{root};
  // The list grows while it is walked, so children of children are found too: with 11 below 10 and
  // 12 below 11, root 10 yields 10, 11, 12. It goes by index because push_back may move the
  // elements.
  for (std::size_t i = 0; i < tree.size(); ++i) {
    for (const auto& [pid, parent] : parent_of) {
      if (parent == tree[i]) tree.push_back(pid);
    }
  }
  // Proportional size splits each shared page among the processes that map it, so adding up the
  // tree does not count shared libraries several times over.
  std::uintmax_t total = 0;
  for (pid_t pid : tree) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    std::uintmax_t kib = 0;
    // Reads the first word of each line and skips the rest until the key is exactly "Pss:", so
    // longer keys such as "Pss_Anon:" do not count. A process that has gone, or whose file cannot
    // be read, adds nothing.
    while (rollup >> key) {
      if (key == "Pss:") {
        rollup >> kib;
        total += kib;
        break;
      }
      rollup.ignore(1 << 10, '\n');
    }
  }
  return total;
}

// Holds only what is the same for every start; whatever belongs to one start is made and dropped
// within run().
class Bench {
 public:
  Bench(fs::path app, fs::path peer, PageSizes sizes)
      : app_(std::move(app)), peer_(std::move(peer)), sizes_(sizes) {}

  std::optional<Sample> run(const Variant& variant) const {
    std::string pattern = (fs::temp_directory_path() / "cva-startup-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so `home` can be taken from it only
    // afterwards.
    if (!::mkdtemp(pattern.data())) return std::nullopt;
    const fs::path home = pattern;
    std::vector<std::string> env = environment_for(home);
    // Looks names up in the child's environment, not this process's, so that the record path is
    // worked out for the new home. The test for '=' makes "HOME" match "HOME=/tmp/x", giving
    // "/tmp/x", but not a longer name that starts the same way.
    const auto lookup = [&env](std::string_view name) -> std::optional<std::string> {
      for (const auto& entry : env) {
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
          return entry.substr(name.size() + 1);
        }
      }
      return std::nullopt;
    };
    std::optional<fs::path> signal;
    if (variant.is_app) {
      if (auto record = cva::connection_record_path(lookup)) signal = *record;
    } else {
      signal = home / "signal";
    }
    std::optional<Sample> sample;
    if (signal) sample = measure(variant, env, *signal);
    std::error_code ec;
    // Runs whether or not there is a sample; with the error code, a folder that cannot be removed
    // does not throw.
    fs::remove_all(home, ec);
    return sample;
  }

 private:
  std::vector<std::string> environment_for(const fs::path& home) const {
    // Starts empty, so the child inherits only the four variables named below, and those only if
    // they are set.
    std::vector<std::string> env;
    for (const char* name : {"PATH", "DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS"}) {
      if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    for (const char* dir : {"config", "data", "cache", "runtime"}) fs::create_directories(home / dir);
    // The XDG rules require a runtime folder that only its owner can access.
    fs::permissions(home / "runtime", fs::perms::owner_all);
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    env.push_back("XDG_DATA_HOME=" + (home / "data").string());
    env.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
    env.push_back("XDG_RUNTIME_DIR=" + (home / "runtime").string());
    // As in the window tests: Xvfb has no GPU.
    env.push_back("WEBKIT_DISABLE_COMPOSITING_MODE=1");
    env.push_back("LIBGL_ALWAYS_SOFTWARE=1");
    return env;
  }

  std::optional<Sample> measure(const Variant& variant, const std::vector<std::string>& env,
                                const fs::path& signal) const {
    // A file the page's first command opens and finds damaged: the start goes on as without one.
    fs::create_directories(signal.parent_path());
    // The temporary stream is closed by the end of this statement, before the watch is added, so
    // this open is not taken for the program's. The file must exist by then, as inotify can only
    // watch an existing path.
    std::ofstream(signal) << "not a saved connection";
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, signal.c_str(), IN_OPEN) < 0) return std::nullopt;

    std::vector<std::string> args;
    if (variant.is_app) {
      args = {app_.string()};
      if (!variant.sandboxed) args.push_back("--no-web-sandbox");
    } else {
      // The peer reads these by position, and looks for the sandbox flag only in the fifth place,
      // after the three sizes.
      args = {peer_.string(), signal.string(), std::to_string(sizes_.html), std::to_string(sizes_.script),
              std::to_string(sizes_.style)};
      if (!variant.sandboxed) args.push_back("--no-web-sandbox");
    }
    std::vector<char*> argv;
    // These pointers lead into `args`, which must not change from here until the spawn.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_copy = env;
    std::vector<char*> envp;
    for (auto& entry : env_copy) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // With no group set, the child leads a new one whose number is its own pid. The kill below can
    // then signal the whole group without hitting the benchmark.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // Taken right before the spawn, so setting up the folders, the watch and the arguments is not
    // timed.
    const auto started = Clock::now();
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
      ::close(watch);
      return std::nullopt;
    }
    pollfd ready{watch, POLLIN, 0};
    // The watch was in place before the spawn, so an open that happens before this call is already
    // queued and returns at once. A result of 0 means the time ran out, and then no sample is
    // made.
    const int polled =
        ::poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(kFirstCommandTimeout).count()));
    // Read before the pause, which therefore does not count towards the start-up time.
    const auto commanded = Clock::now();
    ::close(watch);
    std::optional<Sample> sample;
    if (polled == 1) {
      std::this_thread::sleep_for(kSettle);
      // Memory is read while the processes still run, so this has to come before the kill. The sum
      // is in KiB: 204,800 becomes 200.0 MiB.
      sample = Sample{std::chrono::duration<double, std::milli>(commanded - started).count(),
                      static_cast<double>(tree_pss_kib(pid)) / 1024.0};
    }
    ::kill(-pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return sample;
  }

  fs::path app_, peer_;
  PageSizes sizes_;
};

// Takes a copy, so the caller's order is kept. For an even count it returns the upper of the two
// middle values: 3 for 1, 2, 3, 4. The list must not be empty, which main() ensures by requiring
// at least one round.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s APP PEER PAGE_DIST [ROUNDS]\n", argv[0]);
    return 2;
  }
  // Text that is not a number becomes 0, which the check below rejects.
  const int rounds = argc > 4 ? std::atoi(argv[4]) : kDefaultRounds;
  const auto sizes = page_sizes(argv[3]);
  if (!sizes || rounds < 1) {
    std::fprintf(stderr, "cannot read the page's sizes from %s\n", argv[3]);
    return 1;
  }
  const Bench bench(argv[1], argv[2], *sizes);
  const std::vector<Variant> variants = {{"application", true, true},
                                         {"peer window", false, true},
                                         {"application, no web sandbox", true, false}};
  std::map<std::string, std::vector<Sample>> samples;
  for (int round = 0; round < rounds; ++round) {
    // Each round starts with another variant, so none always runs first after the pause.
    for (std::size_t i = 0; i < variants.size(); ++i) {
      // With three variants, round 0 runs them as 0, 1, 2, round 1 as 1, 2, 0 and round 2 as 2, 0,
      // 1.
      const Variant& variant = variants[(i + round) % variants.size()];
      auto sample = bench.run(variant);
      // One failed start ends the whole run, so every variant that reaches the table has exactly
      // `rounds` samples.
      if (!sample) {
        std::fprintf(stderr, "%s: no first command within %lld s\n", variant.name.c_str(),
                     static_cast<long long>(kFirstCommandTimeout.count()));
        return 1;
      }
      samples[variant.name].push_back(*sample);
    }
  }
  std::printf("page of %ju + %ju + %ju bytes, %d rounds, medians (min-max)\n", sizes->html, sizes->script,
              sizes->style, rounds);
  std::printf("%-30s %26s %26s\n", "variant", "exec to first command, ms", "PSS of process tree, MiB");
  std::map<std::string, Sample> medians;
  for (const auto& variant : variants) {
    std::vector<double> times, pss;
    for (const auto& s : samples[variant.name]) {
      times.push_back(s.first_command_ms);
      pss.push_back(s.pss_mib);
    }
    medians[variant.name] = {median(times), median(pss)};
    // Median and range are first joined into one text, so that the table can pad them as a single
    // column.
    char time_text[64], pss_text[64];
    std::snprintf(time_text, sizeof time_text, "%.0f (%.0f-%.0f)", median(times),
                  *std::min_element(times.begin(), times.end()),
                  *std::max_element(times.begin(), times.end()));
    std::snprintf(pss_text, sizeof pss_text, "%.1f (%.1f-%.1f)", median(pss),
                  *std::min_element(pss.begin(), pss.end()), *std::max_element(pss.begin(), pss.end()));
    std::printf("%-30s %26s %26s\n", variant.name.c_str(), time_text, pss_text);
  }
  // Divides the median of `over` by that of `under`: 600 ms against 400 ms prints 1.50, so above 1
  // means that `over` is slower or larger. A name not in `medians` would be inserted there with
  // zeros instead of failing.
  const auto ratio = [&](const char* name, const char* over, const char* under) {
    std::printf("%-46s time %.2f x   memory %.2f x\n", name,
                medians[over].first_command_ms / medians[under].first_command_ms,
                medians[over].pss_mib / medians[under].pss_mib);
  };
  ratio("application / peer window:", "application", "peer window");
  ratio("application with / without web sandbox:", "application", "application, no web sandbox");
  return 0;
}
