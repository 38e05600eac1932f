#ifndef PLENKART_MERGE_INCLUDE_FILE_H_
#define PLENKART_MERGE_INCLUDE_FILE_H_

#include <string>
#include <string_view>

#include "merge/rectangle.h"
#include "platform/output_file.h"

/// The four CR LF-ended Pascal constant lines that name `rectangle`, e.g.
/// "     WALK_CEL_1_LEFT   = 32;". Identifier and suffixes are upper-cased.
std::string RectangleConstants(std::string_view identifier,
                               const Rectangle& rectangle);

/// The include file: "Const" and then the constants of every rectangle
/// added, in order. The text is collected in memory and written in one go by
/// `Write`; an earlier file of that name stays as it was until `File()` is
/// committed.
class IncludeFile {
 public:
  explicit IncludeFile(const std::string& path);

  void Add(std::string_view identifier, const Rectangle& rectangle);
  /// Declarations after the constants, as they are.
  void AddText(std::string_view text) { text_ += text; }
  void Write();
  OutputFile& File() { return file_; }

 private:
  OutputFile file_;
  std::string text_;
};

#endif  // PLENKART_MERGE_INCLUDE_FILE_H_
