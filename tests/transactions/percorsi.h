// Where the tests find the sources (examples, schemas, goldens) and the built programs (mctc-sim,
// brisco): the environment when it says, else the folders this build was configured with.
#pragma once

#include <cstdlib>
#include <string>

namespace fendrix::test {

inline std::string SourceDir() {
  const char* dir = std::getenv("FENDRIX_SOURCE_DIR");
  return dir != nullptr && *dir != '\0' ? dir : FENDRIX_SOURCE_DIR_DEFAULT;
}

inline std::string Source(const std::string& rel) { return SourceDir() + "/" + rel; }

inline std::string BinaryDir() {
  const char* dir = std::getenv("FENDRIX_BINARY_DIR");
  return dir != nullptr && *dir != '\0' ? dir : FENDRIX_BINARY_DIR_DEFAULT;
}

inline std::string Binary(const std::string& rel) { return BinaryDir() + "/" + rel; }

// Helpers that read FENDRIX_BINARY_DIR themselves (the mctc-sim launcher) see the build folder too.
inline const bool kBinaryDirSet = ::setenv("FENDRIX_BINARY_DIR", BinaryDir().c_str(), 1) == 0;

}  // namespace fendrix::test
