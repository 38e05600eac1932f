#ifndef PLENKART_MERGE_PASCAL_ARRAYS_H_
#define PLENKART_MERGE_PASCAL_ARRAYS_H_

#include <string>
#include <string_view>

#include "merge/layout.h"
#include "merge/text_sink.h"

/// What follows the include file's constants with --pascal-arrays, so that
/// a game loops over a strip's cels without naming each: the sheet's size as
/// `<BASE>_SHEET_SIZE_X` and `_Y` (the base name upper-cased, every byte but
/// letters, digits and "_" made "_", and "_" before a digit first), each
/// strip's number of cels as
/// `<STRIP>_COUNT`, and each strip with cels its rectangles as
/// `<STRIP>_CELS`, a typed constant array indexed from 0 of `TSheetRect`
/// records (Left, Top, Width, Height), the type declared once whatever
/// number of such files a program includes. None of these names ends as a
/// rectangle's constants do, so none takes another's. CR LF line ends.
void WritePascalArrays(const Layout& layout, std::string_view base_name,
                       TextSink& out);

/// The identifier stem `WritePascalArrays` gives the sheet's size.
std::string SheetSizeStem(std::string_view base_name);

#endif  // PLENKART_MERGE_PASCAL_ARRAYS_H_
