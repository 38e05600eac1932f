#ifndef PLENKART_MERGE_C_HEADER_H_
#define PLENKART_MERGE_C_HEADER_H_

#include <optional>
#include <string>
#include <string_view>

#include "merge/sheet_record.h"
#include "merge/text_sink.h"

/// A header for C and C++ of the sheet's rectangles: guarded by a macro
/// made of `file`'s name; every constant of the include file as a macro of
/// the same name and value (each rectangle's four, the sheet's size and
/// each strip's count as the include file's arrays give them); and each
/// strip with cels as `<STRIP>_CELS`, a static const array of
/// `PlenkartSheetRect` (left, top, width, height, the cel's file), the type
/// declared once however many such headers a unit includes. It compiles
/// clean as C99 and C++ under -Wall -Wextra, unused parts and all (as a
/// header's, unused statics are no warning).
void WriteCHeader(const SheetRecord& sheet, const std::string& file,
                  TextSink& out);

/// Why a strip named `name` cannot be written in the C header: its macros
/// would be no identifiers. None where it can.
std::optional<std::string> WhyNoCMacro(std::string_view name);

#endif  // PLENKART_MERGE_C_HEADER_H_
