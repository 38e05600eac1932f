#ifndef PLENKART_MERGE_SHEET_RECORD_H_
#define PLENKART_MERGE_SHEET_RECORD_H_

#include <string>

#include "merge/layout.h"

/// What the writers of a run's data read: the one layout, and what the run
/// knows of its sheet.
struct SheetRecord {
  const Layout& layout;
  std::string base_name;  // the merge file's, which names the outputs
  std::string image;      // the sheet's name, as the tool writes it
  bool alpha = false;
  bool pascal_arrays = false;  // the include file gives its arrays too
};

#endif  // PLENKART_MERGE_SHEET_RECORD_H_
