#include "library/cover_cache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/http_backend.h"
#include "support/fake_http.h"
#include "support/loopback_server.h"

namespace tunevane {
namespace {

const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "jpeg body";
const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + "png body";

class Covers : public ::testing::Test {
 protected:
  Covers()
      : service_([this](const testing::RecordedRequest& request) {
          testing::CannedResponse response;
          if (auto body = bodies_.find(request.path()); body != bodies_.end()) {
            response.body = body->second;
          } else {
            response.status = 404;
            response.body = kJpeg;  // an image body on a refusal is still no cover
          }
          return response;
        }),
        covers_([this] { return service_.client(); }) {}

  std::size_t requestsFor(const std::string& path) const {
    std::size_t n = 0;
    for (const auto& request : service_.requests()) n += request.path() == path ? 1 : 0;
    return n;
  }

  std::string url(const std::string& path) const { return service_.baseUrl() + path; }

  std::map<std::string, std::string> bodies_ = {
      {"/a.jpg", kJpeg},
      {"/b.png", kPng},
      {"/text", "<html>not an image</html>"},
      {"/empty", ""},
      {"/largest", kJpeg + std::string(kMaxCoverBytes - kJpeg.size(), 'x')},
      {"/too-large", kJpeg + std::string(kMaxCoverBytes - kJpeg.size() + 1, 'x')},
  };
  testing::FakeService service_;
  CoverCache covers_;
};

// Ten workers asking for one album's cover at once cause one request, and share its bytes.
TEST_F(Covers, EachAddressIsFetchedOnceForAllWorkers) {
  std::vector<std::thread> workers;
  std::atomic<int> good{0};
  for (int i = 0; i < 10; ++i) {
    workers.emplace_back([&] {
      auto cover = covers_.get(url("/a.jpg"));
      if (cover && (*cover)->bytes == kJpeg && (*cover)->extension == "jpg") ++good;
    });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(good, 10);
  EXPECT_EQ(requestsFor("/a.jpg"), 1u);

  // A failure is kept too: a missing cover is not asked for again by the next track.
  EXPECT_FALSE(covers_.get(url("/gone.jpg")));
  EXPECT_FALSE(covers_.get(url("/gone.jpg")));
  EXPECT_EQ(requestsFor("/gone.jpg"), 1u);
}

TEST_F(Covers, OnlyJpegOrPngBodiesUpToTheLimitAreCovers) {
  struct Case {
    std::string path;
    std::string extension;  // empty: no cover
  };
  for (const Case& c : std::vector<Case>{{"/a.jpg", "jpg"},
                                         {"/b.png", "png"},
                                         {"/largest", "jpg"},
                                         {"/too-large", ""},
                                         {"/text", ""},
                                         {"/empty", ""},
                                         {"/missing", ""}}) {
    SCOPED_TRACE(c.path);
    auto cover = covers_.get(url(c.path));
    if (c.extension.empty()) {
      EXPECT_FALSE(cover);
    } else {
      ASSERT_TRUE(cover) << cover.error().message();
      EXPECT_EQ((*cover)->extension, c.extension);
      EXPECT_EQ((*cover)->bytes, bodies_[c.path]);
    }
  }
}

// A cover answering with an endless body, or announcing 600 MB, is refused once the limit
// is passed, having read no further (an unbounded read held the whole body in memory and
// never ended); one trickling a few bytes at a time, never stalling, ends at the cover's
// time limit. Each leaves its track without a cover.
TEST(CoverLimits, AnEndlessAnOversizedAndATricklingCoverAreRefused) {
  const std::string start = kJpeg + std::string(64 * 1024, 'x');
  testing::LoopbackServer server([&start](const testing::RecordedRequest& request) {
    testing::CannedResponse response;
    response.body = start;
    if (request.path() == "/endless") response.endlessBody = true;
    if (request.path() == "/announced") response.headers = {{"Content-Length", "629145600"}};
    if (request.path() == "/trickle") {
      response.body = kJpeg;
      response.endlessBody = true;
      response.piecePause = std::chrono::milliseconds(100);
    }
    return response;
  });
  // The size cases keep the run's limit: on a loaded machine (Wine most of all) 4 MB may
  // take longer than the trickle's short one.
  CoverCache covers([] { return net::makeHttpTransport(); });
  CoverCache shortCovers([] { return net::makeHttpTransport(); }, std::chrono::seconds(1));
  struct Case {
    std::string path;
    CoverCache& cache;
    std::string why;
  };
  for (const Case& c : {Case{"/endless", covers, "too large"},
                        Case{"/announced", covers, "too large"},
                        Case{"/trickle", shortCovers, "no complete answer within 1 second"}}) {
    const auto& [path, cache, why] = c;
    SCOPED_TRACE(path);
    Result<std::shared_ptr<const Cover>> cover = fail("not asked");
    ASSERT_TRUE(testing::finishesWithin(std::chrono::seconds(30), server,
                                        [&] { cover = cache.get(server.baseUrl() + path); }));
    ASSERT_FALSE(cover);
    EXPECT_THAT(cover.error().message(), ::testing::HasSubstr(why));
  }
}

// The run's covers: one that never arrives whole is given up after a minute, in those words,
// and leaves its track without a cover. (The limit itself is enforced by the client, above
// with a short limit; here a transport reports the limit as a client that ran past it does.)
TEST(CoverLimits, ACoverThatNeverArrivesWholeIsGivenUpAfterAMinute) {
  class PastItsLimit final : public net::HttpTransport {
   public:
    Result<net::HttpResponse> send(const net::HttpRequest& request) override {
      return fail(net::http::timeLimitError(request.timeLimit));
    }
  };
  CoverCache covers([] { return std::make_unique<PastItsLimit>(); });
  const Result<std::shared_ptr<const Cover>> cover = covers.get("http://covers.test/endless.jpg");
  ASSERT_FALSE(cover);
  EXPECT_EQ(cover.error().message(), "cover request failed: no complete answer within 1 minute");
}

// A first sync of many albums: each cover is let go once the last queued track of its album
// is done with it, so memory holds the covers being used, not every cover of the run.
TEST(CoverRelease, ACoverIsHeldOnlyWhileATrackOfItsAlbumIsStillToCome) {
  const std::string body = kJpeg + std::string(1024 * 1024, 'c');
  testing::FakeService server([&body](const testing::RecordedRequest&) {
    testing::CannedResponse response;
    response.body = body;
    return response;
  });
  CoverCache covers([&server] { return server.client(); });
  constexpr int kAlbums = 30;
  std::vector<std::weak_ptr<const Cover>> held;
  for (int album = 0; album < kAlbums; ++album) {
    const std::string url = server.baseUrl() + "/album/" + std::to_string(album);
    covers.expect(url);  // two tracks of the album are queued
    covers.expect(url);
    auto first = covers.get(url);
    ASSERT_TRUE(first) << first.error().message();
    covers.release(url);
    // The album's second track still gets the same bytes, without a second request.
    auto second = covers.get(url);
    ASSERT_TRUE(second);
    EXPECT_EQ(first->get(), second->get());
    covers.release(url);
    held.push_back(*first);
  }
  EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(kAlbums));
  for (int album = 0; album < kAlbums; ++album) {
    EXPECT_TRUE(held[static_cast<std::size_t>(album)].expired()) << "album " << album << " is still held";
  }
}

}  // namespace
}  // namespace tunevane
