#include "image/tga/tga_decoded_cel.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "image/cel_bytes.h"
#include "image/tga/tga_extension.h"
#include "image/tga/tga_pixel_decoder.h"
#include "image/tga/tga_rows.h"
#include "platform/failure.h"
#include "platform/file_error.h"
#include "platform/input_file.h"

namespace {

// Marks kept of a run-length encoded cel, besides its end, at most: a band
// of a cel stored bottom row first then decodes at most 1/16 of the cel
// before the rows it wants, and any band reads at most 1/16 past them.
constexpr int kMarks = 16;

// Stored values of rows read at a time, at most, where they are expanded
// into the sheet's pixels: little enough to stay in the cache.
constexpr std::size_t kScratchBytes = std::size_t{64} << 10;

std::uint64_t ColourMapOffset(const TTGAHeader& header) {
  return kTGAHeaderSize + header.IDLength;
}

// The decoder of a cel's values, its colour map read from `bytes`.
TGAPixelDecoder DecoderFor(const TGAPixelFormat& format,
                           const TTGAHeader& header, EncodedBytes& bytes,
                           const std::string& file_name) {
  std::array<std::uint8_t, 256 * 4> map;
  const std::size_t size = TGAPixelDecoder::ReachableMapBytes(format);
  FillExact(bytes, ColourMapOffset(header), map.data(), size, file_name,
            "colour map");
  return TGAPixelDecoder(format, std::span(map.data(), size));
}

[[noreturn]] void ThrowOutsideMap(const std::string& file_name,
                                  const TGAPixelFormat& format) {
  throw Failure(
      file_name + " has a colour index outside its colour map !", file_name,
      "a pixel's index is not one of the " + std::to_string(format.map_length) +
          " entries of its colour map, from index " +
          std::to_string(format.map_first));
}

}  // namespace

DecodedTGA::DecodedTGA(const TTGAHeader& header, const TGAPixelFormat& format,
                       const CelFile& file, SheetPixels pixels)
    : Cel(header.Width, header.Height, file.name, file.file->Identity(),
          pixels),
      header_(header),
      format_(format) {}

