// Resolving playlists against stand-ins of the Spotify Web API and of yt-dlp, both answered
// in the test's process, with a real library folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/path.h"
#include "library/playlist_ops.h"
#include "platform/fs.h"
#include "support/fake_http.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "support/ytdlp_stub.h"

namespace tunevane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using nlohmann::json;
using testing::CannedResponse;
using testing::CapturedLog;
using testing::FailingTransport;
using testing::FakeService;
using testing::RecordedRequest;
using testing::TempDir;
using testing::YtDlpStub;

constexpr const char* kId = "37i9dQZF1DXcBWIGoYBM5M";  // 22 bytes: Spotify
// Put into the context as the access token. TearDown looks for it in the log and in the
// Authorization header of each request.
constexpr const char* kToken = "BQD-web-api-token-9f2c";
// These two and the catalogue cover set in playlist() differ, so a playlist's Image shows which
// source it came from.
constexpr const char* kDefaultCover = "http://127.0.0.1/default-cover.jpg";
constexpr const char* kYoutubeCover = "http://127.0.0.1/youtube-cover.jpg";

bool exists(const std::string& path) { return platform::statPath(path).has_value(); }

CannedResponse jsonAnswer(const json& body, int status = 200) {
  return {status, "", {{"Content-Type", "application/json"}}, body.dump()};
}

// Left out, `images` is an empty array, for which Init falls back to the default cover.
json playlistBody(const std::string& name, json images = json::array()) {
  return {{"name", name}, {"images", images}};
}

// One page item: a track with its artists.
json item(const std::string& name, const std::vector<std::string>& artists = {}) {
  // Started as an array: a default json is null, and a track without artists would then say null
  // instead of an empty list.
  json list = json::array();
  for (const std::string& artist : artists) list.push_back({{"name", artist}});
  return {{"track", {{"name", name}, {"artists", list}}}};
}

// A null `next` marks the last page. Otherwise its text is not followed: the listing takes it as a
// sign that there is more and builds the next request from the offset, so tests can pass a word
// such as "more".
json page(json items, const std::string& next = "") {
  json body = {{"items", std::move(items)}};
  body["next"] = next.empty() ? json(nullptr) : json(next);
  return body;
}

// "T<n>", built by appending (GCC 12 misreads "T" + std::to_string(n) as overlapping).
std::string numbered(int n) {
  std::string name(1, 'T');
  name += std::to_string(n);
  return name;
}

std::string tracksTarget(const std::string& id, int offset) {
  return "/v1/playlists/" + id + "/tracks?limit=100&offset=" + std::to_string(offset);
}

// Answers by request target, in the test's process. Each target has a list of answers,
// given out in order; the last one repeats. Any other target gets a 500.
class WebApi {
 public:
  WebApi() : service_([this](const RecordedRequest& r) { return answer(r); }) {}

  // Setting a target again replaces its answers but not the count in given_, which runs on. The
  // tests that do so pass a single answer, which is found at any count; a list of several would
  // start further in.
  void on(const std::string& target, std::vector<CannedResponse> answers) {
    std::lock_guard lock(mutex_);
    routes_[target] = std::move(answers);
  }
  std::string baseUrl() const { return service_.baseUrl(); }
  std::unique_ptr<net::HttpTransport> client() { return service_.client(); }
  std::vector<RecordedRequest> requests() const { return service_.requests(); }
  std::vector<std::string> targets() const {
    std::vector<std::string> targets;
    for (const RecordedRequest& request : service_.requests()) targets.push_back(request.target);
    return targets;
  }

 private:
  // The lock is held until the answer has been copied out, so a call of on() cannot replace the
  // list in between.
  CannedResponse answer(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    auto route = routes_.find(request.target);
    if (route == routes_.end() || route->second.empty()) {
      // The body names the target that had no route, so a listing failure, which logs the body,
      // shows the wrong address.
      return {500, "", {}, "{\"error\":\"no route for " + request.target + "\"}"};
    }
    // A target asked for the first time starts at 0. The index stops at the last answer: with two
    // answers the requests get numbers 0, 1, 1 and so on. The list is not empty here, so size() -
    // 1 cannot wrap round.
    std::size_t& given = given_[request.target];
    const CannedResponse& response = route->second[std::min(given, route->second.size() - 1)];
    ++given;
    return response;
  }

  std::mutex mutex_;
  std::map<std::string, std::vector<CannedResponse>> routes_;
  std::map<std::string, std::size_t> given_;
  // Declared last, so it is built after the mutex and the maps its handler uses and destroyed
  // before them. Further up, its handler could outlive the members it reads.
  FakeService service_;
};

class PlaylistInitTest : public ::testing::Test {
 protected:
  // Runs after each test, so rules that the tests do not repeat are held in all of them: the token
  // stays out of the log, and a request to the Web API is a GET with the bearer token. A test
  // without such requests skips the loop.
  void TearDown() override {
    EXPECT_THAT(log_.text(), Not(HasSubstr(kToken))) << "the token reached the log";
    for (const RecordedRequest& request : api_.requests()) {
      EXPECT_EQ(request.method, "GET");
      EXPECT_EQ(request.header("Authorization"), std::string("Bearer ") + kToken)
          << request.target;
    }
  }

  // Built anew for each call. The functions in it capture this fixture and must not be used after
  // it is gone. `sleep` notes the wait instead of sleeping, so the rate limit tests lose no time
  // and can check the waits asked for.
  RunContext context() {
    RunContext context;
    context.playlistsBaseDir = library_.path();
    context.accessToken = kToken;
    context.spotifyApiBaseUrl = api_.baseUrl();
    context.defaultSpotifyCoverUrl = kDefaultCover;
    context.youtubeCoverUrl = kYoutubeCover;
    context.newHttpClient = [this] { return api_.client(); };
    context.processes = &ytDlp_;
    context.ytDlpProgram = [this] { return ytDlp_.program(); };
    context.sleep = [this](std::chrono::seconds wait) { waits_.push_back(wait); };
    return context;
  }

