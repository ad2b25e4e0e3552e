// The freedesktop.org trash, as desktop file managers share it: which trash folder takes
// an entry, under which name, and the .trashinfo record they restore it by. Decisions
// only: the POSIX recycle bin gathers the facts and makes the moves.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace tunevane::platform::trash {

// The state of "<mount top>/.Trash", the trash folder an administrator may share among
// the users of a mount. Only a real folder with the sticky bit may be used: anything else
// could let another user read or replace what is trashed there.
enum class SharedTrash { missing, link, notSticky, usable };

// What decides where an entry goes.
struct Facts {
  std::string homeTrash;   // $XDG_DATA_HOME/Trash, or ~/.local/share/Trash; "" when unknown
  bool onHomeTrashDevice;  // the entry lies on the file system of the home trash
  std::string mountTop;    // the top folder of the entry's mount
  SharedTrash sharedTrash; // the state of mountTop/.Trash
  unsigned long uid;       // the user's ID
};

struct Choice {
  std::string folder;    // the trash folder, holding files/ and info/
  std::string infoPath;  // the entry's path as its .trashinfo records it, not yet encoded
};

// The home trash for an entry on its file system, with the absolute path; otherwise the
// trash at the top of the entry's own mount (mountTop/.Trash/<uid> when usable, else
// mountTop/.Trash-<uid>), with the path relative to that top: a trash on a removable
// drive stays valid wherever the drive is mounted next. `entry` is absolute and lies
// below mountTop.
Choice chooseTrash(const std::string& entry, const Facts& facts);

// `path` with every byte but letters, digits, "-._~" and "/" written as %XX, as URLs
// escape them: the record survives names with line breaks or invalid UTF-8.
std::string encodePath(std::string_view path);

// The text of a .trashinfo: the encoded path and the local time of the deletion.
std::string infoText(std::string_view infoPath, const std::tm& localTime);

// The name an entry called `name` takes in the trash on its `attempt` (1, 2, ...) to find
// a free one: the name itself, then "<stem>.2<extension>", "<stem>.3<extension>" ... so
// that the extension still tells the file's type. The stem is shortened (never within a
// UTF-8 character) so that the name with ".trashinfo" fits the 255 bytes of a file name.
std::string nameInTrash(std::string_view name, int attempt);

}  // namespace tunevane::platform::trash
