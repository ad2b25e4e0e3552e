#include "tools/tool_steps.h"

#include <vector>

#include "core/path.h"
#include "core/unicode_space.h"

namespace tunevane::tools {

namespace {

platform::ProcessResult runMerged(ToolHost& host, std::string program,
                                  std::vector<std::string> args) {
  platform::ProcessSpec spec;
  spec.program = std::move(program);
  spec.args = std::move(args);
  spec.mergeOutput = true;
  return host.run(spec);
}

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

}  // namespace

void wingetSourceReset(ToolHost& host) {
  platform::ProcessSpec spec;
  spec.program = "winget";
  spec.args = {"source", "reset", "--force"};
  (void)host.run(spec);
}

void wingetInstall(ToolHost& host, const std::string& packageId) {
  platform::ProcessSpec spec;
  spec.program = "winget";
  spec.args = {"install", "-e", "--id", packageId, "--accept-source-agreements",
               "--accept-package-agreements", "--silent"};
  spec.stdoutMode = platform::StreamMode::inherit;
  spec.stderrMode = platform::StreamMode::inherit;
  (void)host.run(spec);
}

std::string findWithWhere(ToolHost& host, const std::string& program) {
  // `where` exits with a status other than 0 when nothing matches.
  const platform::ProcessResult result = runMerged(host, "cmd", {"/c", "where " + program});
  if (!result.status) return {};
  const std::string_view all = trimUnicodeSpace(result.out);
  const std::string first(trimUnicodeSpace(all.substr(0, all.find('\n'))));
  if (first.empty() || !host.statPath(first)) return {};
  return directoryOf(host, first);
}

void refreshWindowsPathFromRegistry(ToolHost& host) {
  const std::string machine = queryRegistryValue(
      host, "HKLM", "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "Path");
  const std::string user = queryRegistryValue(host, "HKCU", "Environment", "Path");
  const std::string separator(1, host.facts().pathListSeparator);
  std::string result = host.getEnv("PATH").value_or("");
  if (!machine.empty()) result = machine + separator + result;
  if (!user.empty()) result = user + separator + result;
  (void)host.setEnv("PATH", result);
}

std::string queryRegistryValue(ToolHost& host, std::string_view root, std::string_view key,
                               std::string_view name) {
  const platform::ProcessResult result = runMerged(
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
        std::string data(fields[2]);
        for (std::size_t i = 3; i < fields.size(); ++i) (data += ' ') += fields[i];
        return data;
      }
    }
    if (end == std::string_view::npos) return {};
    rest.remove_prefix(end + 1);
  }
}

void prependToPath(ToolHost& host, const std::string& dir) {
  const std::string current = host.getEnv("PATH").value_or("");
  (void)host.setEnv("PATH", dir + host.facts().pathListSeparator + current);
}

std::string directoryOf(const ToolHost& host, const std::string& path) {
  return parentPath(path, host.facts().pathStyle);
}

}  // namespace tunevane::tools
