/*
 * Words the explanation shown when a file is refused as a cel, ending in advice on how to save it.
 * DescribeRefusedCel first looks for another format's signature, then for a second byte that no
 * TGA has, and only then trusts the header's fields enough to describe the TGA they declare. From
 * there the two sheets part ways, since the 24-bit one refuses kinds that the 32-bit one takes.
 * The texts are fragments, meant to follow other words in a message.
 */
#include "image/refused_cel.h"

#include <algorithm>
#include <string_view>

#include "image/cel_formats.h"
#include "image/tga/tga_pixel_format.h"

namespace {

constexpr char kSaveAs[] = "save it as an uncompressed 24-bit true-colour TGA";
// Starts with a comma because it is appended to advice that is already complete, after any ", RLE
// off" or ", alpha dropped".
constexpr char kOrTakeIt[] =
    ", or give --alpha or --png, which take it as it is";
constexpr char kSaveAsForAlpha[] = "save it as a 24 or 32-bit true-colour TGA";

// "a 24-bit", "an 8-bit".
std::string ABits(int depth) {
  const std::string number = std::to_string(depth);
  // The article follows the spoken number: eight, eleven, eighteen and the eighties begin with a
  // vowel.
  const bool vowel = number[0] == '8' || number == "11" || number == "18";
  return (vowel ? "an " : "a ") + number + "-bit";
}

// The kind a TGA header declares, as "a greyscale TGA (image type 3)".
std::string KindOf(const TTGAHeader& header) {
  switch (header.ImageType) {
    case 0:
      return "a TGA without pixels (image type 0)";
    case 1:
      return "a colour-mapped TGA (image type 1)";
    case 2:
      return "a true-colour TGA (image type 2)";
    case 3:
      return "a greyscale TGA (image type 3)";
    case 9:
      return "a run-length encoded (RLE) colour-mapped TGA (image type 9)";
    case 10:
      return "a run-length encoded (RLE) true-colour TGA (image type 10)";
    case 11:
      return "a run-length encoded (RLE) greyscale TGA (image type 11)";
    default:
      return "image type " + std::to_string(header.ImageType) +
             ", which no TGA has";
  }
}

// For the 32-bit sheet, which takes every common kind: the kind, and what
// of it is not common.
std::string DescribeForAlphaSheet(const TTGAHeader& header) {
  std::string what = KindOf(header);
  // The low three bits fold the run-length encoded types onto the plain ones: 9, 10 and 11 become
  // 1, 2 and 3. Type 17 would fold onto 1 as well, so the limit of 11 below keeps unknown types
  // from being described by their depth.
  const int type = header.ImageType & 7;
  if (header.ImageType != 0 && (type == 1 || type == 2 || type == 3) &&
      header.ImageType <= 11) {
    what += " with " + std::to_string(header.PixelDepth) + " bits per pixel";
    if (type == 1) {
      // DescribeRefusedCel has already turned away values above 1, so anything but 1 here is 0.
      what += header.ColorMapType == 1
                  ? " and colour map entries of " +
                        std::to_string(header.ColorMapEntrySize) + " bits"
                  : " and no colour map";
    }
  }
  return what + "; " + kSaveAsForAlpha;
}

// What a TGA the 24-bit sheet refuses is, and what to save it as.
std::string DescribeForSheet(const TTGAHeader& header) {
  switch (header.ImageType) {
    case 0:
      return std::string("a TGA without pixels (image type 0); ") + kSaveAs;
    case 1:
      return std::string("a colour-mapped TGA (image type 1); ") + kSaveAs;
    case 3:
      return std::string("a greyscale TGA (image type 3); ") + kSaveAs;
    case 9:
      return std::string(
                 "a run-length encoded (RLE) colour-mapped TGA (image type "
                 "9); ") +
             kSaveAs + ", RLE off";
    case 10:
      return std::string(
                 "a run-length encoded (RLE) true-colour TGA (image type "
                 "10); ") +
             kSaveAs + ", RLE off";
    case 11:
      return std::string(
                 "a run-length encoded (RLE) greyscale TGA (image type 11); ") +
             kSaveAs + ", RLE off";
    case 2:
      // True colour is the kind this sheet takes, so its depth and alpha bits are spelled out
      // below to show what differs.
      break;
    default:
      return "image type " + std::to_string(header.ImageType) +
             ", which no TGA has; " + kSaveAs;
  }
  // The low four bits of the descriptor count the alpha bits: 0x28 gives 8, and 0x21 gives 1,
  // hence the singular below.
  const int alpha_bits = header.ImageDescriptor & 0x0f;
  std::string what = ABits(header.PixelDepth) + " true-colour TGA";
  if (alpha_bits > 0) {
    what += " with " + std::to_string(alpha_bits) +
            (alpha_bits == 1 ? " bit" : " bits") + " of alpha";
  }
  return what + "; " + kSaveAs + (alpha_bits > 0 ? ", alpha dropped" : "");
}

}  // namespace

std::string DescribeRefusedCel(std::span<const std::uint8_t> first_bytes,
                               const TTGAHeader& header, RefusedFor sheet) {
  const char* save_as =
      sheet == RefusedFor::kAlphaSheet ? kSaveAsForAlpha : kSaveAs;
  const CelFormat& format = CelFormatOf(first_bytes);
  // Signatures come before header fields: a PNG's second byte is 'P', or 80, and the colour map
  // check below would call it no TGA without naming what it is. Formats are compared by address,
  // so TgaFormat must return the same object that CelFormatOf does.
  if (&format != &TgaFormat()) {
    // A format the sheets that decode their cels take says so.
    return std::string(format.name) + " file, not a TGA; " +
           (format.TakenBy({true, SheetPixels::kBgra}) &&
                    sheet == RefusedFor::kSheet
                ? std::string("give --png --alpha, which take it with its "
                              "transparency (or --png or --alpha alone), "
                              "or ") +
                      save_as
                : std::string(save_as));
  }
  // Checked before either description, whose other fields mean nothing if this byte is wrong. A
  // RIFF file of no known kind ends here, with 'I' reported as 73.
  if (header.ColorMapType > 1) {
    return "no TGA file: its second byte is " +
           std::to_string(header.ColorMapType) + ", where a TGA has 0 or 1; " +
           save_as;
  }
  if (sheet == RefusedFor::kAlphaSheet) return DescribeForAlphaSheet(header);
  // A kind the sheets that decode their cels take says so.
  return DescribeForSheet(header) +
         (KindRefusedByDecodedSheets(header) == nullptr ? kOrTakeIt : "");
}
