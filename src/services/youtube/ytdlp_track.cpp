#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/json_decode.h"
#include "services/youtube/ytdlp.h"
#include "services/youtube/ytdlp_failure.h"
#include "tools/ffmpeg_tags.h"

namespace tunevane::tools {

namespace {

using nlohmann::json;

// Nothing, in a form that stops yt-dlp's path expansion where it stands: two template
// fields that no download has, each yielding its empty default. Put between "$" and what
// follows, it keeps a variable name from being read there; in front of a leading "~" it
// keeps the home folder out. Windows' expansion pairs every "%" with the next one and
// reads the text between as a variable name: the two fields pair with each other (an
// escaped "%" is a pair of its own), so a "%" of the name is never paired with another
// around "%NAME%", and the text they enclose holds "=", which no variable name can.
constexpr std::string_view kEmptyFields =
    "%(tunevane_no_such_field&=|)s%(tunevane_no_such_field&=|)s";

std::optional<double> lenientNumber(const json& entry, const char* key) {
  const auto found = entry.find(key);
  if (found == entry.end() || !found->is_number()) return std::nullopt;
  return found->get<double>();
}

std::string lenientText(const json& entry, const char* key) {
  const auto found = entry.find(key);
  return found != entry.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The choice's weights: what a flat entry gives, unset where it gives nothing usable.
void readWeights(const json& entry, YTSearchEntry& decoded) {
  if (auto seconds = lenientNumber(entry, "duration"); seconds && *seconds >= 0 && *seconds < 1e7) {
    decoded.Duration = *seconds;
  }
  decoded.Channel = lenientText(entry, "channel");
  if (decoded.Channel.empty()) decoded.Channel = lenientText(entry, "uploader");
  if (auto views = lenientNumber(entry, "view_count"); views && *views >= 0 && *views < 1e15) {
    decoded.ViewCount = static_cast<long long>(*views);
  }
}

}  // namespace

Result<YTSearchResponse> decodeYTSearchResponse(std::string_view text) {
  Result<json> parsed = parseJson(text);
  if (!parsed) return fail(parsed.error());
  const json& document = *parsed;

  YTSearchResponse response;
  if (document.is_null()) return response;
  if (!document.is_object()) {
    return fail("yt-dlp search result is " + jsonKind(document) + ", expected an object");
  }
  auto entries = document.find("entries");
  if (entries == document.end() || entries->is_null()) return response;
  if (!entries->is_array()) {
    return fail("yt-dlp search result \"entries\" holds " + jsonKind(*entries) +
                ", expected an array");
  }
  response.Entries.reserve(entries->size());
  for (size_t i = 0; i < entries->size(); ++i) {
    const json& entry = (*entries)[i];
    const std::string where = "yt-dlp search entry " + std::to_string(i + 1);
    YTSearchEntry decoded;
    if (!entry.is_null()) {
      if (!entry.is_object()) return fail(where + " is " + jsonKind(entry) + ", expected an object");
      if (Status ok = readJsonText(entry, "url", where, decoded.Url); !ok) return fail(ok.error());
      if (Status ok = readJsonText(entry, "title", where, decoded.Title); !ok) return fail(ok.error());
      readWeights(entry, decoded);
    }
    response.Entries.push_back(std::move(decoded));
  }
  return response;
}

std::string trackSearchQuery(const std::string& name) {
  return "ytsearch" + std::to_string(kSearchResults) + ":" + name;
}

std::vector<std::string> trackSearchArguments(const std::string& query) {
  return {"-J", "--flat-playlist", "--", query};
}

Result<std::string> runTrackSearch(platform::ProcessRunner& runner, const std::string& program,
                                   const std::string& query, const std::string& workingDir) {
  platform::ProcessSpec spec;
  spec.program = program;
  spec.workingDir = workingDir;
  spec.args = trackSearchArguments(query);
  spec.stdoutMode = platform::StreamMode::capture;
  spec.stderrMode = platform::StreamMode::capture;
  platform::ProcessResult result = runner.run(spec);
  // yt-dlp says why on standard error; the cause decides whether the run goes on searching.
  if (!result.status) return fail(ytDlpFailure(result.status.error(), result.err + result.out));
  return std::move(result.out);
}

std::vector<std::string> downloadArguments(std::string_view formatSelector,
                                           const std::string& audioFormat,
                                           const std::string& outputTemplate,
                                           const std::string& reportFile,
                                           const std::string& url) {
  std::vector<std::string> args = {"-N", "4", "-f", std::string(formatSelector), "-x",
                                   "--audio-format", audioFormat};
  if (audioFormat == "mp3") {
    // yt-dlp's own default is LAME's V5, a variable rate around 130 kb/s cut at 16 kHz.
    args.insert(args.end(), {"--audio-quality", std::string(kMp3AudioQuality)});
  } else if (audioFormat == "wav") {
    // yt-dlp would keep the source's depth, rate and channels; see kCdjWavOutputOptions.
    std::string options = "ExtractAudio+ffmpeg_o:";
    for (std::size_t i = 0; i < kCdjWavOutputOptions.size(); ++i) {
      if (i > 0) options += ' ';
      options += kCdjWavOutputOptions[i];
    }
    args.insert(args.end(), {"--postprocessor-args", std::move(options)});
  }
  args.insert(args.end(), {"--print-to-file", std::string(kStreamReportTemplate), reportFile,
                           "-o", outputTemplate, "--", url});
  return args;
}

StreamReport decodeStreamReport(std::string_view text) {
  StreamReport report{"unknown", "unknown", "unknown"};
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.find('\n') != std::string_view::npos) return report;
  const std::size_t first = text.find(' ');
  const std::size_t second = first == std::string_view::npos ? first : text.find(' ', first + 1);
  if (second == std::string_view::npos) return report;
  const auto known = [](std::string_view value) { return !value.empty() && value != "NA"; };
  const std::string_view bitrate = text.substr(0, first);
  double kbps = 0;
  const auto [end, read] = std::from_chars(bitrate.data(), bitrate.data() + bitrate.size(), kbps);
  if (read == std::errc() && end == bitrate.data() + bitrate.size() && kbps > 0 && kbps < 1e6) {
    report.bitrate = std::to_string(std::llround(kbps)) + "k";
  }
  if (const std::string_view codec = text.substr(first + 1, second - first - 1); known(codec)) {
    report.codec = codec;
  }
  if (const std::string_view format = text.substr(second + 1); known(format)) report.format = format;
  return report;
}

std::string escapeOutputTemplate(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  if (text.starts_with('~')) out += kEmptyFields;
  for (char c : text) {
    if (c == '%') {
      out += "%%";
    } else if (c == '$') {
      out += '$';
      out += kEmptyFields;
    } else {
      out += c;
    }
  }
  return out;
}

std::string outputTemplateFor(std::string_view path, std::string_view format) {
  std::string_view literal = path;
  if (literal.ends_with(format)) literal.remove_suffix(format.size());
  return escapeOutputTemplate(literal) + "%(ext)s";
}

}  // namespace tunevane::tools
