#ifndef PLENKART_IMAGE_CEL_H_
#define PLENKART_IMAGE_CEL_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "image/cel_sources.h"
#include "platform/file_identity.h"
#include "platform/file_range.h"

/// The largest side of a sheet, which a TGA header stores in 16 bits, and
/// so of a cel; and the largest power of two among such sides.
inline constexpr std::int64_t kLargestSide = 65535;
inline constexpr std::int64_t kLargestPowerOfTwoSide = 32768;

/// The pixels a sheet is composed of, and so what a cel's rows are given
/// as: 3 bytes (blue, green, red) or 4 (blue, green, red, alpha). Where a
/// cel with alpha goes into a sheet without, it is put on black, as the
/// gaps are.
enum class SheetPixels { kBgr = 3, kBgra = 4 };

inline std::size_t BytesOf(SheetPixels pixels) {
  return static_cast<std::size_t>(pixels);
}

/// Which cels a run takes, and the pixels they are given in.
struct CelKinds {
  /// Cels are decoded (with --alpha or --png): TGA of every common kind and
  /// PNG are taken. Otherwise only uncompressed 24-bit TGA, copied as it is
  /// stored, as the 24-bit sheet always took.
  bool decoded = false;
  SheetPixels pixels = SheetPixels::kBgr;
};

/// The cels of the sheet without options, and of the 32-bit one.
inline constexpr CelKinds kPlainCels{false, SheetPixels::kBgr};
inline constexpr CelKinds kAlphaCels{true, SheetPixels::kBgra};

/// One picture named by a merge file: its size, the file it came from, and
/// its rows, which it gives band by band as the sheet is written, top row
/// first and left to right whatever order its file stores them in.
///
/// A cel keeps its pixels in memory only when they came with the first read
/// of its file and fit the budget, or when the file cannot be read again (a
/// pipe, a device); otherwise they are read from the file, or decoded from
/// it, when the sheet is written.
class Cel {
 public:
  virtual ~Cel() = default;
  Cel(const Cel&) = delete;
  Cel& operator=(const Cel&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  /// The name it was loaded from, as given.
  const std::string& FileName() const { return file_name_; }
  /// The file it was loaded from.
  const FileId& Identity() const { return identity_; }
  /// Bytes of a pixel of the sheet it was loaded for.
  std::size_t PixelBytes() const { return BytesOf(pixels_); }
  /// Whether its file gives pixels transparency (an alpha channel, alpha
  /// bits, a transparent colour), which a sheet without alpha puts on black.
  virtual bool HasAlpha() const { return false; }

  /// Puts rows [first_row, first_row + row_count) at `to`, row i at
  /// `to + i * stride`, `PixelBytes` per pixel, reading them from the file
  /// through `sources` unless they are kept. The file must still hold what it
  /// held at load; otherwise this fails with the message a load would give.
  void CopyRows(CelSources& sources, int first_row, int row_count,
                std::uint8_t* to, std::size_t stride) const;

  /// Where in its file `CopyRows` would read those rows, for reading them
  /// ahead; none where they are kept or found only by decoding.
  virtual std::optional<FileRange> StoredRange(int first_row,
                                               int row_count) const;

 protected:
  Cel(int width, int height, std::string file_name, const FileId& identity,
      SheetPixels pixels);

  /// Keeps the cel's rows in memory, top row first, `PixelBytes` per pixel.
  void Keep(std::unique_ptr<std::uint8_t[]> rows) { kept_ = std::move(rows); }
  bool Kept() const { return kept_ != nullptr; }
  SheetPixels Pixels() const { return pixels_; }

 private:
  /// Bytes of a pixel that `ReadRows` gives: the sheet's, or 4 where rows
  /// with alpha are put on black for a sheet without.
  virtual std::size_t ReadPixelBytes() const { return PixelBytes(); }
  /// `CopyRows` of rows that are not kept, `ReadPixelBytes` per pixel; at
  /// least one row, of at least one pixel.
  virtual void ReadRows(CelSources& sources, int first_row, int row_count,
                        std::uint8_t* to, std::size_t stride) const = 0;

  int width_;
  int height_;
  std::string file_name_;
  FileId identity_;
  SheetPixels pixels_;
  std::unique_ptr<std::uint8_t[]> kept_;  // top first, left to right
};

/// Puts `count` pixels of blue, green, red and alpha on black: 3 bytes
/// each, every colour times alpha / 255, rounded to the nearest.
void PutOnBlack(const std::uint8_t* bgra, std::size_t count, std::uint8_t* bgr);

#endif  // PLENKART_IMAGE_CEL_H_