std::unique_ptr<DecodedTGA> DecodedTGA::Load(CelFile& cel,
                                             const TTGAHeader& header,
                                             SheetPixels pixels,
                                             CelSources& sources) {
  const std::string& file_name = cel.name;
  InputFile& file = *cel.file;
  TGAPixelFormat format = PixelFormatOf(header, file_name, cel.First());
  if (format.alpha_in_pixels && file.Size() &&
      TGAAlphaIgnored(file, *file.Size())) {
    format = Opaque(format);
  }
  auto image = std::make_unique<DecodedTGA>(header, format, cel, pixels);
  const std::size_t width = header.Width;
  const std::size_t height = header.Height;
  if (width == 0 || height == 0) return image;
  const std::uint64_t offset = TGAPixelDataOffset(header);
  const std::uint64_t stored_row = std::uint64_t{width} * format.stored_bytes;
  const std::optional<std::uint64_t> size = file.Size();
  if (size && !format.run_length_encoded &&
      *size < offset + stored_row * height) {
    ThrowShortTGA(file_name, header, *size, offset + stored_row * height);
  }
  SequentialBytes bytes(cel.First(), file);
  const TGAPixelDecoder decoder = DecoderFor(format, header, bytes, file_name);
  const std::uint64_t decoded_row = std::uint64_t{width} * kSheetPixelBytes;
  const std::uint64_t sheet_row = std::uint64_t{width} * BytesOf(pixels);
  // Kept: a file that cannot be read again, or one that came whole with the
  // first read and fits the budget.
  const bool keep =
      !size ||
      (cel.WhollyRead() &&
       sources.kept.Take(static_cast<std::size_t>(sheet_row * height)));
  const bool checks_values =
      format.run_length_encoded || format.kind == TGAPixelFormat::Kind::kMapped;
  if (!keep && !checks_values) {
    sources.files.Keep(file_name, std::move(cel.file));
    return image;
  }
  // Every stored row in order: decoded into its place in the kept pixels, or
  // into a row of scratch to be checked.
  std::unique_ptr<std::uint8_t[]> kept;
  if (keep) {
    kept = std::make_unique_for_overwrite<std::uint8_t[]>(
        static_cast<std::size_t>(sheet_row * height));
  }
  const auto scratch = std::make_unique_for_overwrite<std::uint8_t[]>(
      static_cast<std::size_t>(decoded_row));
  const bool bottom_first = BottomFirst(header);
  RunLengthDecoder run_length(bytes, format.stored_bytes,
                              std::uint64_t{width} * height, file_name);
  RunLengthPosition at{offset};
  if (format.run_length_encoded && !keep) {
    image->mark_rows_ = static_cast<int>((height + kMarks - 1) / kMarks);
  }
  // Only values kept or checked against the map are put anywhere.
  const bool values_wanted =
      keep || format.kind == TGAPixelFormat::Kind::kMapped;
  for (std::size_t stored = 0; stored < height; ++stored) {
    std::uint8_t* to = scratch.get();
    if (format.run_length_encoded) {
      if (image->mark_rows_ > 0 && stored % image->mark_rows_ == 0) {
        image->marks_.push_back(at);
      }
      run_length.Read(at, width, values_wanted ? to : nullptr);
      if (!values_wanted) continue;
    } else {
      FillExact(bytes, offset + stored * stored_row, to,
                static_cast<std::size_t>(stored_row), file_name, "pixels");
    }
    if (!decoder.InMap(to, width)) ThrowOutsideMap(file_name, format);
    if (!keep) continue;
    const std::size_t row = bottom_first ? height - 1 - stored : stored;
    std::uint8_t* place = kept.get() + row * sheet_row;
    if (pixels == SheetPixels::kBgr) {
      decoder.Expand(to, width);
      if (RightToLeft(header)) MirrorRows(to, width, 1, 0, kSheetPixelBytes);
      PutOnBlack(to, width, place);
    } else {
      decoder.Expand(to, width, place);
      if (RightToLeft(header)) MirrorRows(place, width, 1, 0, kSheetPixelBytes);
    }
  }
  if (keep) {
    image->Keep(std::move(kept));
    return image;
  }
  if (image->mark_rows_ > 0) image->marks_.push_back(at);  // the end
  image->cursor_ = RunLengthPosition{offset};
  sources.files.Keep(file_name, std::move(cel.file));
  return image;
}

std::optional<FileRange> DecodedTGA::StoredRange(int first_row,
                                                 int row_count) const {
  if (Kept() || Width() == 0 || row_count <= 0) return std::nullopt;
  if (format_.run_length_encoded) {
    // From the mark before the rows to the one after them.
    const StoredRows stored = StoredRowsOf(header_.Height, BottomFirst(header_),
                                           first_row, row_count);
    const std::uint64_t start = MarkBefore(stored.first_stored).offset;
    return FileRange{FileName(), start,
                     MarkAfter(stored.first_stored + row_count).offset - start};
  }
  const TGARowsInFile rows =
      TGARowsAt(header_, format_.stored_bytes, first_row, row_count);
  return FileRange{FileName(), rows.offset, rows.length};
}

const RunLengthPosition& DecodedTGA::MarkBefore(int stored_row) const {
  return marks_[static_cast<std::size_t>(stored_row / mark_rows_)];
}

const RunLengthPosition& DecodedTGA::MarkAfter(int stored_row) const {
  const auto mark =
      static_cast<std::size_t>((stored_row + mark_rows_ - 1) / mark_rows_);
  return marks_[std::min(mark, marks_.size() - 1)];
}

