// One track of a playlist and the audio file that stands for it in the library.
#pragma once

#include <string>

namespace tunevane {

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
};

}  // namespace tunevane
