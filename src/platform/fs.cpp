#include "platform/fs.h"

#include "platform/fs_checks.h"
#include "platform/fs_match.h"

namespace tunevane::platform {

Status refuseNulByte(std::string_view operation, std::string_view path) {
  if (path.find('\0') == std::string_view::npos) return {};
  std::string message(operation);
  message += ' ';
  for (char c : path) {
    if (c == '\0') {
      message += "\\0";
    } else {
      message += c;
    }
  }
  message += ": path holds a NUL byte";
  return fail(std::move(message));
}

// Only the last element is a pattern: the folder is listed as it is named, so characters
// such as '[' in folder names carry no meaning. A folder that does not exist holds no
// matches, which is not an error; a folder that exists but cannot be listed is one.
Result<std::vector<std::string>> matchInFolder(const std::string& folder,
                                               std::string_view pattern) {
  auto entries = listDirectory(folder.empty() ? std::string(".") : folder);
  if (!entries) {
    if (entries.error().kind() == ErrorKind::missing) return std::vector<std::string>{};
    return fail(entries.error());
  }
  std::vector<std::string> names;
  for (DirEntry& entry : *entries) {
    if (matchWildcard(pattern, entry.name)) names.push_back(std::move(entry.name));
  }
  return names;
}

}  // namespace tunevane::platform
