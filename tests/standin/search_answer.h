// yt-dlp's answer to a search, as the stand-in yt-dlp gives it: a search
// asks for a number of results ("ytsearch:" one, "ytsearch8:" eight, "ytsearchall:" all)
// and, as on the video service, gets that many when the service knows the name at all:
// the listed results first, then unrelated uploads.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tunevane::standin {

struct SearchQuery {
  std::string name;
  std::optional<std::size_t> count;  // none: all
};

// The query of a "ytsearch[N|all]:<name>" argument; none for any other argument.
inline std::optional<SearchQuery> parseSearchQuery(const std::string& arg) {
  constexpr std::string_view kKey = "ytsearch";
  const std::size_t colon = arg.find(':');
  if (!arg.starts_with(kKey) || colon == std::string::npos) return std::nullopt;
  const std::string prefix = arg.substr(kKey.size(), colon - kKey.size());
  SearchQuery query{arg.substr(colon + 1), std::size_t(1)};
  if (prefix == "all") {
    query.count.reset();
  } else if (!prefix.empty()) {
    if (prefix.size() > 3 || prefix[0] == '0' ||
        prefix.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    query.count = std::stoul(prefix);
  }
  return query;
}

// The search's JSON document for the listed `entries` of the name.
inline std::string searchAnswer(const SearchQuery& query, nlohmann::json entries) {
  if (query.count && !entries.empty()) {
    if (entries.size() > *query.count) {
      entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(*query.count), entries.end());
    }
    for (std::size_t n = entries.size() + 1; entries.size() < *query.count; ++n) {
      entries.push_back({{"_type", "url"},
                         {"ie_key", "Youtube"},
                         {"url", "https://standin.invalid/unrelated-" + std::to_string(n)},
                         {"title", "Unrelated upload " + std::to_string(n)},
                         {"duration", 1000 + n},
                         {"channel", "Somebody Else"},
                         {"view_count", n}});
    }
  }
  return nlohmann::json{{"_type", "playlist"},
                        {"id", query.name},
                        {"title", query.name},
                        {"entries", std::move(entries)}}
      .dump();
}

}  // namespace tunevane::standin
