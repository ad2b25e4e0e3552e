// The output template under the path expansion yt-dlp applies before it fills the fields:
// Python's own ntpath (what yt-dlp runs on Windows) and posixpath, run in python3.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "services/youtube/ytdlp.h"

namespace tunevane::tools {
namespace {

// yt-dlp's steps for a template: "%%" and "$$" kept from the expansion by a separator,
// the home folder, the variables, the separator dropped; then the fields filled ("%%" is
// "%", a missing field its default, "ext" the extension).
constexpr const char* kExpandAsYtDlp = R"(
import os, re, sys, ntpath, posixpath
paths = ntpath if sys.argv[1] == 'nt' else posixpath
os.environ.clear()
os.environ.update({'PATH': 'C:\\Windows', 'HOME': 'C:\\Users\\dj', 'USERPROFILE': 'C:\\Users\\dj',
                   'Y': 'why', 'Z': 'zed'})
sep = 'TunevaneSeparatorTunevaneSeparat'
def fill(match):
    if match.group(0) == '%%':
        return '%'
    field = match.group(1)
    return 'mp3' if field == 'ext' else field.split('|', 1)[1]
out = []
for template in sys.argv[2:]:
    template = template.replace('%%', '%' + sep + '%').replace('$$', '$' + sep + '$')
    template = paths.expandvars(paths.expanduser(template)).replace(sep, '')
    out.append(re.sub(r'%%|%\(([^)]*)\)s', fill, template))
sys.stdout.write('\0'.join(out))
)";

// The file each template names once yt-dlp expanded and filled it under `paths`.
std::vector<std::string> expandedAsYtDlp(const std::string& python, const std::string& paths,
                                         const std::vector<std::string>& templates) {
  platform::ProcessSpec spec;
  spec.program = python;
  spec.args = {"-c", kExpandAsYtDlp, paths};
  spec.args.insert(spec.args.end(), templates.begin(), templates.end());
  spec.stdoutMode = platform::StreamMode::capture;
  spec.stderrMode = platform::StreamMode::capture;
  const platform::ProcessResult result = platform::systemProcessRunner().run(spec);
  EXPECT_TRUE(result.status) << result.err;
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = result.out.find('\0', start)) != std::string::npos; start = end + 1) {
    out.push_back(result.out.substr(start, end - start));
  }
  out.push_back(result.out.substr(start));
  return out;
}

TEST(OutputTemplate, EveryNameLandsAtItsPathUnderEitherSystemsExpansion) {
  Result<std::string> python = platform::findProgram("python3");
  if (!python) GTEST_SKIP() << "python3 is not installed: " << python.error().message();
  const std::vector<std::string> names = {
      "x$y%PATH%z",  "%PATH%",         "100% Pure",        "%Y%%Z%",
      "a%b$c%d",     "$Y%Y%$Y",        "$HOME and ${PATH}", "50% off %(id)s",
      "%%PATH%%",    "it's %PATH% '$Y'", "$$Y",             "${Y}%Y%",
      "%",           "$",              "~%USERPROFILE%",   "Caf\xC3\xA9 %Z% \xE2\x82\xAC$Z",
  };
  for (const std::string& paths : {"nt", "posix"}) {
    SCOPED_TRACE(paths);
    std::vector<std::string> expected;
    std::vector<std::string> templates;
    for (const std::string& name : names) {
      // In a folder, and as a whole relative path, where a leading "~" could name a home.
      for (const std::string& path : {"C:\\lib\\$Y %Z%\\" + name + ".mp3", name + ".mp3"}) {
        expected.push_back(path);
        templates.push_back(outputTemplateFor(path, "mp3"));
      }
    }
    EXPECT_EQ(expandedAsYtDlp(*python, paths, templates), expected);
  }
}

}  // namespace
}  // namespace tunevane::tools
