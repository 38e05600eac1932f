#ifndef PLENKART_MERGE_MERGED_IMAGE_WRITER_H_
#define PLENKART_MERGE_MERGED_IMAGE_WRITER_H_

#include <cstddef>
#include <string>

#include "image/cel_sources.h"
#include "image/tga_header.h"
#include "merge/layout.h"
#include "platform/output_file.h"

/// Bytes of merged rows composed at a time.
inline constexpr std::size_t kBandBytes = std::size_t{2} << 20;

/// Writes the merged image into `file`: `header`, then the pixels composed
/// band by band, each band black (and with alpha transparent) where no cel
/// stands and each cel's rows read straight into their place through
/// `sources`, and written with one call. The header's depth, 24 or 32 bits,
/// must be that of the cels' rows. Memory stays within `band_bytes` whatever
/// the image's size.
void WriteMergedImage(OutputFile& file, const TTGAHeader& header,
                      const Layout& layout, CelSources& sources,
                      std::size_t band_bytes = kBandBytes);

#endif  // PLENKART_MERGE_MERGED_IMAGE_WRITER_H_
