#ifndef PLENKART_MERGE_MERGED_PAGES_H_
#define PLENKART_MERGE_MERGED_PAGES_H_

#include <cstddef>
#include <vector>

#include "image/tga_image.h"
#include "merge/rectangle.h"

/// For each page of memory that holds part of an image's pixels, whether a
/// cel copied into one of `cels` writes to it. The buffer starts `lead` bytes
/// into its first page, and its rows are `row_bytes` long.
std::vector<bool> PagesWrittenByCels(std::size_t lead, std::size_t row_bytes,
                                     std::size_t pixel_bytes,
                                     const std::vector<Rectangle>& cels,
                                     std::size_t page_size);

/// Readies the blank merged image for the cels to be copied into `cels`:
/// the pages they write are backed with memory at once and the others are
/// mapped to the zero page, one call per run of pages. Copying and saving
/// then take no page fault per page, and pages no cel touches take no memory.
void PrepareMergedPages(TTGALoader& merged, const std::vector<Rectangle>& cels);

#endif  // PLENKART_MERGE_MERGED_PAGES_H_