  // A playlist as the catalogue gives it: Type, Path and Tracks are left for Init to fill.
  Playlist playlist(const std::string& id, const std::string& name,
                    const std::string& owner = "dj-one") {
    Playlist playlist;
    playlist.ID = id;
    playlist.Name = name;
    playlist.Owner = owner;
    playlist.Image = "http://127.0.0.1/catalogue-cover.jpg";
    return playlist;
  }

  // A test that has to change the context calls Init itself with its own copy.
  Status init(Playlist& playlist) { return Init(playlist, context()); }

  std::string folder(const std::string& owner, const std::string& name) const {
    return joinPath({library_.path(), owner, name});
  }

  std::vector<std::string> trackNames(const Playlist& playlist) const {
    std::vector<std::string> names;
    for (const auto& track : playlist.Tracks) names.push_back(track->Name);
    return names;
  }

  // Every line that holds `part`, in order.
  std::vector<std::string> lines(const std::string& part) const { return log_.linesWith(part); }

  // Index of the first line holding `part`; -1 when there is none.
  int lineIndex(const std::string& part) const {
    const std::vector<std::string> all = log_.lines();
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i].find(part) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
  }

  CapturedLog log_;
  TempDir library_;
  WebApi api_;
  YtDlpStub ytDlp_;
  std::vector<std::chrono::seconds> waits_;
};

TEST_F(PlaylistInitTest, SpotifyNameBecomesOneFolderWithTheTracksListed) {
  struct Case {
    std::string serviceName;
    std::string folder;
  };
  // One hyphen takes the place of each blank, slash and backslash, with no merging: the blank,
  // slash and blank in "Deep House / Vol 2" give three hyphens. Blanks at the ends count too, so
  // the third name begins with two hyphens and ends with one.
  const Case cases[] = {
      {"Deep House / Vol 2", "Deep-House---Vol-2"},
      {"Live\\Studio", "Live-Studio"},
      {"  Two  Blanks ", "--Two--Blanks-"},
      // Windows stores "Vibes..." as "Vibes", and yt-dlp writes there too.
      {"Vibes...", "Vibes..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serviceName);
    api_.on("/v1/playlists/" + std::string(kId),
            {jsonAnswer(playlistBody(c.serviceName, {{{"url", "http://img/1.jpg"}}}))});
    api_.on(tracksTarget(kId, 0), {jsonAnswer(page(json::array({item("Song", {"Artist"})})))});
    Playlist p = playlist(kId, "catalogue name");

    ASSERT_TRUE(init(p));

    EXPECT_EQ(p.Type, "spotify");
    EXPECT_EQ(p.Name, c.folder);
    EXPECT_EQ(p.Image, "http://img/1.jpg");
    EXPECT_FALSE(p.Private);
    // Name keeps the folder text as it was made, while Path uses the form in which the system
    // stores it. The two can differ, and the tracks' DirName has to follow Path.
    EXPECT_EQ(p.Path, folder("dj-one", storedElementName(c.folder)));
    EXPECT_FALSE(exists(p.Path)) << "resolving makes no folder: the run's plan does";
    ASSERT_THAT(p.Tracks, SizeIs(1));
    EXPECT_EQ(p.Tracks[0]->Name, "Song - Artist");
    EXPECT_EQ(p.Tracks[0]->DirName, p.Path);
    EXPECT_EQ(p.Tracks[0]->URL, "");
    EXPECT_EQ(p.Tracks[0]->Format, "mp3");
  }
  // The log gathers over the four cases, and these two lines name the id, which the cases share.
  // The third line names the folder and so appears once.
  EXPECT_THAT(lines("DBG [" + std::string(kId) + "] -> initializing  owner=dj-one"), SizeIs(4));
  EXPECT_THAT(lines("DBG [" + std::string(kId) + "] getting name ... owner=dj-one"), SizeIs(4));
  EXPECT_THAT(lines("INF tracks gotten ... playlist=Deep-House---Vol-2 tracks=1"), SizeIs(1));
}

TEST_F(PlaylistInitTest, NotFoundIsPrivateWithTwoWarnLinesAndNothingMade) {
  api_.on("/v1/playlists/" + std::string(kId), {jsonAnswer({{"error", "not found"}}, 404)});
  Playlist p = playlist(kId, "Secret");

  // A 404 is no failure here: Init returns success, sets Private and leaves Path and Tracks empty.
  // Code that goes on with the playlist has to look at Private and not at the Status alone.
  ASSERT_TRUE(init(p));

  EXPECT_TRUE(p.Private);
  EXPECT_EQ(p.Path, "");
  EXPECT_THAT(p.Tracks, IsEmpty());
  const int notFound = lineIndex("WRN playlist [dj-one @ " + std::string(kId) + "] not found");
  const int disabled = lineIndex("WRN private playlist downloading is DISABLED! ✘ playlistId=" +
                                 std::string(kId));
  ASSERT_GE(notFound, 0) << log_.text();
  EXPECT_GT(disabled, notFound) << log_.text();
  // The listing is not tried after a 404, so the name request stands alone.
  EXPECT_THAT(api_.targets(), ElementsAre("/v1/playlists/" + std::string(kId)));
  EXPECT_FALSE(exists(joinPath({library_.path(), "dj-one"})));
}

// A refused name request leaves the catalogue name for the folder; the listing then
// reports its own failure.
TEST_F(PlaylistInitTest, UnauthorisedNameRequestKeepsTheCatalogueName) {
  api_.on("/v1/playlists/" + std::string(kId), {jsonAnswer({{"error", "expired"}}, 401)});
  // The stand-in echoes the token: the log must not.
  api_.on(tracksTarget(kId, 0),
          {jsonAnswer({{"error", {{"status", 401}, {"message", std::string("bad ") + kToken}}}},
                      401)});
  Playlist p = playlist(kId, "Deep House Vol 2");

  const Status result = init(p);

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "spotify tracks request failed: 401 Unauthorized");
  // Filed as the catalogue's own rule expects it, where its tracks already are: a folder
  // of the raw name would be filled and then pruned at the end of the run.
  EXPECT_EQ(p.Name, "Deep-House-Vol-2");
  // The cover comes with the name answer. Without a usable one the catalogue's cover stays, and
  // the default is not used.
  EXPECT_EQ(p.Image, "http://127.0.0.1/catalogue-cover.jpg");
  EXPECT_EQ(p.Path, folder("dj-one", "Deep-House-Vol-2"));
  EXPECT_THAT(lines("failed to get playlist name"), IsEmpty());
  // The token inside the body is replaced before the line is logged. "message" stands before
  // "status", although the answer above lists them the other way round, because nlohmann::json
  // keeps the members of an object sorted.
  EXPECT_THAT(lines("ERR Spotify tracks fetch failed "
                    "body={\"error\":{\"message\":\"bad [REDACTED]\",\"status\":401}} "
                    "playlist=" + std::string(kId) + " status=401"),
              SizeIs(1))
      << log_.text();
  EXPECT_THAT(lines("ERR error getting inet tracks for playlist " + std::string(kId) +
                    " error=\"spotify tracks request failed: 401 Unauthorized\""),
              SizeIs(1));
}