std::uint64_t DecodedTGA::ExpectedOffset(int stored_row) const {
  // As far between the marks around the row as the row is between them,
  // and a row more.
  const RunLengthPosition& before = MarkBefore(stored_row);
  const RunLengthPosition& after = MarkAfter(stored_row);
  const std::uint64_t width = header_.Width;
  const std::uint64_t rows = (after.pixels - before.pixels) / width;
  if (rows == 0) return after.offset;
  const std::uint64_t bytes = after.offset - before.offset;
  const std::uint64_t into = stored_row - before.pixels / width;
  return std::min(after.offset,
                  before.offset + (bytes * (into + 1) + rows - 1) / rows);
}

void DecodedTGA::ReadRows(CelSources& sources, int first_row, int row_count,
                          std::uint8_t* to, std::size_t stride) const {
  const std::size_t width = header_.Width;
  InputFile& file = sources.files.Open(FileName());
  PositionedBytes bytes(file);
  const TGAPixelDecoder decoder =
      DecoderFor(format_, header_, bytes, FileName());
  const auto step = static_cast<std::ptrdiff_t>(stride);
  const int height = header_.Height;
  // The stored rows of the band stand together in the file.
  const StoredRows stored =
      StoredRowsOf(height, BottomFirst(header_), first_row, row_count);
  const int end = stored.first_stored + row_count;
  const auto place = [&](int stored_row) {
    const int row = stored.reversed ? height - 1 - stored_row : stored_row;
    return to + (row - first_row) * step;
  };
  if (format_.run_length_encoded) {
    // From where the stream stood last, or the last mark before the rows;
    // the file read no further than the rows need.
    const std::uint64_t wanted = std::uint64_t(stored.first_stored) * width;
    RunLengthPosition at = cursor_;
    if (at.pixels > wanted) at = RunLengthPosition{TGAPixelDataOffset(header_)};
    const RunLengthPosition& mark = MarkBefore(stored.first_stored);
    if (mark.pixels > at.pixels) at = mark;
    RunLengthDecoder run_length(bytes, format_.stored_bytes,
                                std::uint64_t{width} * height, FileName());
    run_length.Expect(ExpectedOffset(end), MarkAfter(end).offset);
    run_length.Read(at, wanted - at.pixels, nullptr);
    for (int s = stored.first_stored; s < end; ++s) {
      run_length.ReadPixels(at, width, decoder, place(s));
    }
    cursor_ = at;
  } else {
    const TGARowsInFile rows =
        TGARowsAt(header_, format_.stored_bytes, first_row, row_count);
    if (file.Size() && *file.Size() < rows.offset + rows.length) {
      throw Failure(kReadBeyondEndOfFile, FileName(),
                    "the file holds " + std::to_string(*file.Size()) +
                        " bytes, fewer than its pixels need since it was "
                        "loaded");
    }
    if (decoder.ValuesAreSheetPixels()) {
      file.ReadRowsAt(rows.offset, width * format_.stored_bytes,
                      static_cast<std::size_t>(row_count),
                      place(stored.first_stored),
                      stored.reversed ? -step : step);
      for (int i = 0; i < row_count; ++i) decoder.Expand(to + i * step, width);
    } else {
      // Other values a few rows at a time into scratch that stays in the
      // cache, and expanded from there into place.
      const std::size_t stored_row = width * format_.stored_bytes;
      const int batch = static_cast<int>(std::clamp<std::size_t>(
          kScratchBytes / stored_row, 1, std::size_t(row_count)));
      const auto scratch = std::make_unique_for_overwrite<std::uint8_t[]>(
          std::size_t(batch) * stored_row);
      for (int first = stored.first_stored; first < end; first += batch) {
        const int count = std::min(batch, end - first);
        file.ReadRowsAt(
            rows.offset +
                std::uint64_t(first - stored.first_stored) * stored_row,
            stored_row, static_cast<std::size_t>(count), scratch.get(),
            static_cast<std::ptrdiff_t>(stored_row));
        for (int i = 0; i < count; ++i) {
          decoder.Expand(scratch.get() + std::size_t(i) * stored_row, width,
                         place(first + i));
        }
      }
    }
  }
  if (RightToLeft(header_)) {
    MirrorRows(to, width, static_cast<std::size_t>(row_count), stride,
               kSheetPixelBytes);
  }
}
