#ifndef PLENKART_PLATFORM_MADE_FOLDERS_H_
#define PLENKART_PLATFORM_MADE_FOLDERS_H_

#include <string>
#include <vector>

#include "platform/path.h"

/// The folders a run made for its outputs: removed again, where still
/// empty, unless the run kept them by completing, so that a run that fails
/// leaves none of its own behind. Declared before the outputs it holds, so
/// that their temporaries are gone first.
class MadeFolders {
 public:
  MadeFolders() = default;
  MadeFolders(const MadeFolders&) = delete;
  MadeFolders& operator=(const MadeFolders&) = delete;
  ~MadeFolders() { RemoveEmptyDirectories(made_); }

  /// Makes `path` and its parents where missing, as mkdir -p does.
  void Make(const std::string& path) {
    for (std::string& folder : MakeDirectories(path)) {
      made_.push_back(std::move(folder));
    }
  }
  /// The run completed: the folders stay.
  void Keep() { made_.clear(); }

 private:
  std::vector<std::string> made_;  // outermost first
};

#endif  // PLENKART_PLATFORM_MADE_FOLDERS_H_