TEST_F(PlaylistInitTest, CoverComesFromTheFirstImageOrTheDefault) {
  struct Case {
    const char* what;
    json body;
    std::string cover;
  };
  // Only the first image counts. If it has no usable address the default is taken and the second
  // image is not tried, as "first without url" shows. A member of the wrong type is treated like a
  // missing one, and the name from the same answer is still used.
  const Case cases[] = {
      {"first of two", playlistBody("N", {{{"url", "http://img/a"}}, {{"url", "http://img/b"}}}),
       "http://img/a"},
      {"empty images", playlistBody("N"), kDefaultCover},
      {"no images", {{"name", "N"}}, kDefaultCover},
      {"images null", {{"name", "N"}, {"images", nullptr}}, kDefaultCover},
      {"images not an array", {{"name", "N"}, {"images", "http://img/a"}}, kDefaultCover},
      {"first without url", playlistBody("N", {{{"height", 640}}, {{"url", "http://img/b"}}}),
       kDefaultCover},
      {"first url empty", playlistBody("N", {{{"url", ""}}}), kDefaultCover},
      {"first url a number", playlistBody("N", {{{"url", 7}}}), kDefaultCover},
      {"first not an object", playlistBody("N", {"http://img/a"}), kDefaultCover},
  };
  // Set once for the whole loop: the last answer repeats, so each case lists the same empty page.
  api_.on(tracksTarget(kId, 0), {jsonAnswer(page(json::array()))});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    api_.on("/v1/playlists/" + std::string(kId), {jsonAnswer(c.body)});
    Playlist p = playlist(kId, "catalogue");
    ASSERT_TRUE(init(p));
    EXPECT_EQ(p.Image, c.cover);
    EXPECT_EQ(p.Name, "N");
  }
}

// A name answer that gives no name keeps the catalogue's name and cover.
TEST_F(PlaylistInitTest, NameAnswerWithoutANameKeepsTheCatalogueName) {
  struct Case {
    const char* what;
    CannedResponse answer;
    const char* logged;  // the error line, or "" when none
  };
  // A body of JSON null counts as an answer without members and logs nothing, unlike an array or
  // HTML, which cannot be read as an object. A server error on the name request logs no error line
  // either, and the listing goes on.
  const Case cases[] = {
      {"name null", jsonAnswer({{"name", nullptr}}), ""},
      {"name a number", jsonAnswer({{"name", 5}}), ""},
      {"body null", {200, "", {}, "null"}, ""},
      {"body not JSON", {200, "", {}, "<html>"}, "ERR failed to unmarshal playlist name response"},
      {"body an array", {200, "", {}, "[]"}, "ERR failed to unmarshal playlist name response"},
      {"server error", jsonAnswer({{"error", "oops"}}, 500), ""},
  };
  api_.on(tracksTarget(kId, 0), {jsonAnswer(page(json::array()))});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log still holds the lines of earlier cases, so the search for errors starts at this
    // index.
    const std::size_t before = log_.lines().size();
    api_.on("/v1/playlists/" + std::string(kId), {c.answer});
    Playlist p = playlist(kId, "Kept-Name");
    ASSERT_TRUE(init(p));
    EXPECT_EQ(p.Name, "Kept-Name");
    EXPECT_EQ(p.Image, "http://127.0.0.1/catalogue-cover.jpg");
    EXPECT_EQ(p.Path, folder("dj-one", "Kept-Name"));
    const std::vector<std::string> all = log_.lines();
    int errors = 0;
    for (std::size_t i = before; i < all.size(); ++i) {
      if (all[i].find(" ERR ") == std::string::npos) continue;
      ++errors;
      // Where no error is expected `logged` is empty and matches any line, so the count below is
      // what catches an unwanted one.
      EXPECT_THAT(all[i], HasSubstr(c.logged));
    }
    EXPECT_EQ(errors, *c.logged ? 1 : 0);
  }
}

