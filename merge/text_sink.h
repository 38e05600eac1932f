#ifndef PLENKART_MERGE_TEXT_SINK_H_
#define PLENKART_MERGE_TEXT_SINK_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

/// Where an output's text goes as it is made: gathered into blocks of
/// 64 KiB, each handed on once full, so that a text that grows with the
/// cels (a few hundred bytes each) never stands whole in memory.
class TextSink {
 public:
  using Pass = std::function<void(std::string_view)>;

  explicit TextSink(Pass pass) : pass_(std::move(pass)) {}

  TextSink& operator<<(std::string_view text) {
    block_ += text;
    if (block_.size() >= kBlock) Flush();
    return *this;
  }

  /// Hands on what has been gathered.
  void Flush() {
    if (block_.empty()) return;
    pass_(block_);
    block_.clear();
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{64} << 10;
  Pass pass_;
  std::string block_;
};

/// The whole text that `write` gives a sink: for tests, and texts known to
/// be short.
inline std::string Gathered(const std::function<void(TextSink&)>& write) {
  std::string text;
  TextSink sink([&](std::string_view block) { text += block; });
  write(sink);
  sink.Flush();
  return text;
}

#endif  // PLENKART_MERGE_TEXT_SINK_H_
