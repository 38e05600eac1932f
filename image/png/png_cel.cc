/*
 * Decodes a PNG completely once at load, so that damage anywhere up to its IEND chunk fails there,
 * and later supplies its rows band by band. Loading settles where the rows come from afterwards:
 * memory if the budget has room, else the file itself, else the scratch file. `ReadRows` serves
 * the last two; for the file it resumes a decoding stream that `CelSources` holds between calls
 * under the cel's owner number. Both load and re-read go through `OpenPng`, which leaves the chunk
 * reader inside the first IDAT chunk for `PngImageData` to go on from.
 */
#include "image/png/png_cel.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "image/cel_bytes.h"
#include "image/png/png_chunks.h"
#include "image/png/png_image_data.h"
#include "image/png/png_pixels.h"
#include "platform/failure.h"

namespace {

// The largest side of a cel: a sheet's.

// A PNG opened for its image data: its header and how its pixels decode,
// read from the chunks before the first IDAT chunk, inside whose data the
// chunks stand.
struct OpenedPng {
  PngHeader header;
  PngPixelDecoder decoder;
  bool transparent_colour = false;  // a tRNS chunk
};

[[noreturn]] void Refuse(const std::string& file_name, const char* what,
                         std::string reason) {
  // `what` is joined directly to the file name, so it has to begin with a space.
  throw Failure(file_name + what, file_name, std::move(reason));
}

std::string BytesAsHex(std::span<const std::uint8_t> bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const std::uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

void CheckSignature(const std::string& file_name,
                    std::span<const std::uint8_t> first) {
  if (HasPngSignature(first)) return;
  // A file may hold fewer than 8 bytes, and `subspan` must not be asked for more than there are.
  const auto signature =
      first.subspan(0, std::min<std::size_t>(8, first.size()));
  // With the first four bytes intact, the damage lies in the 0D 0A 1A 0A after them. A transfer
  // that turned 0D 0A into 0A leaves 89 50 4E 47 0A 1A 0A 00, which gets the longer message.
  const bool line_ends = signature.size() == 8 &&
                         std::equal(signature.begin(), signature.begin() + 4,
                                    kPngSignature.begin());
  Refuse(file_name, " has a damaged PNG signature !",
         "its first bytes are " + BytesAsHex(signature) +
             ", where a PNG's are 89 50 4E 47 0D 0A 1A 0A" +
             (line_ends ? ": its line-end bytes were changed, as a text-mode "
                          "transfer does"
                        : ""));
}

// Reads the current chunk's whole data and ends the chunk. `out` must have room for its length, so
// callers check the length first. `Read` may give fewer bytes than asked for, hence the loop.
void ReadChunk(PngChunkReader& chunks, std::uint8_t* out) {
  const std::uint32_t length = chunks.Current().length;
  for (std::uint32_t done = 0; done < length;) {
    done += static_cast<std::uint32_t>(chunks.Read(out + done, length - done));
  }
  chunks.Done();
}

// Reads the chunks from the header to the first IDAT chunk's data.
OpenedPng OpenPng(PngChunkReader& chunks) {
  const std::string& name = chunks.FileName();
  const PngChunkReader::Chunk& first = chunks.Next();
  if (!first.Is("IHDR") || first.length != kPngHeaderBytes) {
    Refuse(name, " has no PNG header !",
           "its first chunk is " + first.Name() + " of " +
               std::to_string(first.length) +
               " bytes, where a PNG's is its IHDR of 13");
  }
  std::array<std::uint8_t, kPngHeaderBytes> fields;
  ReadChunk(chunks, fields.data());
  const PngHeader header = DecodePngHeader(fields);
  if (const std::optional<std::string> why = InvalidPngHeader(header)) {
    Refuse(name, " has a PNG header no PNG has !", *why);
  }
  OpenedPng png{header, PngPixelDecoder(header)};
  const int type = header.colour_type;
  bool palette = false;
  // Each turn either leaves the function or finishes its chunk, through `ReadChunk` or `Done`,
  // before `Next` moves on.
  for (;;) {
    const PngChunkReader::Chunk& chunk = chunks.Next();
    const std::string at = " chunk at byte " + std::to_string(chunk.offset);
    // Returns without reading any of the chunk's data: the image data starts here, and the
    // caller's `PngImageData` reads it from this reader.
    if (chunk.Is("IDAT")) {
      if (type == kPngIndexed && !palette) {
        ThrowDamagedPng(name,
                        "it is an indexed picture without a palette "
                        "(PLTE) before its image data");
      }
      return png;
    }
    if (chunk.Is("IEND")) {
      Refuse(name, " has no image data !",
             "it has no IDAT chunk before its IEND chunk");
    }
    if (chunk.Is("IHDR")) ThrowDamagedPng(name, "it has a second IHDR" + at);
    if (chunk.Is("PLTE")) {
      // A palette is 1 to 256 entries of 3 bytes, so 768 bytes at most; this check also keeps the
      // read below within `rgb`.
      if (palette || type == kPngGrey || type == kPngGreyAlpha ||
          chunk.length == 0 || chunk.length % 3 != 0 || chunk.length > 768) {
        ThrowDamagedPng(name, "its PLTE" + at + " of " +
                                  std::to_string(chunk.length) +
                                  " bytes is no palette a picture of colour "
                                  "type " +
                                  std::to_string(type) + " may have");
      }
      std::uint8_t rgb[768];
      ReadChunk(chunks, rgb);
      // The palette of a true-colour picture only suggests colours.
      if (type == kPngIndexed) {
        png.decoder.SetPalette(std::span(rgb, chunk.length));
      }
      palette = true;
      continue;
    }
    if (chunk.Is("tRNS")) {
      // One 16-bit sample for grey, three for true colour. The types with an alpha channel get 0,
      // which the check below turns into a refusal.
      const std::size_t wanted = type == kPngGrey         ? 2
                                 : type == kPngTrueColour ? 6
                                                          : 0;
      // An indexed picture has one alpha byte per palette entry and may leave out the last ones:
      // after a PLTE of 48 bytes, 16 entries, up to 16 bytes fit. The palette therefore has to
      // come first, and its 256 entries at most bound the read into `trns`.
      const bool fits =
          type == kPngIndexed
              ? palette && chunk.length <= png.decoder.PaletteSize()
              : wanted != 0 && chunk.length == wanted;
      if (!fits) {
        ThrowDamagedPng(
            name, "its tRNS" + at + " of " + std::to_string(chunk.length) +
                      " bytes does not fit a picture of colour type " +
                      std::to_string(type) +
                      (type == kPngIndexed
                           ? " with a palette of " +
                                 std::to_string(png.decoder.PaletteSize()) +
                                 " entries"
                           : ""));
      }
      std::uint8_t trns[256];
      ReadChunk(chunks, trns);
      png.decoder.SetTransparency(std::span(trns, chunk.length));
      png.transparent_colour = true;
      continue;
    }
    if (chunk.Critical()) {
      Refuse(name, " has a PNG chunk this tool cannot read !",
             "its " + chunk.Name() + at +
                 " is one a reader must know, and this tool does not");
    }
    chunks.Done();  // ancillary: gamma, colour profiles, text and the like
  }
}

// The chunks after the image data, which `chunks` stands at, to IEND.
void CheckRest(PngChunkReader& chunks) {
  const std::string& name = chunks.FileName();
  for (;;) {
    const PngChunkReader::Chunk& chunk = chunks.Current();
    const std::string at = " chunk at byte " + std::to_string(chunk.offset);
    if (chunk.Is("IEND")) {
      chunks.Done();
      return;
    }
    // An IDAT chunk met here was separated from the others by another chunk, while a PNG's image
    // data must stand in consecutive chunks.
    if (chunk.Is("IDAT") || chunk.Is("IHDR") || chunk.Is("PLTE") ||
        chunk.Is("tRNS")) {
      ThrowDamagedPng(name, "it has an " + chunk.Name() + at +
                                " after the IDAT chunks of its image data");
    }
    if (chunk.Critical()) {
      Refuse(name, " has a PNG chunk this tool cannot read !",
             "its " + chunk.Name() + at +
                 " is one a reader must know, and this tool does not");
    }
    chunks.Done();
    chunks.Next();
  }
}

// The passes a picture's rows come in.
std::span<const Adam7Pass> PassesOf(const PngHeader& header) {
  // A picture that is not interlaced counts as one pass over all its pixels, so the same loops
  // serve both kinds.
  if (header.interlace == 1) return kAdam7;
  return std::span<const Adam7Pass>(&kWholePicture, 1);
}

[[noreturn]] void ThrowOutsidePalette(const std::string& file_name,
                                      const PngPixelDecoder& decoder) {
  Refuse(file_name, " has a colour index outside its palette !",
         "a pixel's index is not one of the " +
             std::to_string(decoder.PaletteSize()) + " entries of its palette");
}

// A picture's decoding state between bands: its stream, where its chunks
// stand, and its next row.
struct PngStream {
  // Keeps the reader's position, not the reader, since each `ReadRows` call opens the file and
  // makes its own. `next_row` must stay in step with `data`: it is the row the next `NextRow` call
  // yields.
  PngStream(const OpenedPng& png, const std::string& file_name,
            const PngChunkReader::Position& at)
      : decoder(png.decoder), data(png.header, file_name), at(at) {}
  PngPixelDecoder decoder;
  PngImageData data;
  PngChunkReader::Position at;
  std::uint32_t next_row = 0;
};

}  // namespace

// `Load` checks both sides against `kLargestSide` before it makes a cel, so the casts to `int` get
// bounded values.
PngCel::PngCel(const PngHeader& header, const CelFile& file, SheetPixels pixels)
    : Cel(static_cast<int>(header.width), static_cast<int>(header.height),
          file.name, file.file->Identity(), pixels),
      header_(header) {}

std::unique_ptr<PngCel> PngCel::Load(CelFile& cel, SheetPixels pixels,
                                     CelSources& sources) {
  const std::string& name = cel.name;
  CheckSignature(name, cel.First());
  // The first bytes were already taken from the file to tell its format, so reading starts with
  // them and goes on in the file.
  SequentialBytes bytes(cel.First(), *cel.file);
  PngChunkReader chunks(bytes, name);
  const OpenedPng png = OpenPng(chunks);
  const PngHeader& header = png.header;
  // Comes before anything is allocated by the picture's size.
  if (header.width > kLargestSide || header.height > kLargestSide) {
    const std::string most = std::to_string(kLargestSide);
    Refuse(name, " is larger than a sheet can hold !",
           "it is " + std::to_string(header.width) + " x " +
               std::to_string(header.height) +
               " pixels, where a sheet holds at most " + most + " x " + most);
  }
  auto image = std::make_unique<PngCel>(header, cel, pixels);
  image->owner_ = sources.decoders.NewOwner();
  // Goes by the header and the tRNS chunk alone; no pixel is looked at, so a fully opaque picture
  // of such a type counts too.
  image->alpha_ = header.colour_type == kPngGreyAlpha ||
                  header.colour_type == kPngTrueColourAlpha ||
                  png.transparent_colour;
  const std::size_t width = header.width;
  const std::size_t height = header.height;
  const std::size_t sheet_row = width * BytesOf(pixels);
  // Rows read again from the file as the sheet is written, unless the file
  // cannot be read again or its rows do not come in order; kept where they
  // fit the budget.
  const bool again = cel.file->Size() && header.interlace == 0;
  // Asked for whether or not the file can be read again, so memory comes first. A 100 x 50 cel on
  // a sheet of 3-byte pixels asks for 15000 bytes.
  const bool keep = sources.kept.Take(sheet_row * height);
  std::unique_ptr<std::uint8_t[]> kept;
  if (keep)
    kept = std::make_unique_for_overwrite<std::uint8_t[]>(sheet_row * height);
  const bool to_scratch = !keep && !again;
  std::array<std::uint64_t, 7> scratch_at{};
  PngImageData data(header, name);
  const auto decoded =
      std::make_unique_for_overwrite<std::uint8_t[]>(width * 4);
  const std::span<const Adam7Pass> passes = PassesOf(header);
  for (std::size_t p = 0; p < passes.size(); ++p) {
    const Adam7Pass& pass = passes[p];
    const std::uint32_t pass_width = pass.Width(header.width);
    const std::uint32_t pass_height = pass.Height(header.height);
    // An empty pass has no rows in the stream, not even filter bytes, so asking for one would take
    // another pass's data. In a picture 4 pixels wide, the second Adam7 pass, which starts at
    // column 4, is empty.
    if (pass_width == 0) continue;
    for (std::uint32_t r = 0; r < pass_height; ++r) {
      const std::uint8_t* row = data.NextRow(chunks, pass_width, r == 0);
      // Runs for rows that are stored nowhere too, so that an index outside the palette fails at
      // load and not while the sheet is written.
      if (!png.decoder.Expand(row, pass_width, decoded.get())) {
        ThrowOutsidePalette(name, png.decoder);
      }
      if (keep) {
        // Puts a pass's pixels at their places in the whole picture. In the sixth Adam7 pass (left
        // 1, top 0, both steps 2), r = 2 and k = 3 give row 4, column 7.
        std::uint8_t* line =
            kept.get() + (pass.top + std::size_t{r} * pass.step_y) * sheet_row;
        for (std::uint32_t k = 0; k < pass_width; ++k) {
          const std::uint8_t* from = decoded.get() + std::size_t{k} * 4;
          std::uint8_t* place =
              line +
              (pass.left + std::size_t{k} * pass.step_x) * BytesOf(pixels);
          if (pixels == SheetPixels::kBgr) {
            PutOnBlack(from, 1, place);
          } else {
            std::memcpy(place, from, 4);
          }
        }
      } else if (to_scratch) {
        const std::uint64_t at = sources.Scratch().Append(
            decoded.get(), std::size_t{pass_width} * 4);
        // Only the pass's first offset is noted; `ReadScratchRows` computes the others from it, so
        // nothing else may be appended between the rows of a pass.
        if (r == 0) scratch_at[p] = at;
      }
    }
  }
  // `Finish` has to come first: it ends the image data and leaves the reader at the chunk after
  // it, where `CheckRest` begins.
  data.Finish(chunks);
  CheckRest(chunks);
  if (keep) {
    image->Keep(std::move(kept));
  } else if (to_scratch) {
    image->scratch_ = scratch_at;
  } else {
    // Hands the open file over under the name by which `ReadRows` asks for it again.
    sources.files.Keep(name, std::move(cel.file));
  }
  return image;
}

void PngCel::ReadScratchRows(CelSources& sources, int first_row, int row_count,
                             std::uint8_t* to, std::size_t stride) const {
  const std::span<const Adam7Pass> passes = PassesOf(header_);
  const auto pass_row =
      std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(Width()) * 4);
  for (int i = 0; i < row_count; ++i) {
    const auto y = static_cast<std::uint32_t>(first_row + i);
    std::uint8_t* out = to + std::size_t(i) * stride;
    // A row of an interlaced picture is put together from the passes that hold it: row 6 takes its
    // even columns from the fifth pass and its odd ones from the sixth.
    for (std::size_t p = 0; p < passes.size(); ++p) {
      const Adam7Pass& pass = passes[p];
      const std::uint32_t pass_width = pass.Width(header_.width);
      if (pass_width == 0 || !pass.HasRow(y)) continue;
      const std::size_t bytes = std::size_t{pass_width} * 4;
      // For a picture 8 pixels wide, a sixth-pass row is 4 pixels or 16 bytes, so y = 6, the
      // pass's row 3, starts 48 bytes after the pass does.
      const std::uint64_t at =
          (*scratch_)[p] + std::uint64_t((y - pass.top) / pass.step_y) * bytes;
      // With a column step of 1 the pass fills the whole row, so it is read straight into place.
      if (pass.step_x == 1) {
        sources.Scratch().ReadAt(at, out, bytes);
        continue;
      }
      sources.Scratch().ReadAt(at, pass_row.get(), bytes);
      for (std::uint32_t k = 0; k < pass_width; ++k) {
        std::memcpy(out + (pass.left + std::size_t{k} * pass.step_x) * 4,
                    pass_row.get() + std::size_t{k} * 4, 4);
      }
    }
  }
}