TEST_F(PlaylistInitTest, ListsTracksPageByPageCountingTheOffsetInTracks) {
  json pages[3];
  for (int p = 0; p < 3; ++p) {
    json items = json::array();
    // Pages of 100, 100 and 50 tracks, numbered 0 to 249 without a gap, so that a page asked
    // twice, left out or added out of order shows in the names.
    const int count = p < 2 ? 100 : 50;
    for (int i = 0; i < count; ++i) {
      items.push_back(item(numbered(p * 100 + i), {"A"}));
    }
    pages[p] = page(items, p < 2 ? "https://api.spotify.com/next-page-not-used" : "");
  }
  api_.on("/v1/playlists/" + std::string(kId), {jsonAnswer(playlistBody("Big"))});
  for (int p = 0; p < 3; ++p) api_.on(tracksTarget(kId, p * 100), {jsonAnswer(pages[p])});
  Playlist p = playlist(kId, "Big");

  ASSERT_TRUE(init(p));

  // The exact list also shows that the listing stops at the page whose `next` is null, without a
  // further request to find the end.
  EXPECT_THAT(api_.targets(),
              ElementsAre("/v1/playlists/" + std::string(kId), tracksTarget(kId, 0),
                          tracksTarget(kId, 100), tracksTarget(kId, 200)));
  ASSERT_THAT(p.Tracks, SizeIs(250));
  for (int i = 0; i < 250; ++i) EXPECT_EQ(p.Tracks[i]->Name, numbered(i) + " - A");
  EXPECT_THAT(lines("INF tracks gotten ... playlist=Big tracks=250"), SizeIs(1));
}

// Removed or region-locked tracks come without a track or a name: they are left out with
// a line each, and the next page is still asked from the service's own count.
TEST_F(PlaylistInitTest, PageItemsMakeTrackNamesAndUnavailableTracksAreLeftOut) {
  // Six items, of which the first two can be used. The others have a null track, are null
  // themselves, have no track member or have an empty name.
  json items = json::array({item("Solo"), item("Trio", {"A", "B", "C"}), {{"track", nullptr}},
                            json(nullptr), json::object(), item("", {"Only Artist"})});
  api_.on("/v1/playlists/" + std::string(kId), {jsonAnswer(playlistBody("Mix"))});
  api_.on(tracksTarget(kId, 0), {jsonAnswer(page(items, "next"))});
  // The offset is 6 and not 2, as left-out items count too. Counting the kept ones would ask again
  // for items already seen.
  api_.on(tracksTarget(kId, 6), {jsonAnswer(page(json::array({item("Last", {"Z"})})))});
  Playlist p = playlist(kId, "Mix");

  ASSERT_TRUE(init(p));

  // A track without artists keeps the separator with its blank, as in "Solo - ".
  EXPECT_THAT(trackNames(p), ElementsAre("Solo - ", "Trio - A, B, C", "Last - Z"));
  EXPECT_THAT(api_.targets(), ElementsAre("/v1/playlists/" + std::string(kId),
                                          tracksTarget(kId, 0), tracksTarget(kId, 6)));
  // Positions count from 1: the item with the null track, at index 2, is reported as position 3.
  for (int position : {3, 4, 5, 6}) {
    EXPECT_THAT(lines("WRN unavailable track left out of the listing playlist=Mix playlist_id=" +
                      std::string(kId) + " position=" + std::to_string(position)),
                SizeIs(1));
  }
  EXPECT_THAT(lines("tracks gotten ... playlist=Mix tracks=3"), SizeIs(1));
}

// What the page says about the album reaches the track's tags; the name and the search
// text stay as they were.
TEST_F(PlaylistInitTest, PageItemsKeepTheirAlbumForTheTags) {
  json tagged = item("Song", {"Singer", "Guest"});
  tagged["track"]["album"] = {{"name", "The Album"},
                              {"release_date", "2021-05-14"},
                              {"artists", json::array({{{"name", "Band"}}})},
                              {"images", json::array({{{"url", "http://i/640"}, {"width", 640},
                                                       {"height", 640}}})}};
  tagged["track"]["track_number"] = 7;
  tagged["track"]["disc_number"] = 2;
  tagged["track"]["external_ids"] = {{"isrc", "USRC17607839"}};
  api_.on("/v1/playlists/" + std::string(kId), {jsonAnswer(playlistBody("Mix"))});
  // The second track has no album member, and album() still has to give an empty text for it.
  api_.on(tracksTarget(kId, 0), {jsonAnswer(page(json::array({tagged, item("Bare", {"X"})})))});
  Playlist p = playlist(kId, "Mix");

  ASSERT_TRUE(init(p));

  ASSERT_THAT(p.Tracks, SizeIs(2));
  EXPECT_EQ(p.Tracks[0]->Name, "Song - Singer, Guest");
  const TrackMetadata& metadata = p.Tracks[0]->Metadata;
  EXPECT_EQ(metadata.title, "Song");
  EXPECT_THAT(metadata.artists, ElementsAre("Singer", "Guest"));
  EXPECT_EQ(metadata.album(), "The Album");
  EXPECT_THAT(metadata.albumArtists(), ElementsAre("Band"));
  EXPECT_EQ(metadata.releaseDate(), "2021-05-14");
  EXPECT_EQ(metadata.trackNumber, 7);
  EXPECT_EQ(metadata.discNumber, 2);
  EXPECT_EQ(metadata.isrc, "USRC17607839");
  EXPECT_EQ(metadata.coverUrl(), "http://i/640");
  EXPECT_EQ(p.Tracks[1]->Metadata.title, "Bare");
  EXPECT_EQ(p.Tracks[1]->Metadata.album(), "");
}

