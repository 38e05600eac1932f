#ifndef PLENKART_MERGE_INCLUDE_FILE_H_
#define PLENKART_MERGE_INCLUDE_FILE_H_

#include <string>
#include <string_view>

#include "merge/rectangle.h"
#include "merge/sheet_record.h"
#include "merge/text_sink.h"

/// The four CR LF-ended Pascal constant lines that name `rectangle`, e.g.
/// "     WALK_CEL_1_LEFT   = 32;". Identifier and suffixes are upper-cased.
std::string RectangleConstants(std::string_view identifier,
                               const Rectangle& rectangle);

/// The include file: "Const" and then the constants of every strip's and
/// every cel's rectangle, in merge-file order; with the arrays, those
/// after them (`WritePascalArrays`).
void WriteIncludeFile(const SheetRecord& sheet, const std::string& file,
                      TextSink& out);

#endif  // PLENKART_MERGE_INCLUDE_FILE_H_
