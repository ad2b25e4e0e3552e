#include "library/crate_file.h"

#include "platform/fs.h"

namespace tunevane {

bool holdsText(const std::string& path, std::string_view text) {
  const Result<bool> held = platform::fileHolds(path, text);
  return held && *held;
}

Result<FileUpdate> updateTextFile(const std::string& path, std::string_view text) {
  if (holdsText(path, text)) return FileUpdate::unchanged;
  const std::string temporary = path + ".part";
  // What an earlier run left under the temporary name would refuse the new file.
  (void)platform::removeFile(temporary);
  if (Status written = platform::writeNewFile(temporary, text); !written) return fail(written.error());
  if (Status moved = platform::replaceFile(temporary, path); !moved) {
    (void)platform::removeFile(temporary);
    return fail(moved.error());
  }
  return FileUpdate::written;
}

}  // namespace tunevane
