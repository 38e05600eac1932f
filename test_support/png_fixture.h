#ifndef PLENKART_TEST_SUPPORT_PNG_FIXTURE_H_
#define PLENKART_TEST_SUPPORT_PNG_FIXTURE_H_

#include <cstdint>
#include <string>
#include <vector>

/// PNG files made here, chunk by chunk, to test a reader with: every field
/// written as a test wants it, right or wrong.

/// A chunk: its length, `type`, `data` and the CRC they give.
std::string PngChunk(const std::string& type, const std::string& data);

/// The eight bytes a PNG starts with.
std::string PngSignature();

/// The 13 bytes of an IHDR chunk's data.
std::string IhdrData(std::uint32_t width, std::uint32_t height, int bit_depth,
                     int colour_type, int interlace = 0);

/// `data` as a zlib stream.
std::string Zlib(const std::string& data);

/// A non-interlaced picture's stored rows from `rows` of `row_bytes`, each
/// after its filter byte: filtered with `filter`, 0 (none) or 2 (each byte
/// less the byte above it); any other value is written as the filter byte
/// of unfiltered rows.
std::string FilteredRows(const std::string& rows, std::size_t row_bytes,
                         std::uint8_t filter = 0);

/// A whole PNG: signature, IHDR, the chunks in `before` (PLTE, tRNS and the
/// like, already made), the image data `stored` (filter bytes and rows,
/// deflated and cut into IDAT chunks of at most `idat_bytes`), IEND.
std::string PngFile(const std::string& ihdr, const std::string& before,
                    const std::string& stored,
                    std::size_t idat_bytes = 1 << 20);

#endif  // PLENKART_TEST_SUPPORT_PNG_FIXTURE_H_
