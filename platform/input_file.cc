/*
 * Builds the exact and the whole-file read on `ReadUpTo`, whose short count means the file has
 * ended.
 */
#include "platform/input_file.h"

#include "platform/failure.h"
#include "platform/file_error.h"

void ThrowShortFile(const std::string& path) {
  throw Failure(kReadBeyondEndOfFile, path,
                "the file ends before the bytes its header promises");
}

InputFile::InputFile(const std::string& path) : InputFile(path, nullptr) {}

std::unique_ptr<InputFile> InputFile::OpenIfRoom(const std::string& path) {
  bool no_room = false;
  // `std::make_unique` cannot reach this private constructor.
  std::unique_ptr<InputFile> file(new InputFile(path, &no_room));
  if (no_room) file.reset();
  return file;
}

void InputFile::ReadExact(void* data, std::size_t size) {
  if (ReadUpTo(data, size) != size) ThrowShortFile(path_);
}

std::string InputFile::ReadToEnd() {
  std::string text;
  std::size_t used = 0;
  for (;;) {
    text.resize(used + 64 * 1024);
    const std::size_t n = ReadUpTo(text.data() + used, text.size() - used);
    used += n;
    // A full block may not be the last: a file of exactly 65,536 bytes takes a second round, which
    // reads 0.
    if (used < text.size()) break;
  }
  text.resize(used);
  return text;
}
