#ifndef PLENKART_MERGE_MERGE_DESCRIPTION_H_
#define PLENKART_MERGE_MERGE_DESCRIPTION_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"

/// A merge file as its lines give it, before anything it names is opened:
/// what a run loads, lays out and writes, and what --strict looks over.
struct MergeDescription {
  struct Cel {
    std::string name;  // as the file's names read it
    int line;
  };
  struct Strip {
    std::string name;
    int line;
    std::vector<Cel> cels;
  };
  /// A line the rules pass over: neither a token nor a failure.
  struct Comment {
    std::string_view text;  // into the text the description was read from
    int line;
  };
  std::vector<Strip> strips;
  /// The last $OUTPUTDIR's directory as the file's names read it and as the
  /// merge file writes it, and its line; 0 for none.
  std::string output_dir;
  std::string output_dir_written;
  int output_dir_line = 0;
  /// Whether the text as a whole is UTF-8, which decides how its names read.
  bool text_is_utf8 = true;
  /// The first line the rules refuse, where the reading stopped: raised once
  /// a run has loaded every cel of the lines before it.
  std::optional<Failure> failure;
  int failure_line = 0;
  std::vector<Comment> comments;

  /// The cels in merge-file order, each $CEL line once.
  std::vector<const Cel*> Cels() const;
};

/// Reads the lines of `text`, a merge file's text (`MergeFileText`), which
/// must outlive the description: each "$" line taken as the rules say, to
/// the end or the first line they refuse.
MergeDescription DescribeMergeFile(std::string_view text);

#endif  // PLENKART_MERGE_MERGE_DESCRIPTION_H_
