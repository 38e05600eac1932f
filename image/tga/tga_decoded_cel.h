#ifndef PLENKART_IMAGE_TGA_TGA_DECODED_CEL_H_
#define PLENKART_IMAGE_TGA_TGA_DECODED_CEL_H_

#include <memory>
#include <optional>
#include <vector>

#include "image/cel.h"
#include "image/cel_file.h"
#include "image/tga/tga_pixel_format.h"
#include "image/tga/tga_run_length.h"
#include "image/tga_header.h"

/// A TGA cel of any common kind (`TGAPixelFormat`), checked whole when it
/// is loaded (every pixel of a run-length encoded or colour-mapped one) and
/// decoded into blue, green, red and alpha as the sheet is written. A
/// run-length encoded cel keeps where its stream stands, not its pixels, and
/// goes on from there band after band.
class DecodedTGA : public Cel {
 public:
  /// Fails with the file's name and its own message for a kind it does not
  /// take. A file whose pixels are not kept is handed to the sources' files,
  /// which may keep it open for `CopyRows`.
  static std::unique_ptr<DecodedTGA> Load(CelFile& file,
                                          const TTGAHeader& header,
                                          SheetPixels pixels,
                                          CelSources& sources);

  std::optional<FileRange> StoredRange(int first_row,
                                       int row_count) const override;
  bool HasAlpha() const override { return CarriesAlpha(format_); }

  DecodedTGA(const TTGAHeader& header, const TGAPixelFormat& format,
             const CelFile& file, SheetPixels pixels);

 private:
  std::size_t ReadPixelBytes() const override { return 4; }
  void ReadRows(CelSources& sources, int first_row, int row_count,
                std::uint8_t* to, std::size_t stride) const override;

  // Of a run-length encoded cel, the marks at or before and at or after
  // the start of `stored_row` (the end: `Height()`), and about where the
  // stream stands there.
  const RunLengthPosition& MarkBefore(int stored_row) const;
  const RunLengthPosition& MarkAfter(int stored_row) const;
  std::uint64_t ExpectedOffset(int stored_row) const;

  TTGAHeader header_;
  TGAPixelFormat format_;
  // A run-length encoded cel: where its stream stood after the last rows
  // read and, every `mark_rows_` stored rows from the first and at the end,
  // where it stood when it was loaded.
  mutable RunLengthPosition cursor_;
  std::vector<RunLengthPosition> marks_;
  int mark_rows_ = 0;
};

#endif  // PLENKART_IMAGE_TGA_TGA_DECODED_CEL_H_
