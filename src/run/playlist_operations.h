// What the run driver asks of a playlist and of its tracks. The playlist tasks and the
// download workers call these from many threads at once; each call touches only the
// playlist or track it is given (and the file system).
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/error.h"
#include "library/playlist.h"
#include "library/track.h"

namespace tunevane {

class PlaylistOperations {
 public:
  virtual ~PlaylistOperations() = default;

  // Resolves the playlist: its type, service name, folder and track list. Success leaves
  // it either ready (Path set) or Private (no Path, no tracks).
  virtual Status init(Playlist& playlist) = 0;

  // Whether the track's file is there, missing, or cannot be checked. Never fails.
  virtual TrackFile checkFile(const Track& track) = 0;

  // checkFile for each track of a ready playlist, in the order of its track list (a null
  // track reads as present). The run's own operations hold the folder open for them.
  virtual std::vector<TrackFile> checkFiles(const Playlist& playlist) {
    std::vector<TrackFile> files;
    files.reserve(playlist.Tracks.size());
    for (const std::shared_ptr<Track>& track : playlist.Tracks) {
      files.push_back(track ? checkFile(*track) : TrackFile::present);
    }
    return files;
  }

  // The track's file path; the same text every time for the same track.
  virtual std::string path(const Track& track) = 0;

  // Tidies the folder of a ready playlist, keeping the files of its own tracks and of
  // those of `sameFolder`, the other ready playlists with the same folder. Reports its own
  // failures.
  virtual void pruneExtraLocalTracks(Playlist& playlist,
                                     std::span<const Playlist* const> sameFolder) = 0;

  // Told of every track that will be downloaded, before the first download starts.
  virtual void willDownload(const Track&) {}

  // Brings one missing track into the library.
  virtual Status download(Track& track) = 0;
};

}  // namespace tunevane
