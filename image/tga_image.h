#ifndef PLENKART_IMAGE_TGA_IMAGE_H_
#define PLENKART_IMAGE_TGA_IMAGE_H_

#include <memory>
#include <optional>

#include "image/cel.h"
#include "image/cel_file.h"
#include "image/tga_header.h"

/// A TGA cel whose pixels go into the sheet as stored: uncompressed 24-bit
/// true colour, 3 bytes per pixel in file order (blue, green, red), rows
/// read straight from the file into their place.
class TTGALoader : public Cel {
 public:
  /// Takes a type-2, 24-bit file whose first bytes decode to `header` (kept
  /// as read), and checks its size against the header. Any other kind fails
  /// with the file's name and " is not a type 2 file !" or " is not a 24 bit
  /// file !". A file whose pixels are not kept is handed to the sources'
  /// files, which may keep it open for `CopyRows`.
  static std::unique_ptr<TTGALoader> Load(CelFile& file,
                                          const TTGAHeader& header,
                                          CelSources& sources);

  const TTGAHeader& Header() const { return header_; }
  std::optional<FileRange> StoredRange(int first_row,
                                       int row_count) const override;

  TTGALoader(const TTGAHeader& header, const CelFile& file);

 private:
  void ReadRows(CelSources& sources, int first_row, int row_count,
                std::uint8_t* to, std::size_t stride) const override;

  TTGAHeader header_;
};

#endif  // PLENKART_IMAGE_TGA_IMAGE_H_
