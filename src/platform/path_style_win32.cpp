#include "core/path.h"

namespace tunevane {
PathStyle nativePathStyle() { return PathStyle::windows; }
}  // namespace tunevane