// The tracks of one album hold one record of its data, across pages; an album that
// differs in any member (here only its cover) has its own, and tracks without album data
// hold none. Every track holds the one text of the playlist's folder.
TEST_F(PlaylistInitTest, TracksOfOneAlbumShareItsDataAndTheFolder) {
  // The albums made here share name and artist and differ in the cover alone, so sharing by name
  // would wrongly join "One" and "Two".
  const auto onAlbum = [](const std::string& name, const std::string& cover) {
    json track = item(name, {"A"});
    track["track"]["album"] = {{"name", "Same Name"},
                               {"artists", json::array({{{"name", "Band"}}})},
                               {"images", json::array({{{"url", cover}}})}};
    return track;
  };
  api_.on("/v1/playlists/" + std::string(kId), {jsonAnswer(playlistBody("Mix"))});
  api_.on(tracksTarget(kId, 0),
          {jsonAnswer(page(json::array({onAlbum("One", "http://i/a"), item("Bare", {"X"}),
                                        onAlbum("Two", "http://i/b")}),
                           "http://api/next"))});
  // "Three" has the album of "One" but comes on the second page, so the records already made have
  // to be kept from one page to the next.
  api_.on(tracksTarget(kId, 3),
          {jsonAnswer(page(json::array({onAlbum("Three", "http://i/a"), item("Plain")})))});
  Playlist p = playlist(kId, "Mix");

  ASSERT_TRUE(init(p)) << log_.text();

  ASSERT_THAT(p.Tracks, SizeIs(5));
  const auto albumOf = [&p](std::size_t at) { return p.Tracks[at]->Metadata.albumData; };
  ASSERT_NE(albumOf(0), nullptr);
  // Compares the pointers and not the data behind them: two equal copies would fail here.
  EXPECT_EQ(albumOf(0), albumOf(3));
  EXPECT_NE(albumOf(0), albumOf(2));
  EXPECT_EQ(p.Tracks[0]->Metadata.coverUrl(), "http://i/a");
  EXPECT_EQ(p.Tracks[2]->Metadata.coverUrl(), "http://i/b");
  EXPECT_EQ(p.Tracks[2]->Metadata.album(), "Same Name");
  EXPECT_EQ(albumOf(1), nullptr);
  EXPECT_EQ(albumOf(4), nullptr);
  for (const std::shared_ptr<Track>& track : p.Tracks) {
    EXPECT_EQ(track->DirName, p.Path);
    // The comparison above also passes for separate copies of the path; this one asks for the same
    // stored text.
    EXPECT_TRUE(track->DirName.sharesTextWith(p.Tracks[0]->DirName));
  }
}

TEST_F(PlaylistInitTest, EmptyPlaylistTakesOneRequest) {
  api_.on("/v1/playlists/" + std::string(kId), {jsonAnswer(playlistBody("Empty"))});
  // A null `next` makes an empty page a normal end of the listing. An empty page with a `next` is
  // an error, which EmptyPageThatIsNotTheLastFailsInsteadOfLooping covers.
  api_.on(tracksTarget(kId, 0), {{200, "", {}, "{\"items\":[],\"next\":null,\"total\":0}"}});
  Playlist p = playlist(kId, "Empty");

  ASSERT_TRUE(init(p));

  EXPECT_THAT(p.Tracks, IsEmpty());
  EXPECT_THAT(api_.targets(), SizeIs(2));
  EXPECT_THAT(lines("INF tracks gotten ... playlist=Empty tracks=0"), SizeIs(1));
}

TEST_F(PlaylistInitTest, FormatIsWavOnlyForThePlumoOwnerSpelledExactly) {
  const std::pair<std::string, std::string> cases[] = {
      {"plumo", "wav"}, {"Plumo", "mp3"}, {"PLUMO", "mp3"}, {"plumo2", "mp3"}};
  // The answers are the same for the four owners, so the owner's spelling alone decides the
  // format.
  api_.on("/v1/playlists/" + std::string(kId), {jsonAnswer(playlistBody("Set"))});
  api_.on(tracksTarget(kId, 0), {jsonAnswer(page(json::array({item("a"), item("b")})))});
  for (const auto& [owner, format] : cases) {
    SCOPED_TRACE(owner);
    Playlist p = playlist(kId, "Set", owner);
    ASSERT_TRUE(init(p));
    ASSERT_THAT(p.Tracks, SizeIs(2));
    for (const auto& track : p.Tracks) EXPECT_EQ(track->Format, format);
  }
}

TEST_F(PlaylistInitTest, RateLimitedPageIsAskedAgainAfterTheWait) {
  api_.on("/v1/playlists/" + std::string(kId), {jsonAnswer(playlistBody("Busy"))});
  json first = json::array();
  for (int i = 0; i < 100; ++i) first.push_back(item(numbered(i)));
  api_.on(tracksTarget(kId, 0), {jsonAnswer(page(first, "more"))});
  // The first request for offset 100 gets the 429 and the second gets the page.
  api_.on(tracksTarget(kId, 100),
          {jsonAnswer({{"error", "slow down"}}, 429), jsonAnswer(page({item("last")}))});
  Playlist p = playlist(kId, "Busy");

  ASSERT_TRUE(init(p));

  EXPECT_THAT(p.Tracks, SizeIs(101));
  // The refused page is asked again at the same offset. The first page is not repeated, which
  // would add its 100 tracks twice.
  EXPECT_THAT(api_.targets(), ElementsAre("/v1/playlists/" + std::string(kId),
                                          tracksTarget(kId, 0), tracksTarget(kId, 100),
                                          tracksTarget(kId, 100)));
  EXPECT_THAT(waits_, ElementsAre(std::chrono::seconds(1)));
  EXPECT_THAT(lines("WRN "), ElementsAre(HasSubstr("playlist=" + std::string(kId) +
                                                   " retry=1 status=429 wait_seconds=1")));
}

// Retries used up: the page fails as any refused page does, with the tracks of the pages
// before it still listed.
TEST_F(PlaylistInitTest, RateLimitThatNeverClearsFailsTheListing) {
  api_.on("/v1/playlists/" + std::string(kId), {jsonAnswer(playlistBody("Busy"))});
  json first = json::array();
  for (int i = 0; i < 100; ++i) first.push_back(item(numbered(i)));
  api_.on(tracksTarget(kId, 0), {jsonAnswer(page(first, "more"))});
  // A single answer repeats, so each retry is refused as well.
  api_.on(tracksTarget(kId, 100), {jsonAnswer({{"error", {{"status", 429}}}}, 429)});
  Playlist p = playlist(kId, "Busy");

  const Status result = init(p);

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "spotify tracks request failed: 429 Too Many Requests");
  // The playlist keeps the 100 tracks of the first page although Init fails, so a failed Status
  // does not mean that Tracks is empty.
  EXPECT_THAT(p.Tracks, SizeIs(100));
  // The name and the first page take two requests. The second page takes four, the first try and
  // three retries; the waits and warnings checked below come once for each retry, not for the last
  // refusal.
  EXPECT_THAT(api_.targets(), SizeIs(2 + 4));
  EXPECT_THAT(waits_, SizeIs(3));
  EXPECT_THAT(lines("WRN "), SizeIs(3));
  EXPECT_THAT(lines("ERR Spotify tracks fetch failed body={\"error\":{\"status\":429}} playlist=" +
                    std::string(kId) + " status=429"),
              SizeIs(1))
      << log_.text();
  EXPECT_THAT(lines("ERR error getting inet tracks for playlist " + std::string(kId)), SizeIs(1));
}

