// The streaming floor of a merge: the least work any merge that composes the
// image band by band as it writes does. Every cel file is opened once, kept
// open until its last row is read and then closed; for each band of the same
// budget as the tool's, placed in step with its file offset within a cache
// line, the gaps are zeroed, each cel's rows of the band are read into place
// with one vectored read (in reverse order for a bottom-first cel), and the
// band is written with one call. No header is read, nothing is checked, and
// no include file is written.
//
// Usage: stream_floor OUTPUT LAYOUT
// LAYOUT holds "W H", then for each strip "S TOP HEIGHT WIDTH" followed by
// its cels, "C LEFT WIDTH HEIGHT BOTTOM_FIRST PIXEL_OFFSET FILE".

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kBandBytes = std::int64_t{2} << 20;

struct Cel {
  std::int64_t left, width, height, offset;
  bool bottom_first;
  int fd;
};
struct Strip {
  std::int64_t top, height, width;
  std::vector<Cel> cels;
};

void Zero(std::uint8_t* band, std::int64_t row_bytes, std::int64_t from,
          std::int64_t to, std::int64_t left, std::int64_t width) {
  if (width <= 0) return;
  for (std::int64_t r = from; r < to; ++r) {
    std::memset(band + r * row_bytes + left * 3, 0, width * 3);
  }
}

bool ReadRows(const Cel& c, std::int64_t first, std::int64_t count,
              std::uint8_t* to, std::int64_t stride) {
  const std::int64_t row = c.width * 3;
  const std::int64_t stored = c.bottom_first ? c.height - first - count : first;
  std::uint8_t* dest = c.bottom_first ? to + (count - 1) * stride : to;
  const std::int64_t step = c.bottom_first ? -stride : stride;
  iovec parts[1024];
  off_t at = c.offset + stored * row;
  for (std::int64_t i = 0; i < count;) {
    int n = 0;
    for (; n < 1024 && i + n < count; ++n) {
      parts[n] = {dest + (i + n) * step, static_cast<std::size_t>(row)};
    }
    const ssize_t got = preadv(c.fd, parts, n, at);
    if (got != n * row) return false;
    at += got;
    i += n;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  rlimit files;
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  std::ifstream layout(argv[2]);
  std::int64_t width, height;
  layout >> width >> height;
  std::vector<Strip> strips;
  for (std::string kind; layout >> kind;) {
    if (kind == "S") {
      Strip s;
      layout >> s.top >> s.height >> s.width;
      strips.push_back(s);
    } else {
      Cel c;
      std::string name;
      layout >> c.left >> c.width >> c.height >> c.bottom_first >> c.offset >>
          name;
      c.fd = open(name.c_str(), O_RDONLY);
      if (c.fd < 0) return 1;
      strips.back().cels.push_back(c);
    }
  }
  const std::int64_t row_bytes = width * 3;
  const int out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::uint8_t header[18] = {0, 0, 2};
  header[12] = width & 0xff;
  header[13] = width >> 8;
  header[14] = height & 0xff;
  header[15] = height >> 8;
  header[16] = 24;
  header[17] = 0x20;
  if (write(out, header, 18) != 18) return 1;
  if (row_bytes == 0) return 0;
  const std::int64_t band_rows =
      std::clamp<std::int64_t>(kBandBytes / row_bytes, 1, height);
  auto memory = std::make_unique_for_overwrite<std::uint8_t[]>(
      band_rows * row_bytes + 64);
  for (std::int64_t top = 0; top < height; top += band_rows) {
    const std::int64_t end = std::min(top + band_rows, height);
    const auto offset = static_cast<std::uintptr_t>(18 + top * row_bytes);
    std::uint8_t* band =
        memory.get() +
        (offset - reinterpret_cast<std::uintptr_t>(memory.get())) % 64;
    for (const Strip& s : strips) {
      const std::int64_t from = std::max(s.top, top);
      const std::int64_t to = std::min(s.top + s.height, end);
      if (from >= to) continue;
      Zero(band, row_bytes, from - top, to - top, s.width, width - s.width);
      for (const Cel& c : s.cels) {
        const std::int64_t cel_to = std::min(s.top + c.height, to);
        if (cel_to > from &&
            !ReadRows(c, from - s.top, cel_to - from,
                      band + (from - top) * row_bytes + c.left * 3,
                      row_bytes)) {
          return 1;
        }
        if (cel_to > from && cel_to == s.top + c.height) close(c.fd);
        Zero(band, row_bytes, std::max(cel_to, from) - top, to - top, c.left,
             c.width);
      }
    }
    const std::int64_t bytes = (end - top) * row_bytes;
    for (std::int64_t done = 0; done < bytes;) {
      const ssize_t n = write(out, band + done, bytes - done);
      if (n <= 0) return 1;
      done += n;
    }
  }
  close(out);
  return 0;
}
