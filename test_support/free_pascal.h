#ifndef PLENKART_TEST_SUPPORT_FREE_PASCAL_H_
#define PLENKART_TEST_SUPPORT_FREE_PASCAL_H_

#include <string>
#include <vector>

#include "test_support/child_process.h"

/// True when the Free Pascal compiler is installed.
bool HaveFreePascal();

/// Compiles `directory`/`name`.pas into `directory`/`name`.
ChildResult CompilePascal(const std::string& directory,
                          const std::string& name);

/// The pixels of a TGA file as Free Pascal's own reader (FPReadTGA of
/// fcl-image) decodes them: BGR bytes (BGRA with `alpha`), top row first.
/// Empty when decoding fails. The decoder is compiled once per process.
std::string DecodeWithFPReadTGA(const std::string& path, bool alpha = false);

/// The pixels of PNG files as Free Pascal's own reader (FPReadPNG of
/// fcl-image) decodes them: BGRA bytes, top row first, one string per file
/// ("" for one it cannot decode), all in one run of the decoder.
std::vector<std::string> DecodeWithFPReadPNG(
    const std::vector<std::string>& paths);

#endif  // PLENKART_TEST_SUPPORT_FREE_PASCAL_H_
