#ifndef PLENKART_IMAGE_PNG_PARALLEL_DEFLATE_H_
#define PLENKART_IMAGE_PNG_PARALLEL_DEFLATE_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/job_pool.h"

/// One zlib stream (RFC 1950) made of pieces deflated side by side, as
/// parallel gzip tools make theirs: each piece is deflated on its own,
/// primed with up to 32 KiB of the data before it, and ends on a byte
/// boundary, so that the pieces joined in order are one stream, with one
/// Adler-32 combined from theirs. Which bytes make each piece is the
/// caller's; the stream's bytes depend on nothing else, not on how many
/// helpers there are, nor on which ran what.
class ParallelDeflate {
 public:
  struct Piece;
  struct Workspace;
  /// What a piece's maker, on a helper, hands its bytes to: first the bytes
  /// just before them (up to 32 KiB count, the dictionary), then the
  /// piece's own bytes, a stretch at a time, deflated as they come.
  class PieceWriter {
   public:
    void Prime(std::span<const std::uint8_t> before);
    void Put(std::span<const std::uint8_t> data);

   private:
    friend struct Piece;
    explicit PieceWriter(Piece& piece) : piece_(piece) {}
    Piece& piece_;
  };
  using PieceMaker = std::function<void(PieceWriter& writer)>;
  /// Takes the stream's bytes in order, a piece at a time (the first with
  /// the stream's header, the last with its check value).
  using Sink = std::function<void(std::span<const std::uint8_t>)>;

  /// At most `in_flight` pieces are made or deflated at once, and no more
  /// memory than theirs is held.
  ParallelDeflate(int level, JobPool& pool, std::size_t in_flight, Sink sink);
  ~ParallelDeflate();
  ParallelDeflate(const ParallelDeflate&) = delete;
  ParallelDeflate& operator=(const ParallelDeflate&) = delete;

  /// Adds the next piece, of about `bytes` bytes (its output's room is
  /// taken for that many at once); `last` ends the stream. Pieces done
  /// meanwhile go to the sink, in order.
  void Add(PieceMaker make, std::size_t bytes, bool last);
  /// Waits for every piece and hands it to the sink; the last added must
  /// have been `last`.
  void Finish();

 private:
  // Waits for the oldest piece and hands it to the sink.
  void PassOldest();

  int level_;
  JobPool& pool_;
  std::size_t in_flight_;
  Sink sink_;
  // One for each piece in flight; those no piece holds in `free_`.
  std::vector<std::unique_ptr<Workspace>> spaces_;
  std::vector<Workspace*> free_;
  std::deque<std::shared_ptr<Piece>> pending_;
  bool first_ = true;
  std::uint32_t adler_ = 1;
};

#endif  // PLENKART_IMAGE_PNG_PARALLEL_DEFLATE_H_