// Should the listing ask for the empty page again, the stand-in answers an error rather
// than the same page: a listing that loops then fails here at once instead of running
// until the test driver ends it.
TEST_F(PlaylistInitTest, EmptyPageThatIsNotTheLastFailsInsteadOfLooping) {
  api_.on("/v1/playlists/" + std::string(kId), {jsonAnswer(playlistBody("Odd"))});
  // One item on this page puts the next request at offset 1.
  api_.on(tracksTarget(kId, 0), {jsonAnswer(page(json::array({item("a")}), "more"))});
  api_.on(tracksTarget(kId, 1), {jsonAnswer(page(json::array(), "more")),
                                 jsonAnswer({{"error", "asked again for an empty page"}}, 404)});
  Playlist p = playlist(kId, "Odd");

  const Status result = init(p);

  ASSERT_FALSE(result);
  EXPECT_THAT(result.error().message(), HasSubstr("holds no items but is not the last"));
  // The name, offset 0 and offset 1, each asked once. The empty page does not move the offset, so
  // going on would mean the same request again.
  EXPECT_THAT(api_.targets(), SizeIs(3));
  EXPECT_THAT(lines("ERR Spotify tracks page holds no items but is not the last offset=1"),
              SizeIs(1));
}

TEST_F(PlaylistInitTest, UnreadablePageFailsTheListing) {
  api_.on("/v1/playlists/" + std::string(kId), {jsonAnswer(playlistBody("Bad"))});
  // The status is 200, so the request itself succeeds and the failure comes from reading the body:
  // `items` is a text where a list is needed.
  api_.on(tracksTarget(kId, 0), {{200, "", {}, "{\"items\": \"many\"}"}});
  Playlist p = playlist(kId, "Bad");

  const Status result = init(p);

  ASSERT_FALSE(result);
  EXPECT_THAT(result.error().message(), HasSubstr("\"items\" holds a string"));
  EXPECT_THAT(lines("ERR error getting inet tracks for playlist " + std::string(kId)), SizeIs(1));
}

// Answers its first request through `inner`; every later one fails as a reset connection.
class AnswersOnce final : public net::HttpTransport {
 public:
  explicit AnswersOnce(std::unique_ptr<net::HttpTransport> inner) : inner_(std::move(inner)) {}
  Result<net::HttpResponse> send(const net::HttpRequest& request) override {
    if (sent_++ == 0) return inner_->send(request);
    return FailingTransport("connection reset").send(request);
  }

 private:
  std::unique_ptr<net::HttpTransport> inner_;
  int sent_ = 0;
};

// One client asks for the name and the pages. Without an answer to a page request the
// same words are logged twice: where it failed and by Init.
TEST_F(PlaylistInitTest, PageRequestWithoutAnswerIsReportedTwice) {
  api_.on("/v1/playlists/" + std::string(kId), {jsonAnswer(playlistBody("Gone"))});
  RunContext c = context();
  int clients = 0;
  // Counts the clients made. A new client for the page request would answer its first request
  // again, and the failure this test needs would not come about.
  c.newHttpClient = [this, &clients]() -> std::unique_ptr<net::HttpTransport> {
    ++clients;
    return std::make_unique<AnswersOnce>(api_.client());
  };
  Playlist p = playlist(kId, "Gone");

  const Status result = Init(p, c);

  ASSERT_FALSE(result);
  // The name was answered before the connection failed, and the playlist keeps it.
  EXPECT_EQ(p.Name, "Gone");
  EXPECT_EQ(clients, 1);
  EXPECT_THAT(lines("ERR error getting inet tracks for playlist " + std::string(kId) +
                    " error=\"connection reset\""),
              SizeIs(2));
}

TEST_F(PlaylistInitTest, IdIsOneEscapedPathSegment) {
  const std::string id = "../me/x?y#z%2F..a12345";  // 22 bytes: asked of the Web API
  ASSERT_EQ(id.size(), 22u);
  // The dots are encoded as well, so no ".." is left that could be taken for a step up in the
  // path. The percent sign in "%2F" becomes %25, giving %252F, which decodes to the three
  // characters of the id and not to a slash.
  const std::string escaped = "%2E%2E%2Fme%2Fx%3Fy%23z%252F%2E%2Ea12345";
  api_.on("/v1/playlists/" + escaped, {jsonAnswer(playlistBody("Escaped"))});
  api_.on("/v1/playlists/" + escaped + "/tracks?limit=100&offset=0",
          {jsonAnswer(page(json::array({item("a")})))});
  Playlist p = playlist(id, "Escaped");

  ASSERT_TRUE(init(p)) << log_.text();

  EXPECT_THAT(api_.targets(), ElementsAre("/v1/playlists/" + escaped,
                                          "/v1/playlists/" + escaped +
                                              "/tracks?limit=100&offset=0"));
  EXPECT_THAT(p.Tracks, SizeIs(1));
}

