// Removal that can be undone: an entry goes to the system's recycle bin, as a file manager
// deletes it, so that the user can put it back where it was.
#pragma once

#include <string>

#include "core/error.h"

namespace tunevane::platform {

// Why the recycle bin did not take an entry that is there to take.
enum class RecycleBinRefusal {
  noRecycleBin,  // no recycle bin here can take this entry (a drive or mount without one)
};

// Moves the file or folder (with everything in it) at the absolute path `path` into the
// system's recycle bin: on Windows the Recycle Bin through the shell, elsewhere the
// freedesktop.org trash, with the record a file manager restores it by. It never deletes:
// where no recycle bin can take the entry, it fails with RecycleBinRefusal::noRecycleBin
// and the entry stays where it is; so it does after any other failure (a missing entry
// fails with ErrorKind::missing). A link is moved itself, never followed.
Status moveToRecycleBin(const std::string& path);

}  // namespace tunevane::platform

namespace tunevane {
template <>
inline constexpr bool isErrorKind<platform::RecycleBinRefusal> = true;
}  // namespace tunevane
