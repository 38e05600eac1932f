/*
 * Boils a TGA header down to a TGAPixelFormat, or refuses the file with a Failure. PixelFormatOf
 * asks KindRefusedByDecodedSheets first, so its own switch can take type, depth and map entry size
 * as already checked. CarriesAlpha and Opaque work on a finished format, ColourMapBytes on the raw
 * header.
 */
#include "image/tga/tga_pixel_format.h"

#include "image/refused_cel.h"
#include "platform/failure.h"

namespace {

[[noreturn]] void Refuse(const std::string& file_name, const char* what,
                         const TTGAHeader& header,
                         std::span<const std::uint8_t> first_bytes) {
  throw Failure(
      file_name + what, file_name,
      DescribeRefusedCel(first_bytes, header, RefusedFor::kAlphaSheet));
}

bool IsEntrySize(int bits) {
  return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

std::uint64_t ColourMapBytes(const TTGAHeader& header) {
  if (header.ColorMapType != 1) return 0;
  // Entry sizes round up to whole bytes: 256 entries of 15 bits take 256 * ((15 + 7) / 8) = 512
  // bytes.
  return std::uint64_t{header.ColorMapLength} *
         ((header.ColorMapEntrySize + 7u) / 8u);
}

bool CarriesAlpha(const TGAPixelFormat& format) {
  switch (format.kind) {
    case TGAPixelFormat::Kind::kTrueColour:
      return format.top_bit_alpha ||
             (format.stored_bytes == 4 && !format.opaque);
    case TGAPixelFormat::Kind::kGrey:
      return format.stored_bytes == 2;
    case TGAPixelFormat::Kind::kMapped:
      return format.map_entry_bytes == 4;
  }
  return false;
}

TGAPixelFormat Opaque(TGAPixelFormat format) {
  format.top_bit_alpha = false;
  // Set for 4-byte values alone, so a 24-bit format comes back unchanged and still compares equal.
  // alpha_in_pixels is left as it was, so it goes on telling what the file stores.
  format.opaque = format.stored_bytes == 4;
  return format;
}

const char* KindRefusedByDecodedSheets(const TTGAHeader& header) {
  const int type = header.ImageType;
  if (header.ColorMapType > 1 || !(type == 1 || type == 2 || type == 3 ||
                                   type == 9 || type == 10 || type == 11)) {
    return " is not a type 1, 2, 3, 9, 10 or 11 file !";
  }
  const int depth = header.PixelDepth;
  // The low three bits fold the run-length encoded types onto the plain ones: 10 & 7 is 2, 11 & 7
  // is 3. The list above must have been checked before, as the default case takes whatever is left
  // for type 1.
  switch (type & 7) {
    case 2:
      return IsEntrySize(depth) ? nullptr
                                : " is not a 15, 16, 24 or 32 bit file !";
    case 3:
      return depth == 8 || depth == 16
                 ? nullptr
                 : " is not an 8 or 16 bit greyscale file !";
    default:  // 1
      if (depth != 8) return " is not an 8 bit colour-mapped file !";
      // A map is demanded just for indexed pixels; a true-colour or greyscale file may carry one
      // too.
      if (header.ColorMapType != 1 || !IsEntrySize(header.ColorMapEntrySize)) {
        return " has no colour map of 15, 16, 24 or 32 bit entries !";
      }
      return nullptr;
  }
}

TGAPixelFormat PixelFormatOf(const TTGAHeader& header,
                             const std::string& file_name,
                             std::span<const std::uint8_t> first_bytes) {
  if (const char* refused = KindRefusedByDecodedSheets(header)) {
    Refuse(file_name, refused, header, first_bytes);
  }
  TGAPixelFormat format;
  const int type = header.ImageType;
  format.run_length_encoded = type >= 9;
  const int depth = header.PixelDepth;
  const int alpha_bits = header.ImageDescriptor & 0x0f;
  switch (type & 7) {
    case 2:
      format.stored_bytes = static_cast<std::size_t>(depth + 7) / 8;
      // 15-bit pixels also take two bytes, but their top bit is not read as alpha, whatever the
      // descriptor says.
      format.top_bit_alpha = depth == 16 && alpha_bits == 1;
      format.alpha_in_pixels = format.top_bit_alpha || depth == 32;
      break;
    case 3:
      format.kind = TGAPixelFormat::Kind::kGrey;
      format.stored_bytes = static_cast<std::size_t>(depth) / 8;
      break;
    default:  // 1
      format.kind = TGAPixelFormat::Kind::kMapped;
      format.stored_bytes = 1;
      format.map_entry_bytes = (header.ColorMapEntrySize + 7u) / 8u;
      format.map_first = header.ColorMapFirstEntry;
      format.map_length = header.ColorMapLength;
      break;
  }
  return format;
}