// A folder name that is no folder of its own below the DJ's folder stops the playlist
// before anything is made or listed.
TEST_F(PlaylistInitTest, NameThatIsNoOwnFolderFailsBeforeAnythingIsMade) {
  struct Case {
    const char* what;
    std::vector<CannedResponse> nameAnswers;
    std::string catalogueName;
  };
  // An unusable name from the service fails the playlist; there is no falling back to the
  // catalogue's "Fine". The last three cases get a 500 for the name, so the catalogue's own name
  // is kept and has to pass the same check. The NUL texts give their length of 5, since a plain
  // literal would end at "Mix".
  const Case cases[] = {
      {"service name empty", {jsonAnswer(playlistBody(""))}, "Fine"},
      {"service name dot", {jsonAnswer(playlistBody("."))}, "Fine"},
      {"service name dot dot", {jsonAnswer(playlistBody(".."))}, "Fine"},
      {"service name with a NUL", {jsonAnswer(playlistBody(std::string("Mix\0x", 5)))}, "Fine"},
      {"kept name with a NUL", {jsonAnswer({}, 500)}, std::string("Mix\0x", 5)},
      {"kept name dot dot", {jsonAnswer({}, 500)}, ".."},
      {"kept name empty", {jsonAnswer({}, 500)}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    api_.on("/v1/playlists/" + std::string(kId), c.nameAnswers);
    Playlist p = playlist(kId, c.catalogueName);
    // Requests add up over the cases, so the check below is made on the difference.
    const std::size_t requestsBefore = api_.requests().size();

    const Status result = init(p);

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "playlist name is not a usable folder name");
    EXPECT_THAT(p.Tracks, IsEmpty());
    EXPECT_EQ(api_.requests().size(), requestsBefore + 1) << "only the name was asked";
    EXPECT_FALSE(exists(joinPath({library_.path(), "dj-one"})));
  }
  EXPECT_THAT(lines("ERR playlist name is not a usable folder name"), SizeIs(7));
}

// Windows opens a device for a reserved name in any folder, so there a service name such
// as "Aux" names no folder; elsewhere it is a name like any other.
TEST_F(PlaylistInitTest, DeviceNameNamesAFolderOnlyWhereTheSystemHasNoSuchDevices) {
  const bool windows = nativePathStyle() == PathStyle::windows;
  // Windows reserves these names in either case and with an extension or dots behind them, so
  // comparing the bare upper-case name would miss three of the four.
  for (const std::string name : {"Aux", "nul.mix", "COM1", "lpt9..."}) {
    SCOPED_TRACE(name);
    api_.on("/v1/playlists/" + std::string(kId), {jsonAnswer(playlistBody(name))});
    api_.on(tracksTarget(kId, 0), {jsonAnswer(page(json::array({item("a")})))});
    Playlist p = playlist(kId, "Fine");

    const Status result = init(p);

    if (windows) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message(), "playlist name is not a usable folder name");
      EXPECT_FALSE(exists(joinPath({library_.path(), "dj-one"})));
    } else {
      ASSERT_TRUE(result) << log_.text();
      EXPECT_EQ(p.Path, folder("dj-one", name));
    }
  }
  EXPECT_THAT(lines("ERR playlist name is not a usable folder name"), SizeIs(windows ? 4 : 0));
}

// Resolving reads: an existing folder and what it holds are left as they are, and a
// place where no folder can be made is met by the run's plan, not here.
TEST_F(PlaylistInitTest, ResolvingLeavesTheLibraryAsItIs) {
  api_.on("/v1/playlists/" + std::string(kId), {jsonAnswer(playlistBody("Here"))});
  api_.on(tracksTarget(kId, 0), {jsonAnswer(page(json::array({item("a")})))});
  const std::string here = folder("dj-one", "Here");
  // Made before Init, so that the test sees whether an existing folder and its file are left
  // alone.
  ASSERT_TRUE(platform::createDirectories(here));
  testing::writeFile(joinPath({here, "kept.mp3"}), "audio");

  Playlist existing = playlist(kId, "Here");
  ASSERT_TRUE(init(existing));
  EXPECT_EQ(testing::readFile(joinPath({here, "kept.mp3"})), "audio");

  // A file where the DJ's folder belongs.
  testing::writeFile(joinPath({library_.path(), "dj-two"}), "not a folder");
  Playlist blocked = playlist(kId, "Here", "dj-two");
  // Succeeds although "dj-two" is a file and no folder can be made below it: Path is worked out
  // from the names and does not depend on what is on disk.
  ASSERT_TRUE(init(blocked));
  EXPECT_EQ(blocked.Path, folder("dj-two", "Here"));
  EXPECT_EQ(testing::readFile(joinPath({library_.path(), "dj-two"})), "not a folder");
}

TEST_F(PlaylistInitTest, YouTubeTitleAndListingComeFromYtDlp) {
  // The line ends and outer blanks go, the inner blanks are removed and the slash becomes a
  // hyphen, giving "DeepHouse-Vol2". A Spotify name would keep a hyphen for each blank.
  ytDlp_.answer("title", "  Deep House / Vol 2\r\n\n");
  // The folder is named after the title call, not after the title in this listing. Entries with an
  // empty or null address stay in the list with an empty URL, so three tracks are expected.
  ytDlp_.answer("listing",
                R"({"title": "ignored", "entries": [
                      {"title": "First", "url": "https://www.youtube.com/watch?v=a1"},
                      {"title": "No address", "url": ""},
                      {"title": "Null address", "url": null, "duration": 12}]})");
  Playlist p = playlist("PLx0123456789", "catalogue", "plumo");

  ASSERT_TRUE(init(p)) << log_.text();

  EXPECT_EQ(p.Type, "youtube");
  EXPECT_EQ(p.Name, "DeepHouse-Vol2");
  EXPECT_EQ(p.Image, kYoutubeCover);
  EXPECT_EQ(p.Path, folder("plumo", "DeepHouse-Vol2"));
  ASSERT_THAT(p.Tracks, SizeIs(3));
  EXPECT_EQ(p.Tracks[0]->Name, "First");
  EXPECT_EQ(p.Tracks[0]->URL, "https://www.youtube.com/watch?v=a1");
  EXPECT_EQ(p.Tracks[1]->URL, "");
  EXPECT_EQ(p.Tracks[2]->URL, "");
  for (const auto& track : p.Tracks) {
    EXPECT_EQ(track->Format, "wav");
    EXPECT_EQ(track->DirName, p.Path);
  }
  // The title is asked before the listing. The "--" ends the options, so an id that begins with a
  // hyphen is still read as an id, and "-I 1:1" limits the title call to the first entry.
  EXPECT_THAT(ytDlp_.calls(),
              ElementsAre(ElementsAre("--encoding", "utf-8", "--skip-download", "-I", "1:1", "--print",
                                      "playlist_title", "--", "PLx0123456789"),
                          ElementsAre("--flat-playlist", "-J", "--", "PLx0123456789")));
  EXPECT_THAT(lines("INF tracks gotten ... playlist=DeepHouse-Vol2 tracks=3"), SizeIs(1));
  EXPECT_THAT(api_.requests(), IsEmpty());
}

