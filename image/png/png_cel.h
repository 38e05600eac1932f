#ifndef PLENKART_IMAGE_PNG_PNG_CEL_H_
#define PLENKART_IMAGE_PNG_PNG_CEL_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "image/cel.h"
#include "image/cel_file.h"
#include "image/png/png_format.h"

/// A PNG cel of any colour type and bit depth, interlaced or not, checked
/// whole when it is loaded (every chunk and its CRC, the compressed stream
/// to its end, every palette index) and decoded again row by row as the
/// sheet is written: per cel that is read, its inflate stream and a row or
/// two are held between bands, not its pixels. An interlaced picture, whose
/// rows come pass by pass, and one from a file that cannot be read again
/// (a pipe) are decoded once at load, into memory where they fit the budget
/// and otherwise into the sources' scratch file, pass by pass, from where
/// each row is put together.
class PngCel : public Cel {
 public:
  /// Fails with the file's name and its own message for a damaged file, one
  /// the sheet cannot hold, or a chunk a reader must know that this reader
  /// does not.
  static std::unique_ptr<PngCel> Load(CelFile& file, SheetPixels pixels,
                                      CelSources& sources);

  PngCel(const PngHeader& header, const CelFile& file, SheetPixels pixels);

  bool HasAlpha() const override { return alpha_; }

 private:
  std::size_t ReadPixelBytes() const override { return 4; }
  void ReadRows(CelSources& sources, int first_row, int row_count,
                std::uint8_t* to, std::size_t stride) const override;
  void ReadScratchRows(CelSources& sources, int first_row, int row_count,
                       std::uint8_t* to, std::size_t stride) const;

  PngHeader header_;
  bool alpha_ = false;
  std::uint64_t owner_ = 0;  // of its decoding state, among the sources'
  // Where each pass's rows stand in the scratch file, 4 bytes a pixel; none
  // where the rows are decoded from the file again.
  std::optional<std::array<std::uint64_t, 7>> scratch_;
};

#endif  // PLENKART_IMAGE_PNG_PNG_CEL_H_
