#ifndef PLENKART_IMAGE_TGA_TGA_EXTENSION_H_
#define PLENKART_IMAGE_TGA_TGA_EXTENSION_H_

#include <cstdint>

#include "platform/input_file.h"

/// Whether a TGA 2.0 file says in its extension area that the alpha bits of
/// its pixels are not alpha (attributes type 0, no alpha; 1, undefined, to
/// be ignored; 2, undefined, to be kept): then every pixel is opaque. A
/// file without the footer, or whose extension area does not reach that
/// field, says nothing. `file` is a regular file of `size` bytes.
bool TGAAlphaIgnored(InputFile& file, std::uint64_t size);

#endif  // PLENKART_IMAGE_TGA_TGA_EXTENSION_H_
