/*
 * Decides whether yt-dlp is due for an upgrade, starts it and remembers the attempt for later
 * runs. keepCurrent weighs the stored state, yt-dlp's age and the origin that toolOrigin reads
 * from its path, then picks winget, the program's own updater or just a warning. After an attempt
 * it asks the program for its version again, because a changed answer is what counts as success,
 * then turns to deno and stores the state. noteYtDlpOutOfDate sets the flag that makes the next
 * run's upgrade due whatever the age.
 */
#include "tools/ytdlp_upkeep.h"

#include <chrono>
#include <cstdio>

#include "core/path.h"
#include "core/unicode_space.h"
#include "log/logger.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/tool_platform.h"
#include "tools/tool_steps.h"
#include "tools/ytdlp_age.h"

namespace tunevane::tools {

namespace {

constexpr const char* kYtDlpPackage = "yt-dlp.yt-dlp";
constexpr const char* kDenoPackage = "DenoLand.Deno";
// What winget exits with when the package has no newer version to upgrade to
// (APPINSTALLER_CLI_ERROR_UPDATE_NOT_APPLICABLE).
constexpr std::uint32_t kWingetNoUpdate = 0x8A15002Bu;
// A state file is a few dozen bytes; anything larger is not ours.
constexpr std::size_t kStateLimit = 4096;

// Makes Windows paths comparable whatever their case or slashes: "C:/Tools/YT-DLP.exe" becomes
// "c:\tools\yt-dlp.exe". Only ASCII letters are lowered; other bytes pass through unchanged.
std::string lowerWithBackslashes(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '/') c = '\\';
  }
  return out;
}

// A count of days, so that a difference is right across month ends: 2026-03-01 less 2026-02-27 is
// 2.
std::chrono::sys_days dayOf(const platform::LocalTime& t) {
  return std::chrono::sys_days(std::chrono::year(t.year) / std::chrono::month(t.month) /
                               std::chrono::day(t.day));
}

std::string twoDigits(int value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

// "2026-12-18" as a day; nothing for any other text.
std::optional<platform::LocalTime> parseDay(std::string_view text) {
  // The fixed length also keeps the indexing below in range; "2026-1-5" is refused.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8};
  const std::size_t lengths[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i) {
    for (std::size_t k = 0; k < lengths[i]; ++k) {
      const char c = text[starts[i] + k];
      if (c < '0' || c > '9') return std::nullopt;
      parts[i] = parts[i] * 10 + (c - '0');
    }
  }
  const std::chrono::year_month_day day{std::chrono::year(parts[0]),
                                        std::chrono::month(static_cast<unsigned>(parts[1])),
                                        std::chrono::day(static_cast<unsigned>(parts[2]))};
  // Digits alone do not make a date: 2026-02-30 gets this far and is refused here, so dayOf is not
  // given a day that does not exist.
  if (!day.ok()) return std::nullopt;
  platform::LocalTime out;
  out.year = parts[0];
  out.month = parts[1];
  out.day = parts[2];
  return out;
}

// The outcome of a winget or updater start as the warning names it.
std::string outcomeText(const platform::ChildOutcome& outcome) {
  // This exit code makes the outcome a failure, so it has to be singled out before the general
  // error text is used.
  if (outcome.how() == platform::ChildOutcome::How::exited && outcome.code() == kWingetNoUpdate) {
    return "winget has no newer version";
  }
  return outcome ? "no newer version came" : outcome.error().message();
}

}  // namespace

std::string formatUpkeepState(const UpkeepState& state) {
  std::string out;
  if (state.lastUpgrade) {
    // Month and day are padded because parseDay accepts ten characters only: 5 January 2026 is
    // written as 2026-01-05.
    out += "last-upgrade " + std::to_string(state.lastUpgrade->year) + "-" +
           twoDigits(state.lastUpgrade->month) + "-" + twoDigits(state.lastUpgrade->day) + "\n";
  }
  if (state.upgradeNeeded) out += "upgrade-needed\n";
  return out;
}

UpkeepState parseUpkeepState(std::string_view text) {
  UpkeepState state;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trimUnicodeSpace(text.substr(0, end));
    if (line == "upgrade-needed") state.upgradeNeeded = true;
    // 13 is the length of "last-upgrade " with its space. The last such line wins, and an
    // unreadable day clears an earlier one.
    if (line.starts_with("last-upgrade ")) state.lastUpgrade = parseDay(line.substr(13));
    // Text without a final newline ends here; npos + 1 wraps to 0, so the line below would remove
    // nothing and the loop would not end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return state;
}

