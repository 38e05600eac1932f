#include "image/parallel_deflate.h"

#include <zlib.h>

#include <new>

#include "image/png_format.h"

namespace {

constexpr std::size_t kWindow = 32768;
// zlib's stream header for deflate with a 32 KiB window and no dictionary;
// its second byte says how hard the stream was compressed, for no reader's
// use, and makes the pair a multiple of 31.
std::uint8_t HeaderLevelBits(int level) {
  if (level < 2) return 0;
  if (level < 6) return 1;
  if (level == 6) return 2;
  return 3;
}

}  // namespace

struct ParallelDeflate::Piece {
  PieceMaker make;
  bool last = false;
  bool first = false;
  int level = 6;
  JobPool::Handle job;
  // Made on the helper:
  std::vector<std::uint8_t> out;  // the stream's bytes of this piece
  std::uint32_t adler = 1;        // of its data alone
  std::uint64_t size = 0;         // of its data
  bool failed = false;            // memory could not be had

  void Run() noexcept {
    try {
      std::vector<std::uint8_t> before;
      std::vector<std::uint8_t> data;
      make(before, data);
      make = nullptr;
      size = data.size();
      adler = static_cast<std::uint32_t>(
          adler32_z(1, data.data(), static_cast<z_size_t>(data.size())));
      Deflate(before, data);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  }

  void Deflate(const std::vector<std::uint8_t>& before,
               const std::vector<std::uint8_t>& data) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
      throw std::bad_alloc();
    }
    struct End {
      z_stream* z;
      ~End() { deflateEnd(z); }
    } end{&z};
    if (!before.empty()) {
      const std::size_t dictionary = std::min(before.size(), kWindow);
      deflateSetDictionary(&z, before.data() + before.size() - dictionary,
                           static_cast<uInt>(dictionary));
    }
    const std::size_t head = first ? 2 : 0;
    // Room for the worst case, the flush's empty block and the check value.
    out.resize(head + deflateBound(&z, data.size()) + 16);
    if (first) {
      const std::uint8_t cmf = 0x78;  // deflate, 32 KiB window
      std::uint8_t flg = static_cast<std::uint8_t>(HeaderLevelBits(level) << 6);
      flg = static_cast<std::uint8_t>(flg + 31 - (cmf * 256 + flg) % 31);
      out[0] = cmf;
      out[1] = flg;
    }
    // Pieces are far smaller than the 4 GiB a call takes.
    z.next_in = const_cast<std::uint8_t*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data() + head;
    for (;;) {
      z.avail_out = static_cast<uInt>(out.data() + out.size() - z.next_out);
      const int result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
      // A flush is complete once deflate leaves room unused.
      if (last ? result == Z_STREAM_END : z.avail_out > 0) break;
      const std::size_t used =
          static_cast<std::size_t>(z.next_out - out.data());
      out.resize(out.size() * 2);
      z.next_out = out.data() + used;
    }
    out.resize(static_cast<std::size_t>(z.next_out - out.data()));
  }
};

ParallelDeflate::ParallelDeflate(int level, JobPool& pool,
                                 std::size_t in_flight, Sink sink)
    : level_(level),
      pool_(pool),
      in_flight_(std::max<std::size_t>(in_flight, 1)),
      sink_(std::move(sink)) {}

ParallelDeflate::~ParallelDeflate() {
  // Pieces still pending are waited for, so that no helper works on them
  // once they are gone; each is a short computation.
  for (const auto& piece : pending_) pool_.Wait(piece->job);
}

void ParallelDeflate::Add(PieceMaker make, bool last) {
  while (pending_.size() >= in_flight_) PassOldest();
  auto piece = std::make_shared<Piece>();
  piece->make = std::move(make);
  piece->last = last;
  piece->first = first_;
  piece->level = level_;
  first_ = false;
  Piece* raw = piece.get();
  piece->job = pool_.Post([raw] { raw->Run(); });
  pending_.push_back(std::move(piece));
}

void ParallelDeflate::PassOldest() {
  const std::shared_ptr<Piece> piece = std::move(pending_.front());
  pending_.pop_front();
  pool_.Wait(piece->job);
  if (piece->failed) throw std::bad_alloc();
  // A piece is far shorter than the 2 GiB a z_off_t holds on every host.
  adler_ = static_cast<std::uint32_t>(
      adler32_combine(adler_, piece->adler, static_cast<z_off_t>(piece->size)));
  if (piece->last) {
    std::uint8_t check[4];
    PutBigEndian32(check, adler_);
    piece->out.insert(piece->out.end(), check, check + 4);
  }
  sink_(piece->out);
}

void ParallelDeflate::Finish() {
  while (!pending_.empty()) PassOldest();
}
