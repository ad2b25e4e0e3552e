#include "library/crate_text.h"

#include <algorithm>
#include <map>

#include "core/percent_encoding.h"
#include "core/utf8.h"

namespace tunevane {

namespace {

// Whole seconds, rounded; -1 stays unknown.
std::int64_t seconds(std::int64_t durationMs) {
  return durationMs < 0 ? -1 : (durationMs + 500) / 1000;
}

// A line break inside a name would start a new entry of the list.
void appendOneLine(std::string& out, std::string_view text) {
  const std::size_t from = out.size();
  out += text;
  if (text.find_first_of("\r\n") == std::string_view::npos) return;
  for (std::size_t i = from; i < out.size(); ++i) {
    if (out[i] == '\n' || out[i] == '\r') out[i] = ' ';
  }
}

// An attribute value: valid UTF-8, the five markup characters as entities, and the
// characters XML 1.0 refuses (controls other than tab and line breaks) left out. Tab and
// line breaks are written as references, since a parser turns them into spaces otherwise.
// Most values need none of this and are appended whole.
void appendAttribute(std::string& out, std::string_view raw) {
  bool plain = true;
  for (char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x80 || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'') {
      plain = false;
      break;
    }
  }
  if (plain) {
    out += raw;
    return;
  }
  const std::string text = repairUtf8(raw);
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
  }
}

void appendNumber(std::string& out, std::int64_t value) { out += std::to_string(value); }

bool hasDriveLetter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string_view kindOf(std::string_view format) {
  return format == "wav" ? "WAV File" : "MP3 File";
}

}  // namespace

std::string m3u8ListText(std::span<const CrateTrack> tracks) {
  std::string out = "#EXTM3U\n";
  out.reserve(out.size() + tracks.size() * 96);
  for (const CrateTrack& track : tracks) {
    out += "#EXTINF:";
    appendNumber(out, seconds(track.durationMs));
    out += ',';
    if (!track.artists.empty()) {
      appendOneLine(out, track.artists);
      out += " - ";
    }
    appendOneLine(out, track.title);
    out += '\n';
    // A line that starts with "#" is a comment; "./" keeps it the file it is.
    if (track.fileName.starts_with('#')) out += "./";
    appendOneLine(out, track.fileName);
    out += '\n';
  }
  return out;
}

namespace {

// The address, appended; it holds nothing an attribute must escape.
void appendLocation(std::string& out, std::string_view path, PathStyle style) {
  out += "file://localhost";
  const bool windows = style == PathStyle::windows;
  // "/home/dj/..." already begins with its slash; "C:\..." needs one.
  if (path.empty() || !(path[0] == '/' || (windows && path[0] == '\\'))) out += '/';
  const bool drive = windows && hasDriveLetter(path);
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (c == '/' || (windows && c == '\\')) {
      out += '/';
    } else if (isUnreservedUrlByte(c) || (drive && i == 1)) {
      // A run of plain characters at once: most of a path is one.
      std::size_t end = i + 1;
      while (end < path.size() && isUnreservedUrlByte(static_cast<unsigned char>(path[end]))) {
        ++end;
      }
      out.append(path, i, end - i);
      i = end - 1;
    } else {
      appendPercentEncoded(out, c);
    }
  }
}

}  // namespace

std::string rekordboxLocation(std::string_view path, PathStyle style) {
  std::string out;
  out.reserve(path.size() + 32);
  appendLocation(out, path, style);
  return out;
}

RekordboxXml::RekordboxXml(std::size_t tracks, PathStyle style) : style_(style) {
  text_.reserve(512 + tracks * 300);
  text_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  text_ += "<DJ_PLAYLISTS Version=\"1.0.0\">\n";
  text_ += "  <PRODUCT Name=\"Tunevane\" Version=\"1.0.0\" Company=\"Tunevane\"/>\n";
  text_ += "  <COLLECTION Entries=\"";
  appendNumber(text_, static_cast<std::int64_t>(tracks));
  text_ += "\">\n";
}

void RekordboxXml::addTrack(const CrateTrack& track) {
  std::string& out = text_;
  out += "    <TRACK TrackID=\"";
  appendNumber(out, static_cast<std::int64_t>(++added_));
  out += "\" Name=\"";
  appendAttribute(out, track.title);
  out += "\" Artist=\"";
  appendAttribute(out, track.artists);
  out += "\" Album=\"";
  appendAttribute(out, track.album);
  out += "\" Kind=\"";
  out += kindOf(track.format);
  out += "\" TotalTime=\"";
  appendNumber(out, std::max<std::int64_t>(seconds(track.durationMs), 0));
  out += "\" Location=\"";
  appendLocation(out, track.path, style_);
  out += "\"/>\n";
}

std::string RekordboxXml::finish(std::span<const CratePlaylistRef> playlists) && {
  std::string& out = text_;
  out += "  </COLLECTION>\n";
  // The DJs in the order they first appear, each with its playlists in the given order.
  std::vector<std::string_view> djs;
  std::map<std::string_view, std::vector<const CratePlaylistRef*>> byDj;
  for (const CratePlaylistRef& playlist : playlists) {
    auto [at, isNew] = byDj.try_emplace(playlist.dj);
    if (isNew) djs.push_back(playlist.dj);
    at->second.push_back(&playlist);
  }
  out += "  <PLAYLISTS>\n";
  out += "    <NODE Type=\"0\" Name=\"ROOT\" Count=\"";
  appendNumber(out, static_cast<std::int64_t>(djs.size()));
  out += "\">\n";
  for (std::string_view dj : djs) {
    const std::vector<const CratePlaylistRef*>& own = byDj[dj];
    out += "      <NODE Type=\"0\" Name=\"";
    appendAttribute(out, dj);
    out += "\" Count=\"";
    appendNumber(out, static_cast<std::int64_t>(own.size()));
    out += "\">\n";
    for (const CratePlaylistRef* playlist : own) {
      out += "        <NODE Type=\"1\" Name=\"";
      appendAttribute(out, playlist->name);
      out += "\" KeyType=\"0\" Entries=\"";
      appendNumber(out, static_cast<std::int64_t>(playlist->tracks.size()));
      out += "\">\n";
      for (std::size_t at : playlist->tracks) {
        out += "          <TRACK Key=\"";
        appendNumber(out, static_cast<std::int64_t>(at + 1));
        out += "\"/>\n";
      }
      out += "        </NODE>\n";
    }
    out += "      </NODE>\n";
  }
  out += "    </NODE>\n";
  out += "  </PLAYLISTS>\n";
  out += "</DJ_PLAYLISTS>\n";
  return std::move(text_);
}

std::string rekordboxXmlText(std::span<const CrateTrack* const> tracks,
                             std::span<const CratePlaylistRef> playlists, PathStyle style) {
  RekordboxXml xml(tracks.size(), style);
  for (const CrateTrack* track : tracks) xml.addTrack(*track);
  return std::move(xml).finish(playlists);
}

}  // namespace tunevane
