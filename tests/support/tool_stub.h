// Stand-ins for outside tools, each exiting before any test runs.
//   yt-dlp: a copy of the stand-in yt-dlp program (tests/standin/stub_ytdlp.cpp) with a
//     "<program>.version" beside it, so that "--version" prints kStubYtDlpVersion; the
//     files "<program>.fail" and "<program>.holder" work on it as below. Its "-U" makes
//     it answer kStubYtDlpVersion from then on, or, with "<program>.update-fails" beside
//     it, fails with an error line as yt-dlp's updater does.
//   ffmpeg -version, deno --version: copies of the running test program that print
//     kStubFfmpegVersion / kStubDenoVersion and succeed; with a file "<program>.fail"
//     beside them they exit with status 3 instead. With a file "<program>.holder" beside
//     them they first leave a copy of themselves running that holds their output until
//     "<program>.holder" names a file that exists (at most a minute), as a tool that leaves
//     a helper process behind does.
//   winget: a copy of the running test program that appends its arguments, separated by
//     single spaces, as one line to "winget.calls" beside it. "install ... --id <id>"
//     installs the stand-in of that package's tool (yt-dlp.yt-dlp, Gyan.FFmpeg,
//     DenoLand.Deno), as installToolStub does, into the folder named by "winget.target"
//     beside it, if there is one; when "winget.register" exists too, it then writes that
//     folder as the user's Path in the registry with reg.exe, as installers do.
//     "upgrade --id yt-dlp.yt-dlp ..." makes the stand-in yt-dlp in that folder answer
//     kStubYtDlpVersion; with a file "winget.upgrade" beside it that holds "fail" it exits
//     with status 1 instead, with "hang" it waits two minutes (a winget that hangs).
#pragma once

#include <string>

namespace tunevane::testing {

inline constexpr const char* kStubYtDlpVersion = "2099.01.01-stub";
inline constexpr const char* kStubFfmpegVersion = "ffmpeg version 99.0-stub Copyright (c) the tests";
inline constexpr const char* kStubDenoVersion = "deno 9.9.9-stub (stable, release, the tests)";

// Puts the stand-in for `tool` ("yt-dlp", "ffmpeg", "deno" or "winget", with ".exe" on
// Windows) into `dir` and returns its path.
std::string installToolStub(const std::string& dir, const std::string& tool);

}  // namespace tunevane::testing
