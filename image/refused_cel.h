#ifndef PLENKART_IMAGE_REFUSED_CEL_H_
#define PLENKART_IMAGE_REFUSED_CEL_H_

#include <cstdint>
#include <span>
#include <string>

#include "image/tga_header.h"

/// The sheet a cel was refused for: the 24-bit one, which takes only
/// uncompressed 24-bit true colour, or the 32-bit one, which takes every
/// common kind.
enum class RefusedFor { kSheet, kAlphaSheet };

/// What a file refused as a cel is, as far as its first bytes show (another
/// format's signature, or what its TGA header says), and what to save it as
/// instead. `first_bytes` are the file's first bytes, `header` what they
/// decode to as a TGA header.
std::string DescribeRefusedCel(std::span<const std::uint8_t> first_bytes,
                               const TTGAHeader& header,
                               RefusedFor sheet = RefusedFor::kSheet);

#endif  // PLENKART_IMAGE_REFUSED_CEL_H_