UpkeepState FileUpkeepRecord::read() {
  if (path_.empty()) return {};
  // One byte past the limit tells a file too large to be ours, which reads as no state.
  Result<std::string> text = platform::readFileStart(path_, kStateLimit + 1);
  if (!text) {
    // A missing file is normal before the first write, so it is not logged.
    if (!text.error().is(ErrorKind::missing)) {
      appLogger().debug().err(text.error()).msg("cannot read the yt-dlp upkeep state");
    }
    return {};
  }
  if (text->size() > kStateLimit) {
    appLogger().debug().str("path", path_).msg("the yt-dlp upkeep state is too large to be ours");
    return {};
  }
  return parseUpkeepState(*text);
}

void FileUpkeepRecord::write(const UpkeepState& state) {
  if (path_.empty()) return;
  const std::string part = path_ + ".part";
  (void)platform::removeFile(part);  // left by a run that ended while writing
  // Each step runs only if the one before it succeeded, so a part file that could not be written
  // does not replace the last state.
  Status written = platform::createDirectories(parentPath(path_));
  if (written) written = platform::writeNewFile(part, formatUpkeepState(state));
  if (written) written = platform::replaceFile(part, path_);
  if (!written) {
    appLogger().debug().err(written.error()).msg("cannot keep the yt-dlp upkeep state");
  }
}

UpkeepRecord& systemUpkeepRecord() {
  // The path is worked out once, on the first call; a later change of LOCALAPPDATA has no effect.
  // An empty path turns the record into one that reads the default state and writes nothing.
  static FileUpkeepRecord record([] {
    if (!platform::nativeToolPlatform().windowsTools) return std::string();
    const std::string local = platform::getEnv("LOCALAPPDATA").value_or("");
    if (local.empty()) return std::string();
    return joinPath({local, "Tunevane", "yt-dlp-upkeep.txt"});
  }());
  return record;
}

void noteYtDlpOutOfDate(UpkeepRecord& record) {
  UpkeepState state = record.read();
  // The flag is already stored, so the file is left as it is. Otherwise the state just read is
  // written back whole, which keeps lastUpgrade.
  if (state.upgradeNeeded) return;
  state.upgradeNeeded = true;
  record.write(state);
}

ToolOrigin toolOrigin(std::string_view path, std::string_view packageId) {
  const std::string lower = lowerWithBackslashes(path);
  const std::size_t slash = lower.rfind('\\');
  // Both views point into `lower`, which must outlive them. A bare "yt-dlp.exe" has an empty
  // folder and is all name, so it ends up as ownProgram.
  const std::string_view folder =
      slash == std::string::npos ? std::string_view() : std::string_view(lower).substr(0, slash);
  const std::string_view name =
      slash == std::string::npos ? std::string_view(lower) : std::string_view(lower).substr(slash + 1);
  // The trailing "_" closes the package id, so a folder of a package whose id merely starts the
  // same does not match.
  if (lower.find("\\winget\\packages\\" + lowerWithBackslashes(packageId) + "_") !=
          std::string::npos ||
      folder.ends_with("\\winget\\links")) {
    return ToolOrigin::winget;
  }
  // pip's launcher, Scoop's shim and Chocolatey's copy are updated by their own managers.
  if (folder.ends_with("\\scripts") || lower.find("\\scoop\\") != std::string::npos ||
      lower.find("\\chocolatey\\") != std::string::npos) {
    return ToolOrigin::other;
  }
  return name == "yt-dlp.exe" ? ToolOrigin::ownProgram : ToolOrigin::other;
}

// An empty result means the program could not be run or failed; keepCurrent takes that as an
// upgrade that did not work.
std::string YtDlpUpkeep::probeVersion(const std::string& program) {
  platform::ProcessSpec spec = inSystemFolder(host_, program, {"--version"});
  spec.mergeOutput = true;
  const platform::ProcessResult result = host_.run(spec);
  return result.status ? std::string(trimUnicodeSpace(result.out)) : std::string();
}

// Best effort: a deno that winget did not install is left alone, and a failure is logged here
// without reaching keepCurrent's outcome.
void YtDlpUpkeep::upgradeDeno() {
  Result<std::string> deno = host_.findProgram("deno");
  if (!deno || toolOrigin(*deno, kDenoPackage) != ToolOrigin::winget) return;
  appLogger().info().msg("upgrading deno with winget (winget upgrade --id DenoLand.Deno --exact)");
  const platform::ChildOutcome outcome = installer_.upgrade(kDenoPackage, "deno", limit_);
  if (outcome || installer_.startsNothing() ||
      (outcome.how() == platform::ChildOutcome::How::exited && outcome.code() == kWingetNoUpdate)) {
    return;
  }
  appLogger().warn().err(outcome.error())
      .msg("deno could not be upgraded; the run goes on with the deno it has: upgrade it by "
           "hand with: winget upgrade --id DenoLand.Deno --exact");
}