void PngCel::ReadRows(CelSources& sources, int first_row, int row_count,
                      std::uint8_t* to, std::size_t stride) const {
  if (scratch_) {
    ReadScratchRows(sources, first_row, row_count, to, stride);
    return;
  }
  InputFile& file = sources.files.Open(FileName());
  PositionedBytes bytes(file);
  // The state is out of the store while in use. If anything below throws, it is dropped with the
  // call, and the next one starts from the beginning. The cast relies on nothing but a `PngStream`
  // being kept under `owner_`.
  std::shared_ptr<PngStream> stream =
      std::static_pointer_cast<PngStream>(sources.decoders.Take(owner_));
  // A stream only goes forward: with `next_row` at 40, a band from row 40 resumes it, while one
  // from row 32 starts over.
  if (stream == nullptr || stream->next_row > std::uint32_t(first_row)) {
    // From the start: the file must still be the picture it was.
    PngChunkReader chunks(bytes, FileName());
    const OpenedPng png = OpenPng(chunks);
    if (!(png.header == header_)) {
      Refuse(FileName(), " has changed since it was loaded !",
             "its header now gives another picture than when it was loaded");
    }
    stream = std::make_shared<PngStream>(png, FileName(), chunks.Where());
  }
  PngChunkReader chunks(bytes, FileName(), stream->at);
  // Rows ahead of the band are decoded and discarded, because the stream cannot be entered midway
  // and a row's filter may build on the row above.
  for (; stream->next_row < std::uint32_t(first_row); ++stream->next_row) {
    stream->data.NextRow(chunks, header_.width, stream->next_row == 0);
  }
  for (int i = 0; i < row_count; ++i, ++stream->next_row) {
    const std::uint8_t* row =
        stream->data.NextRow(chunks, header_.width, stream->next_row == 0);
    // Writes 4 bytes for each pixel whatever the sheet's pixels are, so `to` needs that much room
    // in each row.
    if (!stream->decoder.Expand(row, header_.width,
                                to + std::size_t(i) * stride)) {
      ThrowOutsidePalette(FileName(), stream->decoder);
    }
  }
  // The reader ends with this call, so its position has to be saved before the stream is kept.
  stream->at = chunks.Where();
  // After the last row the state is let go, which leaves its place in the store to other cels.
  if (stream->next_row < header_.height) {
    sources.decoders.Keep(owner_, std::move(stream));
  }
}
