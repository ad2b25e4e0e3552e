// Why a missing track did not come into the library: the kinds of the errors its search
// and download return, and of the failures the run records without an error.
#pragma once

#include "core/error.h"

namespace tunevane {

enum class TrackFailure {
  noSearchResult,  // the search ran and found nothing
  noAcceptableResult,  // the search found only results that are not the track's recording
  searchFailed,    // the search could not run, or its answer not be read
  bothTriesFailed, // yt-dlp failed with either format choice
  notMoved,        // the finished file could not be moved to the track's path
  uncheckable,     // the track's file could not be checked, so it was not downloaded
  otherDownload,   // any other download failure
};

template <>
inline constexpr bool isErrorKind<TrackFailure> = true;

}  // namespace tunevane
