// A scripted system for the provisioning sequences: files that exist, listable folders,
// the environment, and answers of winget, `where`, `reg` and the tools themselves. Its
// search-path lookup walks PATH over those files, so a PATH change is seen as on a real
// system. Every started program is recorded.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/path.h"
#include "tools/package_installer.h"
#include "tools/tool_host.h"

namespace tunevane::testing {

// The system folder both sequences search, and the commands they share, as the host
// records them.
inline constexpr const char* kSystem = "C:\\Windows\\system32";
// The folder the program was started from.
inline constexpr const char* kLaunch = "C:\\Users\\dj\\Downloads";
inline constexpr const char* kWingetReset = "winget source reset --force";
inline constexpr const char* kRegMachine =
    "C:\\Windows\\system32\\reg.exe query HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment /v Path";
inline constexpr const char* kRegUser = "C:\\Windows\\system32\\reg.exe query HKCU\\Environment /v Path";

class FakeToolHost final : public tools::ToolHost {
 public:
  // A Windows system by default.
  platform::ToolPlatform platform{true, PathStyle::windows, ';', kSystem, kLaunch};
  std::map<std::string, std::string, std::less<>> env;
  std::set<std::string> files;
  // Files that the lookup passes over (as a file without an executable extension).
  std::set<std::string> unrunnable;
  // Paths whose status query fails with another error than "missing".
  std::set<std::string> statFails;
  std::map<std::string, std::vector<platform::DirEntry>> folders;
  // Programs (paths) whose run fails with "exit status 1".
  std::set<std::string> failing;
  // Output of "<tool> --version" / "ffmpeg -version", by the tool's name.
  std::map<std::string, std::string> versionOutput{
      {"yt-dlp", "2024.08.06\r\n"}, {"ffmpeg", "ffmpeg version 7.0-full_build\r\nbuilt with gcc\r\n"},
      {"deno", "deno 2.1.4 (stable, release, x86_64-pc-windows-msvc)\r\nv8 13.0.245.12\r\n"}};
  // Output of "<system folder>\\where.exe <name>" by name; no entry: `where` fails.
  std::map<std::string, std::string> whereOutput;
  // Output of "<system folder>\\reg.exe query <root\key> /v <name>" by "<root\key>|<name>";
  // no entry: fails.
  std::map<std::string, std::string> regOutput;
  // How the host reads what `reg` and `where` print; as it is by default.
  std::function<std::string(std::string_view)> consoleText;
  // What "winget install ... --id <id>" does.
  std::function<void(FakeToolHost&, const std::string& id)> onInstall;
  // What "winget upgrade --id <id> ..." and "<yt-dlp> -U" (by the tool's path) do, and how
  // they end; without one they succeed and change nothing.
  std::function<platform::ChildOutcome(FakeToolHost&, const std::string& id)> onUpgrade;
  std::function<platform::ChildOutcome(FakeToolHost&, const std::string& path)> onSelfUpdate;

  // The run's installer over this host: its winget starts are recorded as every other.
  tools::WingetInstaller winget{*this};

  platform::ToolPlatform facts() const override { return platform; }

  // Called at the start of every lookup, outside the host's lock.
  std::function<void()> onLookup;

  Result<std::string> findProgram(const std::string& name) override {
    if (onLookup) onLookup();
    std::lock_guard lock(mutex_);
    ++lookups_;
    return lookPath(name);
  }

  platform::ProcessResult run(const platform::ProcessSpec& spec) override {
    std::unique_lock lock(mutex_);
    specs_.push_back(spec);
    std::string line = spec.program;
    for (const std::string& arg : spec.args) line += " " + arg;
    commands_.push_back(line);
    platform::ProcessResult result;
    const auto exitOne = [&] { result.status = platform::ChildOutcome::exited(1); };
    if (spec.program == "winget") {
      if (!spec.args.empty() && spec.args[0] == "install" && onInstall) {
        lock.unlock();
        onInstall(*this, spec.args.at(3));
      }
      if (!spec.args.empty() && spec.args[0] == "upgrade" && onUpgrade) {
        lock.unlock();
        result.status = onUpgrade(*this, spec.args.at(2));
      }
      return result;
    }
    if (spec.program == systemProgram("where")) {
      auto it = whereOutput.find(spec.args.at(0));
      if (it == whereOutput.end()) exitOne(); else result.out = it->second;
      return result;
    }
    if (spec.program == systemProgram("reg")) {
      auto it = regOutput.find(spec.args.at(1) + "|" + spec.args.at(3));
      if (it == regOutput.end()) exitOne(); else result.out = it->second;
      return result;
    }
    // The tools: a bare name is looked up as the child starts.
    Result<std::string> path = lookPath(spec.program);
    if (!path || !files.contains(*path)) {
      result.status = platform::ChildOutcome::notRun(
          Error("exec: \"" + spec.program + "\": executable file not found in PATH"));
      return result;
    }
    if (failing.contains(*path)) {
      exitOne();
      return result;
    }
    if (spec.args.size() == 1 && spec.args[0] == "-U") {
      if (onSelfUpdate) {
        lock.unlock();
        result.status = onSelfUpdate(*this, *path);
      }
      return result;
    }
    const std::string stem = path->ends_with(".exe") ? path->substr(0, path->size() - 4) : *path;
    for (const auto& [tool, output] : versionOutput) {
      if (stem.ends_with(tool)) result.out = output;
    }
    return result;
  }

