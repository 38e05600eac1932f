#ifndef PLENKART_FUZZ_FUZZ_DIR_H_
#define PLENKART_FUZZ_FUZZ_DIR_H_

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// A private directory for one fuzzing process, made once, preferably in
// memory so that writing an input per run stays cheap, and removed when the
// process exits normally (a crash leaves it for a look). With `enter` it
// becomes the current directory, so corpus paths given to the fuzzer must then
// be absolute.
inline const std::string& FuzzDir(bool enter = false) {
  static const std::string dir = [enter] {
    std::string pattern = access("/dev/shm", W_OK) == 0
                              ? "/dev/shm/plenkart-fuzz-XXXXXX"
                              : "/tmp/plenkart-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) abort();
    if (enter && chdir(pattern.c_str()) != 0) abort();
    return pattern;
  }();
  // Registered once `dir` is complete, so it runs before `dir` is destroyed.
  static const bool removed_at_exit =
      (std::atexit([] {
         std::error_code ignored;
         std::filesystem::remove_all(FuzzDir(), ignored);
       }),
       true);
  (void)removed_at_exit;
  return dir;
}

inline void WriteFuzzFile(const std::string& name, const void* data,
                          size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) abort();
}

#endif  // PLENKART_FUZZ_FUZZ_DIR_H_
