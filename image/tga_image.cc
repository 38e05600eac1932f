/*
 * Loads uncompressed 24-bit TGA cels and gives their rows top row first, each left to right,
 * whatever order the file stores them in. `Load` checks the header and size, then either copies
 * the pixels into memory, turning them once, or leaves them in the file. For pixels left there,
 * `ReadRows` fetches a band on request and undoes the stored order each time, so both paths must
 * treat the descriptor bits alike.
 */
#include "image/tga_image.h"

#include <algorithm>

#include "image/refused_cel.h"
#include "image/tga/tga_rows.h"
#include "platform/failure.h"

namespace {

constexpr std::size_t kPixelBytes = 3;

void SwapRowsInPlace(std::uint8_t* pixels, std::size_t row_bytes,
                     std::size_t rows) {
  // Needs at least one row, as `rows - 1` would wrap round at zero; `Load` returns before this for
  // a picture without pixels. Of 5 rows, 0 and 4 then 1 and 3 change places, and row 2 stays.
  for (std::size_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(pixels + top * row_bytes, pixels + (top + 1) * row_bytes,
                     pixels + bottom * row_bytes);
  }
}

}  // namespace

TTGALoader::TTGALoader(const TTGAHeader& header, const CelFile& file)
    : Cel(header.Width, header.Height, file.name, file.file->Identity(),
          SheetPixels::kBgr),
      header_(header) {}

std::unique_ptr<TTGALoader> TTGALoader::Load(CelFile& cel,
                                             const TTGAHeader& header,
                                             CelSources& sources) {
  const std::string& file_name = cel.name;
  if (header.ImageType != 2 || header.PixelDepth != 24) {
    throw Failure(
        file_name + (header.ImageType != 2 ? " is not a type 2 file !"
                                           : " is not a 24 bit file !"),
        file_name, DescribeRefusedCel(cel.First(), header));
  }
  InputFile& file = *cel.file;
  // Must come before `cel.file` is moved away below, because the constructor asks that file for
  // its identity.
  auto image = std::make_unique<TTGALoader>(header, cel);
  const std::uint64_t offset = TGAPixelDataOffset(header);
  const std::uint64_t pixel_bytes = TGAPixelBytes(header);
  // An empty picture loads even when its ID or colour map runs past the end of the file, since no
  // size is checked.
  if (pixel_bytes == 0) return image;

  const std::optional<std::uint64_t> size = file.Size();
  if (size) {
    // A regular file: its size must hold what the header promises; the
    // pixels stay in it unless they came with the first read and fit.
    if (*size < offset + pixel_bytes) {
      ThrowShortTGA(file_name, header, *size, offset + pixel_bytes);
    }
    // The order of the two tests matters: the budget is asked only once the first read is known to
    // hold every pixel.
    if (offset + pixel_bytes > cel.first_size ||
        !sources.kept.Take(pixel_bytes)) {
      sources.files.Keep(file_name, std::move(cel.file));
      return image;
    }
  }
  // Kept pixels: those of the first read, and for a file that cannot be read
  // again (a pipe, a device) all the rest from it now, read forward past
  // what stands before them.
  auto kept = std::make_unique_for_overwrite<std::uint8_t[]>(
      static_cast<std::size_t>(pixel_bytes));
  std::size_t have = 0;
  if (offset < cel.first_size) {
    have = static_cast<std::size_t>(
        std::min<std::uint64_t>(cel.first_size - offset, pixel_bytes));
    std::copy_n(cel.first.begin() + offset, have, kept.get());
  }
  // `cel.first` serves as scratch space here, which is harmless because nothing was copied from it
  // if there are bytes to skip. With pixels at 6000 and 4096 bytes already read, 1904 are skipped.
  for (std::uint64_t skip = offset > cel.first_size ? offset - cel.first_size
                                                    : 0;
       skip > 0;) {
    const std::size_t chunk = static_cast<std::size_t>(
        std::min<std::uint64_t>(skip, cel.first.size()));
    file.ReadExact(cel.first.data(), chunk);
    skip -= chunk;
  }
  if (have < pixel_bytes) {
    file.ReadExact(kept.get() + have,
                   static_cast<std::size_t>(pixel_bytes) - have);
  }
  const std::size_t row_bytes = std::size_t{header.Width} * kPixelBytes;
  if (BottomFirst(header))
    SwapRowsInPlace(kept.get(), row_bytes, header.Height);
  if (RightToLeft(header)) {
    MirrorRows(kept.get(), header.Width, header.Height, row_bytes);
  }
  image->Keep(std::move(kept));
  return image;
}

std::optional<FileRange> TTGALoader::StoredRange(int first_row,
                                                 int row_count) const {
  if (Kept() || Width() == 0 || row_count <= 0) return std::nullopt;
  const TGARowsInFile rows =
      TGARowsAt(header_, kPixelBytes, first_row, row_count);
  return FileRange{FileName(), rows.offset, rows.length};
}

void TTGALoader::ReadRows(CelSources& sources, int first_row, int row_count,
                          std::uint8_t* to, std::size_t stride) const {
  InputFile& file = sources.files.Open(FileName());
  // The file may have changed since it was loaded.
  const std::uint64_t end = TGAPixelsEnd(header_, kPixelBytes);
  if (file.Size() && *file.Size() < end) {
    ThrowShortTGA(FileName(), header_, *file.Size(), end);
  }
  const TGARowsInFile rows =
      TGARowsAt(header_, kPixelBytes, first_row, row_count);
  const auto step = static_cast<std::ptrdiff_t>(stride);
  // A reversed band has its lowest row first in the file, so filling starts at the last row and
  // steps back. For 5 rows with a stride of 400, the first stored row goes to `to + 1600`, the
  // next to `to + 1200`.
  std::uint8_t* first_to = rows.reversed ? to + (row_count - 1) * step : to;
  file.ReadRowsAt(rows.offset, std::size_t(Width()) * kPixelBytes,
                  static_cast<std::size_t>(row_count), first_to,
                  rows.reversed ? -step : step);
  if (RightToLeft(header_)) {
    MirrorRows(to, Width(), static_cast<std::size_t>(row_count), stride);
  }
}
