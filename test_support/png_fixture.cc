/*
 * Assembles PNG files in memory from strings. PngFile joins the signature, chunks and compressed
 * image data, and PngChunk gives each chunk its length and checksum. Nothing checks that the
 * header agrees with the rows, so a caller can combine the pieces into a deliberately inconsistent
 * file.
 */
#include "test_support/png_fixture.h"

#include <zlib.h>

namespace {

std::string Big32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
          static_cast<char>(v >> 8), static_cast<char>(v)};
}

}  // namespace

std::string PngChunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  // The CRC covers the type and data but not the length field, as PNG defines it.
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(body.data()),
            static_cast<uInt>(body.size())));
  return Big32(static_cast<std::uint32_t>(data.size())) + body + Big32(crc);
}

std::string PngSignature() { return std::string("\x89PNG\r\n\x1a\n", 8); }

std::string IhdrData(std::uint32_t width, std::uint32_t height, int bit_depth,
                     int colour_type, int interlace) {
  return Big32(width) + Big32(height) + static_cast<char>(bit_depth) +
         static_cast<char>(colour_type) + '\0' + '\0' +
         static_cast<char>(interlace);
}

std::string Zlib(const std::string& data) {
  // compressBound gives room for the worst case; compress then puts the real length in size, and
  // the string is cut to it.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size,
           reinterpret_cast<const Bytef*>(data.data()),
           static_cast<uLong>(data.size()));
  out.resize(size);
  return out;
}

// row_bytes must be above zero and divide rows.size() exactly, since each pass reads a full row.
std::string FilteredRows(const std::string& rows, std::size_t row_bytes,
                         std::uint8_t filter) {
  std::string out;
  for (std::size_t at = 0; at < rows.size(); at += row_bytes) {
    out += static_cast<char>(filter);
    for (std::size_t i = 0; i < row_bytes; ++i) {
      // The first row has nothing above it, so filter 2 stores it unchanged. With one-byte rows 10
      // and 13 the output is 2, 10, 2, 3.
      const char above = filter == 2 && at > 0 ? rows[at - row_bytes + i] : 0;
      out += static_cast<char>(rows[at + i] - above);
    }
  }
  return out;
}

std::string PngFile(const std::string& ihdr, const std::string& before,
                    const std::string& stored, std::size_t idat_bytes) {
  std::string file = PngSignature() + PngChunk("IHDR", ihdr) + before;
  const std::string data = Zlib(stored);
  // idat_bytes must not be zero, or the loop would not advance. A 25-byte stream cut at 10 gives
  // chunks of 10, 10 and 5.
  for (std::size_t at = 0; at < data.size(); at += idat_bytes) {
    file += PngChunk("IDAT", data.substr(at, idat_bytes));
  }
  return file + PngChunk("IEND", "");
}
