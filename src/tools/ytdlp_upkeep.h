// Keeping yt-dlp, and deno which it needs, current. YouTube changes under yt-dlp all the
// time and a month-old yt-dlp often no longer downloads, so on Windows a stale yt-dlp is
// upgraded before the run needs it, the way it was installed: with winget when winget put
// it there, with its own updater when it is yt-dlp's own program. Elsewhere the run only
// names a stale yt-dlp (staleYtDlpWarning).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "tools/package_installer.h"
#include "tools/tool_host.h"

namespace tunevane::tools {

// One start of winget or of yt-dlp's updater may take this long (a download of some
// 20 MB and winget's source update); one that takes longer is ended and the run goes on.
inline constexpr std::chrono::milliseconds kUpgradeTimeLimit = std::chrono::minutes(3);

// What the upkeep keeps from one run to the next.
struct UpkeepState {
  // The day a run last tried to upgrade yt-dlp.
  std::optional<platform::LocalTime> lastUpgrade;
  // A run's downloads failed in a way that a newer yt-dlp fixes.
  bool upgradeNeeded = false;
};

// The state as text ("last-upgrade 2026-12-18" and "upgrade-needed", one a line), and
// back. Lines it does not know are passed over, so damage costs at most an upgrade.
std::string formatUpkeepState(const UpkeepState& state);
UpkeepState parseUpkeepState(std::string_view text);

// Where the state lives between runs.
class UpkeepRecord {
 public:
  virtual ~UpkeepRecord() = default;
  // What the last run left; the default state when nothing can be read.
  virtual UpkeepState read() = 0;
  // Kept for the next run; a failure is a debug line, never the run's end.
  virtual void write(const UpkeepState& state) = 0;
};

// The state in the file `path` (written under a temporary name and moved into place); an
// empty path keeps nothing.
class FileUpkeepRecord final : public UpkeepRecord {
 public:
  explicit FileUpkeepRecord(std::string path) : path_(std::move(path)) {}
  UpkeepState read() override;
  void write(const UpkeepState& state) override;

 private:
  std::string path_;
};

// The program's own record, beside its own data and away from the music: on Windows
// %LOCALAPPDATA%\Tunevane\yt-dlp-upkeep.txt; elsewhere, where nothing is upgraded, none.
UpkeepRecord& systemUpkeepRecord();

// Notes for the next run that yt-dlp's YouTube support was found out of date.
void noteYtDlpOutOfDate(UpkeepRecord& record);

// How a tool at `path` came onto the machine. winget: in winget's Packages folder under
// `packageId`, or in its Links folder; ownProgram: any other "yt-dlp.exe" that no package
// manager keeps (pip's Scripts folder, Scoop, Chocolatey); other: the rest.
enum class ToolOrigin { winget, ownProgram, other };
ToolOrigin toolOrigin(std::string_view path, std::string_view packageId);

// The upkeep of one run (or preview: its installer starts nothing and the state is only
// read).
class YtDlpUpkeep {
 public:
  YtDlpUpkeep(ToolHost& host, PackageInstaller& installer, UpkeepRecord& record,
              std::chrono::milliseconds limit = kUpgradeTimeLimit)
      : host_(host), installer_(installer), record_(record), limit_(limit) {}

  struct Outcome {
    std::string version;  // yt-dlp's version after the upkeep
    // The one warning about yt-dlp (a stale one, or an upgrade that failed), which the
    // caller logs after the version report and the summary repeats; or empty.
    std::string warning;
  };

  // For yt-dlp at `program`, which answered `version`. Where it is due (on Windows, older
  // than kStaleYtDlpDays and not tried within that many days, or noted out of date), it is
  // upgraded, with deno, and its new version logged. Otherwise, as on other systems, the
  // warning names a stale yt-dlp.
  Outcome keepCurrent(const std::string& program, const std::string& version,
                      const platform::LocalTime& today);

 private:
  std::string probeVersion(const std::string& program);
  void upgradeDeno();

  ToolHost& host_;
  PackageInstaller& installer_;
  UpkeepRecord& record_;
  std::chrono::milliseconds limit_;
};

}  // namespace tunevane::tools
