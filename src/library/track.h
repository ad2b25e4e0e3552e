// One track of a playlist and the audio file that stands for it in the library.
#pragma once

#include <string>

namespace tunevane {

// What a look at a track's file found.
enum class TrackFile {
  present,    // something is at the track's path
  missing,    // nothing is there: the track is to be downloaded
  uncheckable,  // the path could not be queried (a name too long for the file system)
};

// Created by the playlist's track listing. Shared by reference between the playlist's
// track list and the run's registry and download queue; only the download changes it
// afterwards (it fills URL), in the one worker that holds it.
struct Track {
  std::string URL;      // url: page yt-dlp fetches the audio from; empty until searched
  std::string Name;     // name: display name, search text and base of the file name
  std::string DirName;  // dirname: the playlist's folder
  std::string Format;   // format: "mp3" or "wav", also the file extension

  // The track's file path: DirName joined with sanitizeFileName(Name) + "." + Format.
  // Computed each time; the same text for the same record.
  std::string Path() const;

  // Whether the file at Path() counts as present: only an answer that the entry is
  // missing makes it absent. Never fails.
  bool ExistsLocally() const;

  // The same look with its answer kept apart: an uncheckable file is neither downloaded
  // nor present, and the run reports it as a failed track. Logs as ExistsLocally does.
  TrackFile CheckFile() const;
};

}  // namespace tunevane
