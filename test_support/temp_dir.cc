/*
 * Creates a uniquely named directory, gives tests simple file access by name inside it, and
 * deletes the tree when the object goes. Names are joined to the path as they are, so one may
 * include a subdirectory that already exists.
 */
#include "test_support/temp_dir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "plenkart-test-XXXXXX")
          .string();
  // mkdtemp overwrites the X characters in place, so it needs a writable buffer.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
  // mkdtemp makes the directory for its owner only, and chmod is not subject to the umask.
  chmod(path_.c_str(), 0777);
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure without throwing, which must not happen in a
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Path(const std::string& name) const {
  return path_ + "/" + name;
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + Path(name));
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(Path(name), std::ios::binary);
  // Lets a test tell a missing file from an empty one, which gives "".
  if (!in) return "<missing>";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool TempDir::Exists(const std::string& name) const {
  return std::filesystem::exists(Path(name));
}

std::string TempDir::ListNames(const std::string& name) const {
  // Directory iteration has no fixed order; the set sorts the names so tests can compare the whole
  // string.
  std::set<std::string> names;
  for (const auto& entry :
       std::filesystem::directory_iterator(name.empty() ? path_ : Path(name))) {
    names.insert(entry.path().filename().string());
  }
  std::string list;
  for (const auto& name : names) list += (list.empty() ? "" : " ") + name;
  return list;
}
