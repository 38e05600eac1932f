#ifndef PLENKART_IMAGE_TGA_TGA_PIXEL_FORMAT_H_
#define PLENKART_IMAGE_TGA_TGA_PIXEL_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "image/tga_header.h"

/// How a TGA file stores its pixels, for the kinds the 32-bit sheet takes:
/// image types 1, 2 and 3 and their run-length encoded forms 9, 10 and 11;
/// true colour of 15, 16, 24 or 32 bits, greyscale of 8 bits or 16 (grey and
/// alpha), and 8-bit indices into a colour map of 15, 16, 24 or 32-bit
/// entries.
struct TGAPixelFormat {
  enum class Kind { kTrueColour, kGrey, kMapped };
  Kind kind = Kind::kTrueColour;
  bool run_length_encoded = false;
  std::size_t stored_bytes = 3;  // of one stored pixel value: 1 to 4
  // 16-bit pixels whose top bit is alpha: the descriptor declares one alpha
  // bit. (It counts a pixel's bits, so a colour map's 16-bit entries are
  // opaque: their pixels are 8-bit indices.)
  bool top_bit_alpha = false;
  // True colour pixels that carry alpha bits: 32-bit ones, and 16-bit ones
  // with their top bit for alpha.
  bool alpha_in_pixels = false;
  // 32-bit pixels whose fourth byte the file says is no alpha: opaque.
  bool opaque = false;
  // A colour map: entry bytes, the index of its first entry, its entries.
  std::size_t map_entry_bytes = 0;
  std::uint16_t map_first = 0;
  std::uint16_t map_length = 0;

  bool operator==(const TGAPixelFormat&) const = default;
};

/// Why the sheets that decode their cels refuse a file whose header is
/// `header` (the message after its name, " is not a ..."); null where it
/// takes the file.
const char* KindRefusedByDecodedSheets(const TTGAHeader& header);

/// The format `header` declares, or a `Failure` naming `file_name` with its
/// own message for a kind the sheet does not take, and for the diagnostic
/// line what the file is (`first_bytes` are the file's first bytes).
TGAPixelFormat PixelFormatOf(const TTGAHeader& header,
                             const std::string& file_name,
                             std::span<const std::uint8_t> first_bytes);

/// Whether pixels of `format` can be transparent: alpha bits in true-colour
/// pixels that are not taken for no alpha, greyscale with alpha, a colour
/// map of 32-bit entries.
bool CarriesAlpha(const TGAPixelFormat& format);

/// `format` with the alpha bits of its pixels taken for no alpha, as a file
/// whose extension area says so wants.
TGAPixelFormat Opaque(TGAPixelFormat format);

/// Bytes of the colour map between the image ID and the pixels.
std::uint64_t ColourMapBytes(const TTGAHeader& header);

#endif  // PLENKART_IMAGE_TGA_TGA_PIXEL_FORMAT_H_
