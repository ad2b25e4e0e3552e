// One track of a playlist and the audio file that stands for it in the library.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/shared_text.h"
#include "platform/fs.h"

namespace tunevane {

// What a look at a track's file found.
enum class TrackFile {
  present,    // something is at the track's path
  missing,    // nothing is there: the track is to be downloaded
  uncheckable,  // the path could not be queried (a name too long for the file system)
};

// What every track of one album says of it. Held once and shared by the album's tracks in
// a listing; never changed once made, so no track can change another's album.
struct AlbumData {
  std::string album;                     // a YouTube entry's album is its playlist's title
  std::vector<std::string> albumArtists;
  std::string releaseDate;               // "2021", "2021-05" or "2021-05-14"
  std::string coverUrl;                  // the album's largest image

  bool empty() const {
    return album.empty() && albumArtists.empty() && releaseDate.empty() && coverUrl.empty();
  }
  friend auto operator<=>(const AlbumData&, const AlbumData&) = default;
  friend bool operator==(const AlbumData&, const AlbumData&) = default;
};

// What the listing says about a track beyond its name, written into the file's tags once
// this run has downloaded it. Any member may be empty: it is then left out of the tags.
struct TrackMetadata {
  std::string title;                     // the track's own name, not the file name
  std::vector<std::string> artists;      // in the service's order
  std::shared_ptr<const AlbumData> albumData;  // null: no album data at all
  int trackNumber = 0;                   // 0: unknown
  int discNumber = 0;                    // 0: unknown
  std::string isrc;

  // The album's members, empty without album data.
  const std::string& album() const { return albumOrNone().album; }
  const std::vector<std::string>& albumArtists() const { return albumOrNone().albumArtists; }
  const std::string& releaseDate() const { return albumOrNone().releaseDate; }
  const std::string& coverUrl() const { return albumOrNone().coverUrl; }

 private:
  const AlbumData& albumOrNone() const;
};

// The one record of each album in a listing: tracks of equal album data get the same
// record. Used by one listing at a time.
class AlbumShelf {
 public:
  // The shared record holding `album`'s data; null when it holds none.
  std::shared_ptr<const AlbumData> shelve(AlbumData&& album);

 private:
  struct ByData {
    using is_transparent = void;
    bool operator()(const std::shared_ptr<const AlbumData>& a,
                    const std::shared_ptr<const AlbumData>& b) const { return *a < *b; }
    bool operator()(const AlbumData& a, const std::shared_ptr<const AlbumData>& b) const {
      return a < *b;
    }
    bool operator()(const std::shared_ptr<const AlbumData>& a, const AlbumData& b) const {
      return *a < b;
    }
  };
  std::set<std::shared_ptr<const AlbumData>, ByData> albums_;
};

// Artists as the tags and the lists for DJ software write them: "A, B".
std::string joinedNames(const std::vector<std::string>& names);

// Created by the playlist's track listing. Shared by reference between the playlist's
// track list and the run's registry and download queue; only the download changes it
// afterwards (it fills URL), in the one worker that holds it.
struct Track {
  std::string URL;      // url: page yt-dlp fetches the audio from; empty until searched
  std::string Name;     // name: display name, search text and base of the file name
  SharedText DirName;   // dirname: the playlist's folder, one text for all its tracks
  std::string Format;   // format: "mp3" or "wav", also the file extension
  TrackMetadata Metadata = {};  // what the file is tagged with after its download
  // duration_ms: the listing's length of the track (a YouTube entry's duration); 0 when
  // it gives none.
  int DurationMs = 0;
  bool Explicit = false;  // explicit: the listing marks the track explicit

  // The track's file path: DirName joined with FileName(). Computed each time; the same
  // text for the same record.
  std::string Path() const;
  // The file's name in DirName: sanitizeFileName(Name) + "." + Format.
  std::string FileName() const;

  // Whether the file at Path() counts as present: only an answer that the entry is
  // missing makes it absent. Never fails.
  bool ExistsLocally() const;

  // The same look with its answer kept apart: an uncheckable file is neither downloaded
  // nor present, and the run reports it as a failed track. Logs as ExistsLocally does.
  TrackFile CheckFile() const;
};

// CheckFile of each of the tracks, whose files lie in `folder` (a null track reads as
// present), with the folder held open for all the queries. `listed`, when given, is the
// folder's listing, read by the caller; else the folder is listed here.
std::vector<TrackFile> checkTrackFiles(
    std::span<const std::shared_ptr<Track>> tracks, const std::string& folder,
    const Result<std::vector<platform::DirEntry>>* listed = nullptr);

}  // namespace tunevane
