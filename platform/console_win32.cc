#include <windows.h>

#include <iostream>
#include <streambuf>
#include <string>

#include "platform/console.h"
#include "platform/wide_name_win32.h"

namespace {

// A console shows text, not bytes: each line goes to it in UTF-16, read as
// the names in it are (UTF-8 where it is that, the ANSI code page
// otherwise), so that a name shows as it is whatever the console's own code
// page.
class ConsoleText : public std::streambuf {
 public:
  explicit ConsoleText(HANDLE console) : console_(console) {}

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) text_ += traits_type::to_char_type(c);
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    text_.append(data, static_cast<std::size_t>(size));
    return size;
  }
  int sync() override {
    bool written = true;
    for (std::size_t start = 0; start < text_.size();) {
      std::size_t end = text_.find('\n', start);
      end = end == std::string::npos ? text_.size() : end + 1;
      const std::wstring line = DecodedName(text_.substr(start, end - start));
      DWORD done = 0;
      written = written &&
                WriteConsoleW(console_, line.data(),
                              static_cast<DWORD>(line.size()), &done, nullptr);
      start = end;
    }
    text_.clear();
    return written ? 0 : -1;
  }

 private:
  HANDLE console_;
  std::string text_;  // what has come since the last flush
};

// The console standard stream `which` is, where it is one; null for a pipe
// or a file, which take bytes as they are.
HANDLE ConsoleOf(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      !GetConsoleMode(handle, &mode)) {
    return nullptr;
  }
  return handle;
}

// A console's stream, for the process's life.
struct Shown {
  explicit Shown(HANDLE console) : text(console), stream(&text) {}
  ConsoleText text;
  std::ostream stream;
};

}  // namespace

std::ostream& ConsoleOutput() {
  static const HANDLE console = ConsoleOf(STD_OUTPUT_HANDLE);
  if (console == nullptr) return std::cout;
  static Shown shown(console);
  return shown.stream;
}

std::ostream& ConsoleErrors() {
  static const HANDLE console = ConsoleOf(STD_ERROR_HANDLE);
  if (console == nullptr) return std::cerr;
  static Shown shown(console);
  return shown.stream;
}
