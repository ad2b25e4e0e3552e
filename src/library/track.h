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
};

}  // namespace tunevane
