#ifndef PLENKART_IMAGE_CEL_FORMATS_H_
#define PLENKART_IMAGE_CEL_FORMATS_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "image/cel.h"
#include "image/cel_file.h"
#include "image/cel_sources.h"

/// A picture format a cel's file may be in, known by its first bytes.
struct CelFormat {
  /// As a message names a file of it: "a PNG".
  const char* name;
  /// The bytes the file starts with, and those from its byte 8 on where
  /// not empty; none for TGA, which has none and is what a file of no other
  /// format is taken for.
  std::string_view signature;
  std::string_view then;
  /// Where set, tells the format instead of the signature (a PNG whose
  /// signature a text-mode transfer damaged is still a PNG).
  bool (*recognises)(std::span<const std::uint8_t> first_bytes) = nullptr;
  /// Loads a cel of it for a sheet of `kinds`, failing with the file's name
  /// and its own message for a kind of it the sheet does not take; null
  /// where no sheet takes the format.
  std::unique_ptr<Cel> (*load)(CelFile& file, const CelKinds& kinds,
                               CelSources& sources) = nullptr;
  /// Only the sheets that decode their cels (`CelKinds::decoded`) take it.
  bool decoded_only = false;

  /// Whether a sheet of `kinds` takes files of this format, some kind of it
  /// at least.
  bool TakenBy(const CelKinds& kinds) const {
    return load != nullptr && (kinds.decoded || !decoded_only);
  }
};

/// Every format the tool knows, TGA last.
std::span<const CelFormat> CelFormats();

/// The format `first_bytes` start a file of: TGA where they are no other
/// format's.
const CelFormat& CelFormatOf(std::span<const std::uint8_t> first_bytes);

/// TGA: the format a file that is no other's is read as, and every file a
/// sheet refuses is told against.
const CelFormat& TgaFormat();

#endif  // PLENKART_IMAGE_CEL_FORMATS_H_
