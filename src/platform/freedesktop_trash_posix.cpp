#include "platform/freedesktop_trash.h"

#include <cstdio>

#include "core/percent_encoding.h"

namespace tunevane::platform::trash {

namespace {

constexpr size_t kMaxNameBytes = 255;
constexpr std::string_view kInfoSuffix = ".trashinfo";

bool keptAsIs(unsigned char c) { return isUnreservedUrlByte(c) || c == '/'; }

}  // namespace

Choice chooseTrash(const std::string& entry, const Facts& facts) {
  if (facts.onHomeTrashDevice && !facts.homeTrash.empty()) {
    return {facts.homeTrash, entry};
  }
  const std::string uid = std::to_string(facts.uid);
  const std::string top = facts.mountTop == "/" ? std::string() : facts.mountTop;
  std::string relative = entry.substr(top.size());
  while (relative.starts_with('/')) relative.erase(0, 1);
  if (facts.sharedTrash == SharedTrash::usable) return {top + "/.Trash/" + uid, relative};
  return {top + "/.Trash-" + uid, relative};
}

std::string encodePath(std::string_view path) { return percentEncode(path, keptAsIs); }

std::string infoText(std::string_view infoPath, const std::tm& localTime) {
  char date[80];  // room for any int the fields could hold
  std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d", localTime.tm_year + 1900,
                localTime.tm_mon + 1, localTime.tm_mday, localTime.tm_hour, localTime.tm_min,
                localTime.tm_sec);
  return "[Trash Info]\nPath=" + encodePath(infoPath) + "\nDeletionDate=" + date + "\n";
}

std::string nameInTrash(std::string_view name, int attempt) {
  // A leading dot starts a hidden name, not an extension.
  size_t dot = name.rfind('.');
  if (dot == 0 || dot == std::string_view::npos) dot = name.size();
  std::string_view stem = name.substr(0, dot);
  const std::string_view extension = name.substr(dot);
  const std::string counter = attempt > 1 ? "." + std::to_string(attempt) : "";
  const size_t room = kMaxNameBytes - kInfoSuffix.size();
  const size_t rest = extension.size() + counter.size();
  if (stem.size() + rest > room) {
    size_t keep = room > rest ? room - rest : 1;
    // Back to the start of a character: continuation bytes are 10xxxxxx.
    while (keep > 1 && keep < stem.size() &&
           (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) {
      --keep;
    }
    stem = stem.substr(0, keep);
  }
  return std::string(stem) + counter + std::string(extension);
}

}  // namespace tunevane::platform::trash