// An entry's artist is its channel, else its uploader; its album is the listing's title,
// or the playlist's name when the listing has none.
TEST_F(PlaylistInitTest, YouTubeEntriesKeepTitleChannelAndAlbum) {
  struct Case {
    const char* listingTitle;
    const char* album;
  };
  // With a null listing title the album is the playlist's Name, which has already lost its blanks:
  // "DeepHouse" and not "Deep House".
  for (const Case& c : {Case{"\"Sessions\"", "Sessions"}, Case{"null", "DeepHouse"}}) {
    SCOPED_TRACE(c.listingTitle);
    ytDlp_.answer("title", "Deep House");
    ytDlp_.answer("listing", std::string(R"({"title": )") + c.listingTitle + R"(, "entries": [
                      {"title": "One", "url": "u1", "channel": "Chan", "uploader": "Up"},
                      {"title": "Two", "url": "u2", "uploader": "Up"},
                      {"title": "Three", "url": "u3", "channel": 5, "uploader": ["x"]}]})");
    Playlist p = playlist("PLx0123456789", "catalogue");

    ASSERT_TRUE(init(p)) << log_.text();

    ASSERT_THAT(p.Tracks, SizeIs(3));
    // The third entry has a number as channel and a list as uploader. Neither is a text, so the
    // track has no artist, and the listing does not fail over it.
    const std::vector<std::vector<std::string>> artists = {{"Chan"}, {"Up"}, {}};
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(p.Tracks[i]->Metadata.title, p.Tracks[i]->Name);
      EXPECT_EQ(p.Tracks[i]->Metadata.artists, artists[i]);
      // The log says why, when the title call did not answer.
      EXPECT_EQ(p.Tracks[i]->Metadata.album(), c.album) << log_.text();
    }
  }
}

TEST_F(PlaylistInitTest, YouTubeTitleThatIsOnlyWhiteSpaceNamesNoFolder) {
  // The call succeeds, so its title is used even though trimming leaves nothing of it. The
  // catalogue name would come in if the call itself failed.
  ytDlp_.answer("title", " \t\r\n");
  ytDlp_.answer("listing", R"({"entries": []})");
  Playlist p = playlist("PLblank", "Catalogue");

  const Status result = init(p);

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "playlist name is not a usable folder name");
  EXPECT_THAT(ytDlp_.calls(), SizeIs(1)) << "no listing";
  EXPECT_FALSE(exists(joinPath({library_.path(), "dj-one"})));
}

TEST_F(PlaylistInitTest, YouTubeFailuresAreReportedInTheirOwnWords) {
  struct Case {
    const char* what;
    int titleExit;
    std::string listing;
    int listingExit;
    std::string keptName;        // the folder name used
    std::string titleLine;       // "" when the title run succeeds
    std::string listingLine;     // "" when the listing succeeds
  };
  // The two calls fail differently. A failed title call is logged, the catalogue name is kept and
  // Init can still succeed; a failed or unreadable listing makes Init fail. In the logged text the
  // exit status is followed by the ERROR line, without the WARNING line printed before it.
  const Case cases[] = {
      {"title run fails", 1, R"({"entries": []})", 0, "Catalogue-Name",
       "ERR error running yt-dlp for playlist title error=\"exit status 1: ERROR: no such playlist\"",
       ""},
      {"listing run fails", 0, "", 2, "Title",
       "",
       "ERR error running yt-dlp command: exit status 2: ERROR: no such playlist "
       "error=\"exit status 2: ERROR: no such playlist\""},
      {"listing not JSON", 0, "WARNING: not json", 0, "Title",
       "", "ERR failed to unmarshal yt-dlp response error="},
      {"entries of another kind", 0, R"({"entries": {"title": "x"}})", 0, "Title",
       "", "ERR failed to unmarshal yt-dlp response error="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = log_.lines().size();
    ytDlp_.answer("title", "Title\n", c.titleExit, "WARNING: x\nERROR: no such playlist\n");
    ytDlp_.answer("listing", c.listing, c.listingExit, "ERROR: no such playlist\n");
    Playlist p = playlist("PLfails", "Catalogue-Name");

    const Status result = init(p);

    // Ties success to the listing alone: the case with the failed title call has an empty
    // `listingLine` and has to succeed.
    EXPECT_EQ(result.has_value(), c.listingLine.empty());
    EXPECT_EQ(p.Path, folder("dj-one", c.keptName));
    const std::vector<std::string> all = log_.lines();
    // Only the lines added by this case, so that a message from an earlier one cannot satisfy the
    // checks.
    const std::vector<std::string> added(all.begin() + before, all.end());
    const auto has = [&](const std::string& part) {
      for (const std::string& line : added) {
        if (line.find(part) != std::string::npos) return true;
      }
      return false;
    };
    if (!c.titleLine.empty()) {
      EXPECT_TRUE(has(c.titleLine)) << log_.text();
    }
    // A failed listing leaves two lines: one in the words of the step that failed and one from the
    // caller that names the playlist's id.
    if (!c.listingLine.empty()) {
      EXPECT_TRUE(has(c.listingLine)) << log_.text();
      EXPECT_TRUE(has("ERR error getting inet tracks for playlist PLfails"));
    }
  }
}

}  // namespace
}  // namespace tunevane
