/*
 * Matches a file's first bytes against a table of signatures and gives back the table entry, whose
 * `load` makes the cel. The table is searched in order and its last entry, TGA, is the answer when
 * no other matches. `LoadPng` and `LoadTga` adapt the entries to the loaders behind them, and
 * `LoadTga` picks between two by the header.
 */
#include "image/cel_formats.h"

#include <algorithm>

#include "image/png/png_cel.h"
#include "image/png/png_format.h"
#include "image/tga/tga_decoded_cel.h"
#include "image/tga_image.h"
#include "platform/failure.h"
#include "platform/file_error.h"

namespace {

TTGAHeader TGAHeaderOf(const CelFile& cel) {
  // The copy below takes a full header's bytes however few the file gave, so a shorter file has to
  // fail here.
  if (cel.first_size < kTGAHeaderSize) {
    throw Failure(kReadBeyondEndOfFile, cel.name,
                  "the file holds " + std::to_string(cel.first_size) +
                      " bytes, fewer than a TGA header's 18");
  }
  TGAHeaderBytes bytes;
  std::copy_n(cel.first.begin(), kTGAHeaderSize, bytes.begin());
  return DecodeTGAHeader(bytes);
}

// Whether the sheet takes the file's pixels as they are stored: uncompressed
// 24-bit true colour into a sheet of 3-byte pixels.
bool StoredAsTheSheetIs(const TTGAHeader& header, const CelKinds& kinds) {
  // A sheet of 3-byte pixels that does not decode sends any TGA to `TTGALoader`, whatever its
  // header says. One that decodes sends a 32-bit or compressed TGA to `DecodedTGA`.
  return kinds.pixels == SheetPixels::kBgr &&
         (!kinds.decoded || (header.ImageType == 2 && header.PixelDepth == 24 &&
                             header.ColorMapType <= 1));
}

std::unique_ptr<Cel> LoadTga(CelFile& cel, const CelKinds& kinds,
                             CelSources& sources) {
  const TTGAHeader header = TGAHeaderOf(cel);
  if (StoredAsTheSheetIs(header, kinds)) {
    return TTGALoader::Load(cel, header, sources);
  }
  return DecodedTGA::Load(cel, header, kinds.pixels, sources);
}

std::unique_ptr<Cel> LoadPng(CelFile& cel, const CelKinds& kinds,
                             CelSources& sources) {
  return PngCel::Load(cel, kinds.pixels, sources);
}

// The formats art tools save most, and TGA, whose second byte is 0 or 1,
// so that none of the others can start a TGA.
constexpr CelFormat kFormats[] = {
    {"a PNG", "\x89PNG\r\n\x1a\n", "", LooksLikePng, LoadPng, true},
    {"a JPEG", "\xff\xd8\xff", ""},
    {"a GIF", "GIF87a", ""},
    {"a GIF", "GIF89a", ""},
    {"a BMP", "BM", ""},
    {"a WebP", "RIFF", "WEBP"},
    {"a TIFF", std::string_view("II*\0", 4), ""},
    {"a TIFF", std::string_view("MM\0*", 4), ""},
    {"a Photoshop (PSD)", "8BPS", ""},
    {"a DDS", "DDS ", ""},
    {"a QOI", "qoif", ""},
    {"a PCX", "\x0a\x05\x01", ""},
    {"a TGA", "", "", nullptr, LoadTga, false},
};

bool StandsAt(std::span<const std::uint8_t> bytes, std::size_t at,
              std::string_view expected) {
  return bytes.size() >= at + expected.size() &&
         std::equal(expected.begin(), expected.end(), bytes.begin() + at,
                    [](char a, std::uint8_t b) {
                      // `char` may be signed: without the cast, a PNG's first byte 0x89 could
                      // compare as -119 against 137 and not match.
                      return static_cast<std::uint8_t>(a) == b;
                    });
}

}  // namespace

std::span<const CelFormat> CelFormats() { return kFormats; }

// Relies on TGA staying the last entry of `kFormats`.
const CelFormat& TgaFormat() { return kFormats[std::size(kFormats) - 1]; }

const CelFormat& CelFormatOf(std::span<const std::uint8_t> first_bytes) {
  for (const CelFormat& format : kFormats) {
    // An empty signature would match whatever it is compared with, so TGA is left to the fallback
    // after the loop.
    if (format.signature.empty()) continue;
    const bool is = format.recognises != nullptr
                        ? format.recognises(first_bytes)
                        : StandsAt(first_bytes, 0, format.signature) &&
                              StandsAt(first_bytes, 8, format.then);
    if (is) return format;
  }
  return TgaFormat();
}
