#ifndef PLENKART_MERGE_STRICT_CHECKS_H_
#define PLENKART_MERGE_STRICT_CHECKS_H_

#include <string_view>

#include "merge/merge_description.h"

/// What --strict asks of a merge file beyond its rules, checked over its
/// description line by line before anything it names is opened: each strip
/// name a Pascal identifier, no constants declared twice, none longer than
/// Free Pascal keeps (nor, with the arrays, the sheet's size), a strip at
/// least and a cel in each, no token written without its "$", no "$" line
/// indented by blanks or behind a character that shows as a blank or as
/// nothing. Fails at the first line that breaks one, `line` set to it for
/// the diagnostic.
void CheckStrictly(const MergeDescription& description,
                   std::string_view base_name, bool pascal_arrays, int& line);

#endif  // PLENKART_MERGE_STRICT_CHECKS_H_
