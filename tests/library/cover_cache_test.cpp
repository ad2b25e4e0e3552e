#include "library/cover_cache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_server.h"

namespace tunevane {
namespace {

const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "jpeg body";
const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + "png body";

class Covers : public ::testing::Test {
 protected:
  Covers()
      : server_([this](const testing::RecordedRequest& request) {
          testing::CannedResponse response;
          if (auto body = bodies_.find(request.path()); body != bodies_.end()) {
            response.body = body->second;
          } else {
            response.status = 404;
            response.body = kJpeg;  // an image body on a refusal is still no cover
          }
          return response;
        }),
        covers_([] { return platform::makeHttpTransport(); }) {}

  std::size_t requestsFor(const std::string& path) const {
    std::size_t n = 0;
    for (const auto& request : server_.requests()) n += request.path() == path ? 1 : 0;
    return n;
  }

  std::string url(const std::string& path) const { return server_.baseUrl() + path; }

  std::map<std::string, std::string> bodies_ = {
      {"/a.jpg", kJpeg},
      {"/b.png", kPng},
      {"/text", "<html>not an image</html>"},
      {"/empty", ""},
      {"/largest", kJpeg + std::string(kMaxCoverBytes - kJpeg.size(), 'x')},
      {"/too-large", kJpeg + std::string(kMaxCoverBytes - kJpeg.size() + 1, 'x')},
  };
  testing::LoopbackServer server_;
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

}  // namespace
}  // namespace tunevane
