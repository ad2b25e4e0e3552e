// A fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include <string>

namespace tunevane::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // UTF-8 path of the directory.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Writes `content` to the file at `path` (UTF-8 path), replacing it.
void writeFile(const std::string& path, const std::string& content);

// The whole content of the file at `path`; empty when it cannot be read.
std::string readFile(const std::string& path);

}  // namespace tunevane::testing
