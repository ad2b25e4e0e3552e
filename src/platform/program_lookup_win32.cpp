// Search-path lookup by the Windows rules: PATH, PATHEXT and the working directory.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/path.h"
#include "platform/env.h"
#include "platform/process.h"
#include "platform/program_lookup.h"
#include "platform/windows_support.h"

namespace tunevane::platform {

namespace {

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isAbsolute(const std::string& path) {
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) return true;  // UNC
  return path.size() >= 3 && path[1] == ':' && isSeparator(path[2]);
}

bool isRunnableExtension(const std::string& ext) { return ext == ".exe" || ext == ".com"; }

// The extensions of programs that are started, lower case with their dot, in the order
// PATHEXT gives them. Only .exe and .com count: CreateProcessW hands a .bat or .cmd to
// cmd.exe, which reads quotes and %VAR% in the arguments its own way, so a track title
// could change the command; a .py or .js is no program at all. PATHEXT without either
// of the two gives both.
std::vector<std::string> executableExtensions() {
  std::string value = getEnv("PATHEXT").value_or("");
  if (value.empty()) value = ".COM;.EXE;.BAT;.CMD";
  std::vector<std::string> extensions;
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = std::min(value.find(';', start), value.size());
    std::string ext = lower(value.substr(start, end - start));
    start = end + 1;
    if (ext.empty()) continue;
    if (ext.front() != '.') ext.insert(ext.begin(), '.');
    if (isRunnableExtension(ext) &&
        std::find(extensions.begin(), extensions.end(), ext) == extensions.end()) {
      extensions.push_back(std::move(ext));
    }
  }
  if (extensions.empty()) extensions = {".com", ".exe"};
  return extensions;
}

bool isFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(win32::widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool endsWithOneOf(const std::string& path, const std::vector<std::string>& extensions) {
  const std::string lowered = lower(path);
  return std::any_of(extensions.begin(), extensions.end(), [&](const std::string& ext) {
    return lowered.size() > ext.size() && lowered.ends_with(ext);
  });
}

// `base` as it is when it already carries an executable extension, else the first
// `base` + extension that is a file.
std::optional<std::string> findExecutable(const std::string& base,
                                          const std::vector<std::string>& extensions) {
  if (endsWithOneOf(base, extensions) && isFile(base)) return base;
  for (const std::string& ext : extensions) {
    if (isFile(base + ext)) return base + ext;
  }
  return std::nullopt;
}

struct FileIdentity {
  DWORD volume = 0;
  DWORD high = 0;
  DWORD low = 0;
};

std::optional<FileIdentity> identityOf(const std::string& path) {
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  win32::ScopedHandle file(CreateFileW(win32::widen(path).c_str(), 0, share, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file.valid() || !GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

bool sameFile(const std::string& a, const std::string& b) {
  const std::optional<FileIdentity> first = identityOf(a);
  const std::optional<FileIdentity> second = identityOf(b);
  return first && second && first->volume == second->volume && first->high == second->high &&
         first->low == second->low;
}

// A program given by its path: as it stands when it names an .exe or .com, else the same
// path with ".exe" when that is a file. Any other file there is refused; a path where
// nothing is stays as it is, so that starting it reports the missing file.
Result<std::string> programAtPath(const std::string& path) {
  const std::string lowered = lower(path);
  if (lowered.ends_with(".exe") || lowered.ends_with(".com")) return path;
  if (isFile(path + ".exe")) return path + ".exe";
  if (isFile(path)) return fail(lookupNotRunnableError(path));
  return path;
}

}  // namespace

Result<std::string> findProgram(const std::string& name) {
  if (name.find_first_of("\\/:") != std::string::npos) return programAtPath(name);
  if (name.empty()) return fail(lookupNotFoundError(name));
  const std::vector<std::string> extensions = executableExtensions();

  // Windows itself would run a match in the working directory first. That is refused
  // unless PATH leads to the very same file; the variable below switches the rule off.
  std::optional<std::string> inWorkingDir;
  if (!getEnv("NoDefaultCurrentDirectoryInExePath")) {
    inWorkingDir = findExecutable(".\\" + name, extensions);
  }

  for (const std::string& dir : splitWindowsPathList(getEnv("PATH").value_or(""))) {
    if (dir.empty()) continue;
    std::optional<std::string> found =
        findExecutable(joinPath({dir, name}, PathStyle::windows), extensions);
    if (!found) continue;
    if (!isAbsolute(*found)) return fail(lookupRelativeError(name));
    if (inWorkingDir && !sameFile(*inWorkingDir, *found)) return fail(lookupRelativeError(name));
    return *found;
  }
  if (inWorkingDir) return fail(lookupRelativeError(name));
  return fail(lookupNotFoundError(name));
}

}  // namespace tunevane::platform
