#include "library/track_tagging.h"

#include "core/path.h"
#include "library/cover_cache.h"
#include "log/log_text.h"
#include "log/logger.h"
#include "platform/fs.h"

namespace tunevane {

namespace {

void add(tools::TagList& tags, std::string key, std::string value) {
  if (!value.empty()) tags.emplace_back(std::move(key), std::move(value));
}

// The cover file for an MP3 in the staging folder, named by us, or empty when there is
// none to embed.
std::string writeCover(const Track& track, const std::string& stagingFolder,
                       const RunContext& context) {
  if (coverUrlFor(track, context).empty()) return {};
  Result<std::shared_ptr<const Cover>> cover = context.covers->get(track.Metadata.coverUrl());
  if (!cover) {
    appLogger().debug().err(cover.error()).str("url", track.Metadata.coverUrl())
        .msg("no cover for the track's tags");
    return {};
  }
  const std::string path = joinPath({stagingFolder, "c." + (*cover)->extension});
  if (Status written = platform::writeNewFile(path, (*cover)->bytes); !written) {
    appLogger().debug().err(written.error()).msg("cannot write the cover for ffmpeg");
    return {};
  }
  return path;
}

}  // namespace

std::string coverUrlFor(const Track& track, const RunContext& context) {
  if (track.Format != "mp3" || context.covers == nullptr || context.ffmpegProgram.empty()) {
    return {};
  }
  return track.Metadata.coverUrl();
}

tools::TagList tagsFor(const Track& track) {
  const TrackMetadata& metadata = track.Metadata;
  const bool mp3 = track.Format == "mp3";
  tools::TagList tags;
  add(tags, "title", metadata.title);
  add(tags, "artist", joinedNames(metadata.artists));
  add(tags, "album", metadata.album());
  if (mp3) add(tags, "album_artist", joinedNames(metadata.albumArtists()));
  add(tags, "date", metadata.releaseDate());
  if (metadata.trackNumber > 0) add(tags, "track", std::to_string(metadata.trackNumber));
  if (mp3 && metadata.discNumber > 0) add(tags, "disc", std::to_string(metadata.discNumber));
  // ID3's ISRC frame, written under its own name: ffmpeg has no common key for it.
  if (mp3) add(tags, "TSRC", metadata.isrc);
  return tags;
}

Result<std::string> tagStagedFile(const Track& track, const std::string& stagedFile,
                                  const std::string& stagingFolder, const RunContext& context) {
  tools::TagJob job;
  job.input = stagedFile;
  job.cover = writeCover(track, stagingFolder, context);
  job.output = joinPath({stagingFolder, "tagged." + track.Format});
  job.format = track.Format;
  job.tags = tagsFor(track);
  job.workingDir = stagingFolder;
  Status tagged = tools::writeTags(*context.processes, context.ffmpegProgram, job);
  // A cover can start like a picture and still be none that ffmpeg reads: the track then
  // keeps its tags without it.
  if (!tagged && !job.cover.empty()) {
    appLogger().debug().err(tagged.error()).str("url", track.Metadata.coverUrl())
        .msg("ffmpeg refused the cover; tagging without it");
    job.cover.clear();
    tagged = tools::writeTags(*context.processes, context.ffmpegProgram, job);
  }
  if (!tagged) return fail(tagged.error());
  // ffmpeg can end well having written nothing usable; an empty file is no track.
  if (Result<std::uint64_t> size = platform::fileSize(job.output); !size || *size == 0) {
    return fail("ffmpeg wrote no tagged file");
  }
  return job.output;
}

}  // namespace tunevane
