// How old the yt-dlp in use is. The video service changes often, and an old yt-dlp is the
// most common reason every download fails (a distribution's package can be years old).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/tool_platform.h"

namespace tunevane::tools {

// A yt-dlp older than this many days is named in the log, and on Windows upgraded. yt-dlp
// publishes a stable release about every two weeks, and nearly every one changes its
// YouTube support (25 of 26 in 2025): three weeks leaves a new release a week to reach
// winget, and a yt-dlp older than that has most likely missed a fix YouTube made needed.
inline constexpr int kStaleYtDlpDays = 21;

// Days from the release date that starts a yt-dlp version ("2023.03.04",
// "2024.12.23.232653", "2023.03.04 (stand-in)") to `today`; nothing when the version does
// not start with a valid date.
std::optional<int> ytDlpAgeDays(std::string_view version, const platform::LocalTime& today);

// The warning for a yt-dlp `version` more than kStaleYtDlpDays days older than `today`,
// with how to update it on this platform; empty for a recent one or one that is not a date.
std::string staleYtDlpWarning(std::string_view version, const platform::LocalTime& today,
                              const platform::ToolPlatform& facts);

}  // namespace tunevane::tools
