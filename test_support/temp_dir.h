#ifndef PLENKART_TEST_SUPPORT_TEMP_DIR_H_
#define PLENKART_TEST_SUPPORT_TEMP_DIR_H_

#include <string>

/// A fresh directory under the system's temporary directory, open to every
/// user (so a test can run the tool as an unprivileged one), removed with all
/// it holds when destroyed.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  /// `name` inside the directory.
  std::string Path(const std::string& name) const;

  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  /// The names of the entries of the directory or of its subdirectory
  /// `name`, sorted and separated by blanks.
  std::string ListNames(const std::string& name = "") const;

 private:
  std::string path_;
};

#endif  // PLENKART_TEST_SUPPORT_TEMP_DIR_H_
