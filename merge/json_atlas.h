#ifndef PLENKART_MERGE_JSON_ATLAS_H_
#define PLENKART_MERGE_JSON_ATLAS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "merge/layout.h"
#include "merge/sheet_record.h"
#include "merge/text_sink.h"

/// The JSON atlas of the sheet, in the "JSON hash" form sprite packers
/// write and Phaser and PixiJS load: `frames`, one per cel, keyed by the
/// strip's name as written, "_" and the cel's number from 0 ("Walk_1", so
/// that an engine's helpers find a strip's frames by prefix and number),
/// each with its `frame`, `rotated` and `trimmed` (false),
/// `spriteSourceSize` and `sourceSize`, and beside them its strip, number
/// and file; `animations`, each strip's frames in order; `strips`, each
/// strip's name, rectangle and frames; `meta` with the image as named from
/// the atlas's folder (`file`'s), its format and size, the scale, the tool
/// and its version. A strip named like an earlier one is keyed with "#2",
/// "#3" and so on after its name, so that every key stands once. Names are
/// text in UTF-8 (as `TextInUtf8` gives it), escaped as JSON wants; numbers
/// are integers.
void WriteJsonAtlas(const SheetRecord& sheet, const std::string& file,
                    TextSink& out);

/// The same frames in the "JSON array" form that melonJS, kaplay and
/// Phaser load: `frames` a list in merge-file order, each with its
/// `filename` (the hash form's key), `frame`, `rotated`, `trimmed`,
/// `spriteSourceSize` and `sourceSize`; the same `meta`.
void WriteJsonArrayAtlas(const SheetRecord& sheet, const std::string& file,
                         TextSink& out);

/// `text`, UTF-8, as a JSON string: quoted, with the quote, the backslash
/// and every control character escaped.
std::string JsonString(std::string_view text);

/// The name `image` is found by from the folder of `atlas`: its file name
/// where both stand in one folder, the way there otherwise (from the folder
/// each really stands in, links and ".." resolved as the system resolves
/// them, ".." where the folders part), written with "/".
std::string ImageNameFrom(const std::string& atlas, const std::string& image);

#endif  // PLENKART_MERGE_JSON_ATLAS_H_
