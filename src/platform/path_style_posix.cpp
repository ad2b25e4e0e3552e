#include "core/path.h"

namespace tunevane {
PathStyle nativePathStyle() { return PathStyle::posix; }
}  // namespace tunevane
