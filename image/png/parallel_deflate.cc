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

// What deflating a piece takes, kept from piece to piece: zlib's state
// (reset, not made again) and the output's room. Taken afresh for every
// piece, the room would be new pages, each faulted in and zeroed by the
// system, and zlib's half a MiB each piece too.
struct ParallelDeflate::Workspace {
  z_stream z{};
  bool started = false;
  std::unique_ptr<std::uint8_t[]> out;
  std::size_t room = 0;

  ~Workspace() {
    if (started) deflateEnd(&z);
  }
};

struct ParallelDeflate::Piece {
  PieceMaker make;
  bool last = false;
  bool first = false;
  int level = 6;
  std::size_t bytes = 0;  // its data's size, about
  Workspace* space = nullptr;
  JobPool::Handle job;
  // Made on the helper: the stream's bytes of this piece, in the
  // workspace's room, taken once for all of them where `bytes` was right
  // (never zeroed, and never copied as it grows: each would be a pass over
  // every byte of the sheet).
  std::size_t used = 0;     // of the room
  std::uint32_t adler = 1;  // of its data alone
  std::uint64_t size = 0;   // of its data
  bool failed = false;      // memory could not be had

  void Run() noexcept {
    try {
      z_stream& z = space->z;
      if (!space->started) {
        if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) !=
            Z_OK) {
          throw std::bad_alloc();
        }
        space->started = true;
      } else {
        deflateReset(&z);
      }
      // The header, the flush's empty block or the end, and the check.
      Grow(2 + deflateBound(&z, static_cast<uLong>(bytes)) + 16);
      if (first) {
        const std::uint8_t cmf = 0x78;  // deflate, 32 KiB window
        auto flg = static_cast<std::uint8_t>(HeaderLevelBits(level) << 6);
        flg = static_cast<std::uint8_t>(flg + 31 - (cmf * 256 + flg) % 31);
        space->out[0] = cmf;
        space->out[1] = flg;
        used = 2;
      }
      PieceWriter writer(*this);
      make(writer);
      Deflate(nullptr, 0, last ? Z_FINISH : Z_SYNC_FLUSH);
      if (last) Grow(used + 4);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
    make = nullptr;  // lets go of its rows
  }

  void Prime(std::span<const std::uint8_t> before) {
    const std::size_t dictionary = std::min(before.size(), kWindow);
    if (dictionary == 0) return;
    deflateSetDictionary(&space->z, before.data() + before.size() - dictionary,
                         static_cast<uInt>(dictionary));
  }

  void Put(std::span<const std::uint8_t> data) {
    adler = static_cast<std::uint32_t>(
        adler32_z(adler, data.data(), static_cast<z_size_t>(data.size())));
    size += data.size();
    Deflate(data.data(), data.size(), Z_NO_FLUSH);
  }

  // Room for `size` bytes of output in all.
  void Grow(std::size_t size) {
    if (size <= space->room) return;
    auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    std::copy_n(space->out.get(), used, bigger.get());
    space->out = std::move(bigger);
    space->room = size;
  }

  // Deflates `size` bytes (stretches far smaller than the 4 GiB a call
  // takes), growing the output where the piece is longer than said.
  void Deflate(const std::uint8_t* data, std::size_t size, int flush) {
    z_stream& z = space->z;
    z.next_in = const_cast<std::uint8_t*>(data);
    z.avail_in = static_cast<uInt>(size);
    for (;;) {
      // A quarter more at a time where the room ran out.
      if (space->room == used) Grow(used + std::max(kOutputStep, used / 4));
      z.next_out = space->out.get() + used;
      z.avail_out = static_cast<uInt>(space->room - used);
      const int result = deflate(&z, flush);
      used = static_cast<std::size_t>(z.next_out - space->out.get());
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
      sink_(std::move(sink)) {
  for (std::size_t i = 0; i < in_flight_; ++i) {
    spaces_.push_back(std::make_unique<Workspace>());
    free_.push_back(spaces_.back().get());
  }
}

ParallelDeflate::~ParallelDeflate() {
  // Pieces still pending are waited for, so that no helper works on them
  // once they are gone; each is a short computation.
  for (const auto& piece : pending_) pool_.Wait(piece->job);
}

void ParallelDeflate::Add(PieceMaker make, std::size_t bytes, bool last) {
  while (pending_.size() >= in_flight_) PassOldest();
  auto piece = std::make_shared<Piece>();
  piece->make = std::move(make);
  piece->bytes = bytes;
  piece->last = last;
  piece->first = first_;
  piece->level = level_;
  piece->space = free_.back();
  free_.pop_back();
  first_ = false;
  Piece* raw = piece.get();
  piece->job = pool_.Post([raw] { raw->Run(); });
  pending_.push_back(std::move(piece));
}

void ParallelDeflate::PassOldest() {
  const std::shared_ptr<Piece> piece = std::move(pending_.front());
  pending_.pop_front();
  pool_.Wait(piece->job);
  // Its workspace is free again once the sink has its bytes, whatever the
  // sink does.
  struct Release {
    std::vector<Workspace*>& free;
    Workspace* space;
    ~Release() { free.push_back(space); }
  } release{free_, piece->space};
  if (piece->failed) throw std::bad_alloc();
  // A piece is far shorter than the 2 GiB a z_off_t holds on every host.
  adler_ = static_cast<std::uint32_t>(
      adler32_combine(adler_, piece->adler, static_cast<z_off_t>(piece->size)));
  std::uint8_t* out = piece->space->out.get();
  if (piece->last) {
    PutBigEndian32(out + piece->used, adler_);
    piece->used += 4;
  }
  sink_({out, piece->used});
}

void ParallelDeflate::Finish() {
  while (!pending_.empty()) PassOldest();
}
