#include "image/png/parallel_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <new>

#include "image/png/png_format.h"

namespace {

constexpr std::size_t kWindow = 32768;
// Room the output grows by, at the least.
constexpr std::size_t kOutputStep = std::size_t{16} << 10;

// The second byte of zlib's stream header says how hard the stream was
// compressed, for no reader's use, and makes the pair a multiple of 31.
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
  std::size_t used = 0;           // of `out`
  std::uint32_t adler = 1;        // of its data alone
  std::uint64_t size = 0;         // of its data
  bool failed = false;            // memory could not be had
  z_stream z{};

  void Run() noexcept {
    bool started = false;
    try {
      if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) !=
          Z_OK) {
        throw std::bad_alloc();
      }
      started = true;
      if (first) {
        const std::uint8_t cmf = 0x78;  // deflate, 32 KiB window
        auto flg = static_cast<std::uint8_t>(HeaderLevelBits(level) << 6);
        flg = static_cast<std::uint8_t>(flg + 31 - (cmf * 256 + flg) % 31);
        out = {cmf, flg};
        used = 2;
      }
      PieceWriter writer(*this);
      make(writer);
      Deflate(nullptr, 0, last ? Z_FINISH : Z_SYNC_FLUSH);
      out.resize(used);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
    make = nullptr;  // lets go of its rows
    if (started) deflateEnd(&z);
  }

  void Prime(std::span<const std::uint8_t> before) {
    const std::size_t dictionary = std::min(before.size(), kWindow);
    if (dictionary == 0) return;
    deflateSetDictionary(&z, before.data() + before.size() - dictionary,
                         static_cast<uInt>(dictionary));
  }

  void Put(std::span<const std::uint8_t> data) {
    adler = static_cast<std::uint32_t>(
        adler32_z(adler, data.data(), static_cast<z_size_t>(data.size())));
    size += data.size();
    Deflate(data.data(), data.size(), Z_NO_FLUSH);
  }

  // Deflates `size` bytes (stretches far smaller than the 4 GiB a call
  // takes), growing the output as it needs.
  void Deflate(const std::uint8_t* data, std::size_t size, int flush) {
    z.next_in = const_cast<std::uint8_t*>(data);
    z.avail_in = static_cast<uInt>(size);
    for (;;) {
      // A quarter more at a time: a piece that does not compress, held
      // until its turn, wastes little room.
      if (out.size() - used < kOutputStep) {
        out.resize(used + std::max(kOutputStep, used / 4));
      }
      z.next_out = out.data() + used;
      z.avail_out = static_cast<uInt>(out.size() - used);
      const int result = deflate(&z, flush);
      used = static_cast<std::size_t>(z.next_out - out.data());
      if (result == Z_STREAM_END) return;
      // Done once all input is in and deflate leaves room unused.
      if (z.avail_in == 0 && z.avail_out > 0) return;
    }
  }
};

void ParallelDeflate::PieceWriter::Prime(std::span<const std::uint8_t> before) {
  piece_.Prime(before);
}

void ParallelDeflate::PieceWriter::Put(std::span<const std::uint8_t> data) {
  piece_.Put(data);
}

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
