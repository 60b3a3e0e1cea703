// Where the tests find the sources (examples, schemas, goldens) and the built programs (mctc-sim,
// brisco): the environment when it says, else the folders this build was configured with.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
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

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// An installation in `dir` that reaches the host at 127.0.0.1:port: the registry file (RootPath = dir)
// and dir/Fendrix.ini. Returns the registry file's path, for FENDRIX_REGISTRY.
inline std::string WriteHostConfig(const std::string& dir, int port) {
  const std::string registry = dir + "/fendrix.reg";
  std::ofstream(registry) << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmoria\\Fendrix]\n\"RootPath\"=\""
                          << dir << "\"\n";
  std::ofstream(dir + "/Fendrix.ini") << "[PRENOTA]\nHostAddress=127.0.0.1\nHostPort=" << port << "\n";
  return registry;
}

}  // namespace fendrix::test
