// What the provisioning reads from other programs' output: the registry value that
// "reg query" prints and the first file that "where" lists. Input: reg output NUL where
// output. The value is one line with single blanks between its words; the folder is a
// clean path of one line.
#include <algorithm>
#include <cctype>

#include "core/path.h"
#include "fuzz_support.h"
#include "tools/tool_steps.h"

namespace {

using namespace tunevane;

// A Windows host whose programs print the fuzzed output and where every path that Windows
// could name exists.
class ScriptedHost final : public tools::ToolHost {
 public:
  ScriptedHost(std::string_view regOutput, std::string_view whereOutput)
      : regOutput_(regOutput), whereOutput_(whereOutput) {}

  platform::ToolPlatform facts() const override {
    return {true, PathStyle::windows, ';', "C:\\Windows\\system32", "C:\\Users\\dj\\Downloads"};
  }
  Result<std::string> findProgram(const std::string& name) override {
    return fail("no " + name);
  }
  platform::ProcessResult run(const platform::ProcessSpec& spec) override {
    platform::ProcessResult result;
    if (spec.program == "C:\\Windows\\system32\\reg.exe") result.out = std::string(regOutput_);
    if (spec.program == "C:\\Windows\\system32\\where.exe") result.out = std::string(whereOutput_);
    return result;
  }
  // As on Windows, a name with a control character or a character Windows refuses in
  // names cannot exist.
  Result<platform::EntryKind> statPath(const std::string& path) override {
    const bool nameable = std::none_of(path.begin(), path.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x20 ||
             std::string_view("<>\"|?*").find(c) != std::string_view::npos;
    });
    if (!nameable) return fail("The filename, directory name, or volume label syntax is incorrect.");
    return platform::EntryKind::file;
  }
  Result<std::vector<platform::DirEntry>> listDirectory(const std::string&) override {
    return std::vector<platform::DirEntry>{};
  }
  std::optional<std::string> getEnv(std::string_view) const override { return std::nullopt; }
  Status setEnv(std::string_view, std::string_view) override { return {}; }
  std::string consoleProgramText(std::string_view bytes) const override {
    return std::string(bytes);
  }

 private:
  std::string_view regOutput_;
  std::string_view whereOutput_;
};

bool hasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::splitParts(fuzz::asText(data, size));
  ScriptedHost host(fuzz::part(parts, 0), fuzz::part(parts, 1));

  const std::string value = tools::queryRegistryValue(host, "HKCU", "Environment", "Path");
  FUZZ_CHECK(!hasLineBreak(value), value);
  FUZZ_CHECK(value.find('\t') == std::string::npos && value.find("  ") == std::string::npos,
             value);
  FUZZ_CHECK(value.empty() || (value.front() != ' ' && value.back() != ' '), value);

  const std::string folder = tools::findWithWhere(host, "yt-dlp");
  FUZZ_CHECK(!hasLineBreak(folder), folder);
  FUZZ_CHECK(folder.empty() || cleanPath(folder, PathStyle::windows) == folder, folder);
  // Never the folder the program was started from.
  constexpr std::string_view launch = "C:\\Users\\dj\\Downloads";
  const auto sameLetters = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  FUZZ_CHECK(!std::equal(folder.begin(), folder.end(), launch.begin(), launch.end(), sameLetters),
             folder);
  return 0;
}
