#include "tools/tool_steps.h"

#include <vector>

#include "core/path.h"
#include "core/unicode_space.h"

namespace tunevane::tools {

platform::ProcessSpec inSystemFolder(const ToolHost& host, std::string program,
                                     std::vector<std::string> args) {
  platform::ProcessSpec spec;
  spec.program = std::move(program);
  spec.args = std::move(args);
  spec.workingDir = host.facts().systemFolder;
  return spec;
}

namespace {

// A Windows console program of the system folder, by its full path, both outputs
// captured together and read in the console's code page.
platform::ProcessResult runSystemProgram(ToolHost& host, std::string_view name,
                                         std::vector<std::string> args) {
  const platform::ToolPlatform facts = host.facts();
  platform::ProcessSpec spec = inSystemFolder(
      host, joinPath({facts.systemFolder, std::string(name) + ".exe"}, facts.pathStyle),
      std::move(args));
  spec.mergeOutput = true;
  platform::ProcessResult result = host.run(spec);
  result.out = host.consoleProgramText(result.out);
  return result;
}

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

// The same folder as the host spells and compares paths: Windows ignores letter case
// (ASCII is enough for the folders compared here) and a trailing separator.
bool sameFolder(const ToolHost& host, std::string_view a, std::string_view b) {
  const platform::ToolPlatform facts = host.facts();
  const auto trimmed = [&](std::string_view path) {
    while (path.size() > 1 && (path.back() == '/' ||
                               (facts.pathStyle == PathStyle::windows && path.back() == '\\'))) {
      path.remove_suffix(1);
    }
    return facts.pathStyle == PathStyle::windows ? upper(path) : std::string(path);
  };
  return !a.empty() && !b.empty() && trimmed(a) == trimmed(b);
}

}  // namespace

std::string findWithWhere(ToolHost& host, const std::string& program) {
  // `where` exits with a status other than 0 when nothing matches.
  const platform::ProcessResult result = runSystemProgram(host, "where", {program});
  if (!result.status) return {};
  const std::string launchFolder = host.facts().workingFolder;
  std::string_view rest = result.out;
  for (;;) {
    const std::size_t end = rest.find('\n');
    const std::string line(trimUnicodeSpace(rest.substr(0, end)));
    // A file in the folder we were started from (a planted ffmpeg.exe in Downloads) is
    // what the lookup refuses to run: taken from `where`, it would reach PATH and run.
    if (!line.empty() && !sameFolder(host, directoryOf(host, line), launchFolder) &&
        host.statPath(line)) {
      return directoryOf(host, line);
    }
    if (end == std::string_view::npos) return {};
    rest.remove_prefix(end + 1);
  }
}

void refreshWindowsPathFromRegistry(ToolHost& host) {
  const auto usable = [&](const RegistryValue& value) {
    return value.type == "REG_EXPAND_SZ" ? expandEnvironmentReferences(host, value.data)
                                         : value.data;
  };
  const std::string machine = usable(queryRegistry(
      host, "HKLM", "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "Path"));
  const std::string user = usable(queryRegistry(host, "HKCU", "Environment", "Path"));
  const std::string separator(1, host.facts().pathListSeparator);
  std::string result = host.getEnv("PATH").value_or("");
  if (!machine.empty()) result = machine + separator + result;
  if (!user.empty()) result = user + separator + result;
  (void)host.setEnv("PATH", result);
}

RegistryValue queryRegistry(ToolHost& host, std::string_view root, std::string_view key,
                            std::string_view name) {
  const platform::ProcessResult result = runSystemProgram(
      host, "reg", {"query", std::string(root) + "\\" + std::string(key), "/v", std::string(name)});
  if (!result.status) return {};
  const std::string namePrefix = upper(name) + "    ";
  std::string_view rest = result.out;
  for (;;) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = trimUnicodeSpace(rest.substr(0, end));
    if (upper(line).starts_with(namePrefix) || line.find(" REG_") != std::string_view::npos) {
      const std::vector<std::string_view> fields = splitAtUnicodeSpace(line);
      if (fields.size() >= 3) {
        RegistryValue value{std::string(fields[1]), std::string(fields[2])};
        for (std::size_t i = 3; i < fields.size(); ++i) (value.data += ' ') += fields[i];
        return value;
      }
    }
    if (end == std::string_view::npos) return {};
    rest.remove_prefix(end + 1);
  }
}

std::string queryRegistryValue(ToolHost& host, std::string_view root, std::string_view key,
                               std::string_view name) {
  return queryRegistry(host, root, key, name).data;
}

std::string expandEnvironmentReferences(const ToolHost& host, std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t open = text.find('%');
    if (open == std::string_view::npos) break;
    out += text.substr(0, open);
    text.remove_prefix(open);
    const std::size_t close = text.find('%', 1);
    if (close == std::string_view::npos) break;  // a lone %: the rest as it is
    const std::string_view name = text.substr(1, close - 1);
    const std::optional<std::string> value =
        name.empty() ? std::nullopt : host.getEnv(name);
    // Unset: the reference stays, both signs with it, and the text after it is read on.
    out += value ? std::string_view(*value) : text.substr(0, close + 1);
    text.remove_prefix(close + 1);
  }
  out += text;
  return out;
}

void prependToPath(ToolHost& host, const std::string& dir) {
  const std::string current = host.getEnv("PATH").value_or("");
  (void)host.setEnv("PATH", dir + host.facts().pathListSeparator + current);
}

std::string directoryOf(const ToolHost& host, const std::string& path) {
  return parentPath(path, host.facts().pathStyle);
}

}  // namespace tunevane::tools