  Result<platform::EntryKind> statPath(const std::string& path) override {
    std::lock_guard lock(mutex_);
    if (statFails.contains(path)) return fail("access denied");
    if (files.contains(path)) return platform::EntryKind::file;
    return fail("not found", ErrorKind::missing);
  }

  Result<std::vector<platform::DirEntry>> listDirectory(const std::string& path) override {
    std::lock_guard lock(mutex_);
    listed_.push_back(path);
    auto it = folders.find(path);
    if (it == folders.end()) return fail("cannot list " + path);
    return it->second;
  }

  std::string consoleProgramText(std::string_view bytes) const override {
    return consoleText ? consoleText(bytes) : std::string(bytes);
  }

  std::optional<std::string> getEnv(std::string_view name) const override {
    std::lock_guard lock(mutex_);
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  }

  Status setEnv(std::string_view name, std::string_view value) override {
    std::lock_guard lock(mutex_);
    env[std::string(name)] = std::string(value);
    return {};
  }

  // The full path of a program of the system folder.
  std::string systemProgram(const std::string& name) const {
    return joinPath({platform.systemFolder, name + ".exe"}, platform.pathStyle);
  }

  // The full path a tool has in `dir`.
  std::string toolIn(const std::string& dir, const std::string& name) const {
    return joinPath({dir, platform.windowsTools ? name + ".exe" : name}, platform.pathStyle);
  }
  void installTool(const std::string& dir, const std::string& name) {
    std::lock_guard lock(mutex_);
    files.insert(toolIn(dir, name));
  }

  int lookups() const { std::lock_guard lock(mutex_); return lookups_; }
  std::vector<std::string> commands() const { std::lock_guard lock(mutex_); return commands_; }
  std::vector<platform::ProcessSpec> specs() const { std::lock_guard lock(mutex_); return specs_; }
  std::vector<std::string> listed() const { std::lock_guard lock(mutex_); return listed_; }
  std::string path() const { return getEnv("PATH").value_or("<unset>"); }

 private:
  // Caller holds mutex_.
  Result<std::string> lookPath(const std::string& name) const {
    if (name.find_first_of(platform.windowsTools ? "\\/:" : "/") != std::string::npos) return name;
    auto it = env.find(std::string_view("PATH"));
    std::string_view rest = it == env.end() ? std::string_view() : std::string_view(it->second);
    while (true) {
      const std::size_t end = rest.find(platform.pathListSeparator);
      const std::string dir(rest.substr(0, end));
      if (!dir.empty()) {
        const std::string candidate = toolIn(dir, name);
        if (files.contains(candidate) && !unrunnable.contains(candidate)) return candidate;
      }
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    return fail("exec: \"" + name + "\": executable file not found in PATH");
  }

  mutable std::mutex mutex_;
  int lookups_ = 0;
  std::vector<std::string> commands_;
  std::vector<platform::ProcessSpec> specs_;
  std::vector<std::string> listed_;
};

// "reg query" output in the Windows form, as Wine's and Windows' reg.exe print it.
inline std::string regQueryOutput(const std::string& key, const std::string& name,
                                  const std::string& data) {
  return "\r\n" + key + "\r\n    " + name + "    REG_EXPAND_SZ    " + data + "\r\n\r\n";
}

inline constexpr const char* kMachineEnvKey =
    "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment|Path";
inline constexpr const char* kUserEnvKey = "HKCU\\Environment|Path";

}  // namespace tunevane::testing
