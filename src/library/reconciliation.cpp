/*
 * Leaves the verdict on a DJ name entirely to isPlainPathElement, under the caller's path style.
 */
#include "library/reconciliation.h"

#include "core/path.h"

namespace tunevane {

bool isUsableDJName(std::string_view dj, PathStyle style) { return isPlainPathElement(dj, style); }

}  // namespace tunevane
