#ifndef PLENKART_MERGE_MERGE_JOB_H_
#define PLENKART_MERGE_MERGE_JOB_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/kept_pixels.h"
#include "image/tga_image.h"
#include "merge/include_file.h"
#include "merge/layout.h"
#include "merge/strip.h"
#include "platform/input_file_cache.h"

/// The largest side a TGA header can store.
inline constexpr std::int64_t kMaxMergedSide = 65535;
/// Bytes of small cels' pixels kept in memory between loading and saving.
inline constexpr std::size_t kKeptPixelBytes = std::size_t{4} << 20;
/// Cel files kept open from one band to the next, at the least.
inline constexpr std::size_t kOpenCelFiles = 64;

/// One run of the tool: the strips read from a merge file, their layout, and
/// the two outputs, the merged image and the include file. The two are one
/// result: both are put in place together at the end of `SaveMerge`, and
/// until then both stay as they were.
class TMerge {
 public:
  /// The output directory starts as the current directory.
  TMerge();

  /// Reads the merge file and loads every cel it names, in order.
  void LoadMergeFile(const std::string& file_name);

  /// Lays the strips out, writes the include file (not yet in its place) and
  /// makes the merged image's header.
  void DoMerge();

  /// Composes the merged image laid out by `DoMerge` and writes it, reading
  /// the cels' pixels as it goes, then puts both outputs in place.
  void SaveMerge();

  const std::string& OutputDir() const { return output_dir_; }
  const std::string& BaseName() const { return base_name_; }
  const std::vector<std::unique_ptr<TStrip>>& Strips() const { return strips_; }

 private:
  void ProcessLine(std::string_view line, int line_number);

  std::string output_dir_;
  std::string base_name_;
  std::vector<std::unique_ptr<TStrip>> strips_;
  KeptPixelBudget kept_pixels_{kKeptPixelBytes};
  std::unique_ptr<InputFileCache> cel_files_;  // from the load to the save
  Layout layout_;
  std::optional<TTGAHeader> merged_header_;  // once DoMerge has laid out
  std::unique_ptr<IncludeFile> include_file_;
};

#endif  // PLENKART_MERGE_MERGE_JOB_H_