YtDlpUpkeep::Outcome YtDlpUpkeep::keepCurrent(const std::string& program,
                                              const std::string& version,
                                              const platform::LocalTime& today) {
  const platform::ToolPlatform facts = host_.facts();
  const std::string stale = staleYtDlpWarning(version, today, facts);
  // Off Windows the record is neither read nor written.
  if (!facts.windowsTools) return {version, stale};

  const bool preview = installer_.startsNothing();
  const ToolOrigin origin = toolOrigin(program, kYtDlpPackage);
  // Used in messages only. An unknown age shows as 0 here, while the decisions below rest on
  // `stale` and the state.
  const std::string age = std::to_string(ytDlpAgeDays(version, today).value_or(0));
  UpkeepState state = record_.read();
  // Another installer's yt-dlp is never upgraded here: each run names a stale one.
  if (origin == ToolOrigin::other) {
    Outcome result{version, {}};
    if (state.upgradeNeeded || !stale.empty()) {
      result.warning =
          (state.upgradeNeeded ? std::string("yt-dlp's YouTube support failed in the last run")
                               : "yt-dlp is " + age + " days old") +
          "; it was not installed with winget nor is it yt-dlp's own program, so it is not "
          "upgraded: update it the way it was installed (with pip: python3 -m pip install -U "
          "yt-dlp)";
    }
    // The failure is named once and then forgotten; no upgrade will clear the flag on this path,
    // so it would otherwise repeat in each run.
    if (state.upgradeNeeded && !preview) {
      state.upgradeNeeded = false;
      record_.write(state);
    }
    return result;
  }

  const bool winget = origin == ToolOrigin::winget;
  const std::string byHand =
      winget ? std::string("winget upgrade --id yt-dlp.yt-dlp --exact") : program + " -U";
  bool triedLately = false;
  if (state.lastUpgrade) {
    // A try today gives 0 and one exactly kStaleYtDlpDays ago still counts as recent. A negative
    // difference, from a clock that was set back, does not hold the upgrade off.
    const auto since = (dayOf(today) - dayOf(*state.lastUpgrade)).count();
    triedLately = since >= 0 && since <= kStaleYtDlpDays;
  }
  // A noted failure overrides both tests: the upgrade is then due even for a fresh yt-dlp or one
  // tried yesterday.
  if (!state.upgradeNeeded && (stale.empty() || triedLately)) {
    // Not due: a stale one (its last upgrade brought nothing newer) is named as before.
    if (stale.empty() || winget) return {version, stale};
    return {version, "yt-dlp is " + age +
                         " days old; the video service changes often and an old yt-dlp makes "
                         "downloads fail: update it with: " + byHand};
  }

  const std::string why = state.upgradeNeeded
                              ? std::string("yt-dlp's YouTube support failed in the last run")
                              : "yt-dlp is " + age + " days old";
  appLogger().info().msg(why + (winget ? "; upgrading it with winget (" : "; updating it with its own updater (") +
                         byHand + ")");
  const platform::ChildOutcome outcome =
      winget ? installer_.upgrade(kYtDlpPackage, "yt-dlp", limit_)
             : installer_.selfUpdate(program, "yt-dlp", limit_);
  Outcome result{version, {}};
  if (!preview) {
    // The outcome alone does not settle it, since an updater can end well and change nothing. If
    // the version is unchanged or unreadable, the run keeps the old version text and warns.
    const std::string now = probeVersion(program);
    if (!now.empty() && now != version) {
      appLogger().info().msg("yt-dlp upgraded yt_dlp_version=" + now);
      result.version = now;
    } else {
      result.warning = "yt-dlp could not be upgraded (" + outcomeText(outcome) +
                       "); the run goes on with yt-dlp " + version +
                       ": upgrade it by hand with: " + byHand;
    }
  }
  // Deno gets its turn whether or not yt-dlp's upgrade worked.
  upgradeDeno();
  if (!preview) {
    // The day is stored after a failed attempt too; otherwise a stale yt-dlp that cannot be
    // upgraded would cost each run another wait of up to the time limit.
    state.lastUpgrade = today;
    state.upgradeNeeded = false;
    record_.write(state);
  }
  return result;
}

}  // namespace tunevane::tools
