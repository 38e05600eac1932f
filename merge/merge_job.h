#ifndef PLENKART_MERGE_MERGE_JOB_H_
#define PLENKART_MERGE_MERGE_JOB_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/tga_image.h"
#include "merge/strip.h"

/// The largest side a TGA header can store.
inline constexpr std::int64_t kMaxMergedSide = 65535;

/// One run of the tool: the strips read from a merge file, their layout, and
/// the two outputs, the merged image and the include file.
class TMerge {
 public:
  /// The output directory starts as the current directory.
  TMerge();

  /// Reads the merge file and loads every cel it names, in order.
  void LoadMergeFile(const std::string& file_name);

  /// Lays the strips out, composes the merged image and writes the include
  /// file.
  void DoMerge();

  /// Writes the merged image composed by `DoMerge`.
  void SaveMerge() const;

  /// Copies all of `source` into `target` with its top-left pixel at column
  /// `x`, row `y`. The caller guarantees that it fits.
  static void MergeImage(std::int64_t x, std::int64_t y, TTGALoader& target,
                         const TTGALoader& source);

  const std::string& OutputDir() const { return output_dir_; }
  const std::string& BaseName() const { return base_name_; }
  const std::vector<std::unique_ptr<TStrip>>& Strips() const { return strips_; }
  const TTGALoader* MergedImage() const { return merged_image_.get(); }

 private:
  void ProcessLine(std::string_view line, int line_number);

  std::string output_dir_;
  std::string base_name_;
  std::vector<std::unique_ptr<TStrip>> strips_;
  std::unique_ptr<TTGALoader> merged_image_;
};

#endif  // PLENKART_MERGE_MERGE_JOB_H_
