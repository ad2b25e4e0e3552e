#include "tools/ytdlp_age.h"

#include <chrono>

namespace tunevane::tools {

namespace {

// The number made of exactly `digits` decimal digits at `at`, moving past them.
std::optional<int> number(std::string_view text, std::size_t& at, std::size_t digits) {
  if (text.size() < at + digits) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  at += digits;
  return value;
}

bool dot(std::string_view text, std::size_t& at) {
  if (at >= text.size() || text[at] != '.') return false;
  ++at;
  return true;
}

std::chrono::sys_days dayOf(int year, int month, int day) {
  return std::chrono::sys_days(std::chrono::year(year) / std::chrono::month(month) /
                               std::chrono::day(day));
}

}  // namespace

std::optional<int> ytDlpAgeDays(std::string_view version, const platform::LocalTime& today) {
  std::size_t at = 0;
  const std::optional<int> year = number(version, at, 4);
  if (!year || !dot(version, at)) return std::nullopt;
  const std::optional<int> month = number(version, at, 2);
  if (!month || !dot(version, at)) return std::nullopt;
  const std::optional<int> day = number(version, at, 2);
  // The date ends the version or is followed by a suffix that is not one more digit.
  if (!day || (at < version.size() && version[at] >= '0' && version[at] <= '9')) {
    return std::nullopt;
  }
  using namespace std::chrono;
  const year_month_day released{std::chrono::year(*year), std::chrono::month(*month),
                                std::chrono::day(*day)};
  if (!released.ok()) return std::nullopt;
  return static_cast<int>(
      (dayOf(today.year, today.month, today.day) - sys_days(released)).count());
}

std::string staleYtDlpWarning(std::string_view version, const platform::LocalTime& today,
                              const platform::ToolPlatform& facts) {
  const std::optional<int> age = ytDlpAgeDays(version, today);
  if (!age || *age <= kStaleYtDlpDays) return {};
  const std::string update =
      facts.windowsTools
          ? "update it with: winget upgrade --id yt-dlp.yt-dlp"
          : "update it with the package manager it came from, or with pip: "
            "python3 -m pip install -U yt-dlp";
  return "yt-dlp is " + std::to_string(*age) +
         " days old; the video service changes often and an old yt-dlp makes downloads "
         "fail: " + update;
}

}  // namespace tunevane::tools
