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

// Unicode's non-characters: U+FDD0..U+FDEF and the last two code points of every plane.
// XML 1.0 refuses U+FFFE and U+FFFF outright (a parser stops at them), and the others are
// no text a DJ meant.
bool isNonCharacter(char32_t c) {
  return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

// An attribute value: valid UTF-8, the five markup characters as entities, and the
// characters XML 1.0 refuses (controls other than tab and line breaks, non-characters)
// left out. Tab and line breaks are written as references, since a parser turns them
// into spaces otherwise. Most values need none of this and are appended whole.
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
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (static_cast<unsigned char>(c) >= 0x80) {
      char32_t codePoint = 0;
      const std::size_t length =
          std::max<std::size_t>(decodeUtf8(std::string_view(text).substr(at), codePoint), 1);
      if (!isNonCharacter(codePoint)) out.append(text, at, length);
      at += length - 1;
      continue;
    }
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
  out += kM3u8OwnLine;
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
  // Grouped by the name as written: two names that differ only in characters the file
  // cannot hold are one DJ there, and read back as one.
  std::vector<std::string> djs;
  std::map<std::string, std::vector<const CratePlaylistRef*>> byDj;
  for (const CratePlaylistRef& playlist : playlists) {
    std::string written;
    appendAttribute(written, playlist.dj);
    auto [at, isNew] = byDj.try_emplace(written);
    if (isNew) djs.push_back(std::move(written));
    at->second.push_back(&playlist);
  }
  out += "  <PLAYLISTS>\n";
  out += "    <NODE Type=\"0\" Name=\"ROOT\" Count=\"";
  appendNumber(out, static_cast<std::int64_t>(djs.size()));
  out += "\">\n";
  for (const std::string& dj : djs) {
    const std::vector<const CratePlaylistRef*>& own = byDj[dj];
    out += "      <NODE Type=\"0\" Name=\"";
    out += dj;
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

bool isOwnM3u8List(std::string_view head) {
  constexpr std::string_view header = "#EXTM3U\n";
  if (head.starts_with("\xEF\xBB\xBF")) return false;  // never written with a byte order mark
  return head.starts_with(header) && head.substr(header.size()).starts_with(kM3u8OwnLine);
}

bool isOwnRekordboxXml(std::string_view head) {
  // The PRODUCT line is the third; a rekordbox export names rekordbox there.
  const std::size_t product = head.find("<PRODUCT ");
  return product != std::string_view::npos && product < 256 &&
         head.substr(product).starts_with("<PRODUCT Name=\"Tunevane\"");
}

namespace {

// The raw value of `name` in one element's line; nullopt without it. Read attribute by
// attribute from the element's name on, so that a value holding ` Album="` is never taken
// for that attribute.
std::optional<std::string_view> rawAttributeOf(std::string_view line, std::string_view name) {
  std::size_t at = line.find('<');
  if (at == std::string_view::npos) return std::nullopt;
  at = line.find_first_of(" \t", at);
  while (at != std::string_view::npos) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t equals = line.find('=', at);
    if (equals == std::string_view::npos || equals + 1 >= line.size() || line[equals + 1] != '"') {
      return std::nullopt;
    }
    const std::size_t end = line.find('"', equals + 2);
    if (end == std::string_view::npos) return std::nullopt;
    if (line.substr(at, equals - at) == name) return line.substr(equals + 2, end - equals - 2);
    at = end + 1;
  }
  return std::nullopt;
}

// The value of `name` in one element's line, its references undone; nullopt without it.
std::optional<std::string> attributeOf(std::string_view line, std::string_view name) {
  const std::optional<std::string_view> found = rawAttributeOf(line, name);
  if (!found) return std::nullopt;
  const std::string_view raw = *found;
  std::string out;
  out.reserve(raw.size());
  static constexpr std::pair<std::string_view, char> kReferences[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''},
      {"&#9;", '\t'}, {"&#10;", '\n'}, {"&#13;", '\r'}};
  for (std::size_t i = 0; i < raw.size(); ++i) {
    bool replaced = false;
    if (raw[i] == '&') {
      for (const auto& [reference, c] : kReferences) {
        if (raw.substr(i).starts_with(reference)) {
          out += c;
          i += reference.size() - 1;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += raw[i];
  }
  return out;
}

std::optional<std::int64_t> numberOf(std::string_view line, std::string_view name) {
  const std::optional<std::string> text = attributeOf(line, name);
  if (!text || text->empty() || text->size() > 15) return std::nullopt;
  std::int64_t value = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The path of an address appendLocation wrote; nullopt for any other.
std::optional<std::string> pathOfLocation(std::string_view location, PathStyle style) {
  constexpr std::string_view scheme = "file://localhost";
  if (!location.starts_with(scheme)) return std::nullopt;
  location.remove_prefix(scheme.size());
  // "/C:/..." is the Windows path "C:/...".
  if (style == PathStyle::windows && location.size() >= 3 && location[0] == '/' &&
      hasDriveLetter(location.substr(1))) {
    location.remove_prefix(1);
  }
  std::string path;
  path.reserve(location.size());
  for (std::size_t i = 0; i < location.size(); ++i) {
    if (location[i] != '%') {
      path += location[i];
      continue;
    }
    if (i + 2 >= location.size()) return std::nullopt;
    const int high = hexValue(location[i + 1]), low = hexValue(location[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

std::string_view trimmedLine(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  return line;
}

}  // namespace

std::optional<CrateCollection> readRekordboxXml(std::string_view text, PathStyle style) {
  if (!isOwnRekordboxXml(text)) return std::nullopt;
  CrateCollection collection;
  // TrackID -> index into collection.tracks; a track that could not be read has none.
  std::vector<std::optional<std::size_t>> byId;
  std::string dj;
  CratePlaylistRef* playlist = nullptr;
  int depth = 0;  // open NODEs: ROOT, then a DJ, then a playlist
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trimmedLine(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.starts_with("<TRACK TrackID=\"")) {
      // Numbered from 1 in order as written; an edited file's stray number is passed over
      // rather than making room for it.
      const std::optional<std::int64_t> id = numberOf(line, "TrackID");
      if (!id || *id < 1 || static_cast<std::size_t>(*id) > byId.size() + 1) continue;
      const auto at = static_cast<std::size_t>(*id - 1);
      if (byId.size() <= at) byId.resize(at + 1);
      const std::optional<std::string> location = attributeOf(line, "Location");
      const std::optional<std::string> path =
          location ? pathOfLocation(*location, style) : std::nullopt;
      if (!path) continue;
      const std::optional<std::int64_t> seconds = numberOf(line, "TotalTime");
      std::string_view name = *path;
      if (const std::size_t slash = name.find_last_of(style == PathStyle::windows ? "/\\" : "/");
          slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
      }
      byId[at] = collection.tracks.size();
      collection.tracks.push_back(
          CrateTrack{.path = *path,
                     .fileName = std::string(name),
                     .title = attributeOf(line, "Name").value_or(""),
                     .artists = attributeOf(line, "Artist").value_or(""),
                     .album = attributeOf(line, "Album").value_or(""),
                     .format = attributeOf(line, "Kind") == "WAV File" ? "wav" : "mp3",
                     .durationMs = seconds && *seconds > 0 ? *seconds * 1000 : -1});
    } else if (line.starts_with("<NODE ")) {
      if (!line.ends_with("/>")) ++depth;
      if (depth == 2) {
        dj = attributeOf(line, "Name").value_or("");
      } else if (depth == 3) {
        collection.playlists.push_back(
            CratePlaylistRef{.dj = dj, .name = attributeOf(line, "Name").value_or(""), .tracks = {}});
        playlist = &collection.playlists.back();
      }
    } else if (line.starts_with("</NODE>")) {
      if (depth == 3) playlist = nullptr;
      --depth;
    } else if (line.starts_with("<TRACK Key=\"") && playlist != nullptr) {
      const std::optional<std::int64_t> key = numberOf(line, "Key");
      if (!key || *key < 1 || static_cast<std::size_t>(*key) > byId.size()) continue;
      if (const std::optional<std::size_t> index = byId[static_cast<std::size_t>(*key - 1)]) {
        playlist->tracks.push_back(*index);
      }
    }
  }
  return collection;
}

}  // namespace tunevane
