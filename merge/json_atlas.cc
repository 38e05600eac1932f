/*
 * Writes a sheet's layout as JSON in two forms that share their frame keys, frame fields and
 * metadata. Both writers first ask StripKeys for one unique key per strip, then walk strips and
 * cels in layout order and build a frame's key from the strip's key and the cel's index. Text goes
 * through JsonString before it reaches the sink, and Meta names the image relative to the atlas
 * through ImageNameFrom. Commas are written before an item, never after, so the lists end cleanly
 * whichever strips are empty.
 */
#include "merge/json_atlas.h"

#include <algorithm>
#include <set>
#include <vector>

#include "platform/path.h"

namespace {

// Where TextInUtf8 gives no value the name's own bytes are used, so a name is still written.
std::string Text(const std::string& name) {
  return TextInUtf8(name).value_or(name);
}

// With `position` false only the size is written: {0, 0, 16, 40} becomes {"w": 16, "h": 40}.
std::string Rect(const Rectangle& r, bool position = true) {
  std::string text = "{";
  if (position) {
    text += "\"x\": " + std::to_string(r.left) +
            ", \"y\": " + std::to_string(r.top) + ", ";
  }
  return text + "\"w\": " + std::to_string(r.width) +
         ", \"h\": " + std::to_string(r.height) + "}";
}

// The folders of an absolute name written with "/", ".." and "." read as
// text.
std::vector<std::string> Folders(const std::string& name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Runs one step past the end so that the last part is closed without a trailing "/". For
  // "/a/b/../c" the parts are a and c.
  for (std::size_t at = 0; at <= name.size(); ++at) {
    if (at < name.size() && name[at] != '/') continue;
    const std::string part = name.substr(start, at - start);
    start = at + 1;
    if (part.empty() || part == ".") continue;
    // A ".." with no folder left to drop is kept as a part of its own.
    if (part == ".." && !parts.empty()) {
      parts.pop_back();
    } else {
      parts.push_back(part);
    }
  }
  return parts;
}

}  // namespace

std::string JsonString(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    // Plain char may be signed; without the cast the bytes of a UTF-8 sequence, 0x80 and up, could
    // compare as below 0x20 and be escaped one by one.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out.append("\\u00")
              .append(1, kHex[byte >> 4])
              .append(1, kHex[byte & 15]);
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string ImageNameFrom(const std::string& atlas, const std::string& image) {
  const std::string from_folder = DirectoryPrefix(atlas);
  // Equal prefixes are compared as text, and no link needs resolving: the bare file name is
  // enough.
  if (from_folder == DirectoryPrefix(image)) {
    return NameForBuildTools(image.substr(FileNameStart(image)));
  }
  // From the folder the atlas really stands in, through whatever links,
  // as a reader opening the name beside it finds the image.
  const std::vector<std::string> from =
      Folders(NameForBuildTools(ResolvedName(from_folder)));
  const std::vector<std::string> to =
      Folders(NameForBuildTools(ResolvedName(image)));
  // The last part of `to` is the file name and never counts as common. From /p/out to
  // /p/img/hero.tga one part is common, so one "../" climbs out of "out" and the name is
  // "../img/hero.tga".
  std::size_t common = 0;
  while (common < from.size() && common + 1 < to.size() &&
         from[common] == to[common]) {
    ++common;
  }
  // Another drive: only the whole name reaches it.
  if (common == 0 && !from.empty() && !to.empty() && from[0] != to[0] &&
      DriveLength(to[0] + "/") > 0) {
    return NameForBuildTools(AbsoluteName(image));
  }
  std::string name;
  for (std::size_t i = common; i < from.size(); ++i) name += "../";
  for (std::size_t i = common; i < to.size(); ++i) {
    name += to[i] + (i + 1 < to.size() ? "/" : "");
  }
  return name;
}

namespace {

constexpr char kVersion[] = PLENKART_VERSION;

// Each strip's key: its name as written, made unique.
std::vector<std::string> StripKeys(const Layout& layout) {
  std::vector<std::string> keys;
  std::set<std::string> taken;
  for (const PlacedStrip& strip : layout.strips) {
    const std::string name = Text(strip.strip->Name());
    std::string key = name;
    // Keys already given count as taken too, including those made here: strips named a, a and a#2
    // get the keys a, a#2 and a#2#2.
    for (int n = 2; !taken.insert(key).second; ++n) {
      key = name + "#" + std::to_string(n);
    }
    keys.push_back(key);
  }
  return keys;
}

// A frame's fields beside its name, as both forms give them.
std::string FrameFields(const PlacedCel& placed) {
  // Cels are placed whole, so the source rectangle starts at 0,0 and has the frame's own size.
  // Extrusion is left out: `area` covers the cel's own pixels.
  const Rectangle area = placed.area;
  const Rectangle own{0, 0, area.width, area.height};
  return "\"frame\": " + Rect(area) +
         ", \"rotated\": false, \"trimmed\": false, "
         "\"spriteSourceSize\": " +
         Rect(own) + ", \"sourceSize\": " + Rect(own, false);
}

// The size is that of the finished layout, padding and rounding to powers of two included. `file`
// is needed for its folder, from which the image is named.
std::string Meta(const SheetRecord& sheet, const std::string& file) {
  return "\"meta\": {\"app\": \"plenkart\", \"version\": \"" +
         std::string(kVersion) +
         "\", \"image\": " + JsonString(ImageNameFrom(file, sheet.image)) +
         ", \"format\": \"" + (sheet.alpha ? "RGBA8888" : "RGB888") +
         "\", \"size\": " +
         Rect({0, 0, sheet.layout.width, sheet.layout.height}, false) +
         ", \"scale\": \"1\"}";
}

}  // namespace

void WriteJsonAtlas(const SheetRecord& sheet, const std::string& file,
                    TextSink& out) {
  const Layout& layout = sheet.layout;
  const std::vector<std::string> keys = StripKeys(layout);
  // Strip key, "_" and number are joined before escaping, so the result is one JSON string. The
  // frames' keys and the lists of frames_of both come from here and therefore agree.
  const auto frame_key = [&](std::size_t s, std::size_t c) {
    return JsonString(keys[s] + "_" + std::to_string(c));
  };
  const auto frames_of = [&](std::size_t s) {
    std::string list;
    for (std::size_t c = 0; c < layout.strips[s].cels.size(); ++c) {
      if (c > 0) list += ", ";
      list += frame_key(s, c);
    }
    return list;
  };
  // Each part a pass over the layout: an empty part is "{}" or "[]".
  const auto part = [&](bool empty, const auto& write_items) {
    if (empty) return;
    out << "\n";
    write_items();
    out << "\n  ";
  };
  // True for a sheet without strips as well, as all_of is for an empty range, so `frames` is then
  // "{}".
  const bool no_cels =
      std::all_of(layout.strips.begin(), layout.strips.end(),
                  [](const PlacedStrip& strip) { return strip.cels.empty(); });
  out << "{\n  \"frames\": {";
  part(no_cels, [&] {
    // One flag for all strips: testing s or c instead would put a comma before the first frame
    // when the first strip has no cels.
    bool first = true;
    for (std::size_t s = 0; s < layout.strips.size(); ++s) {
      const PlacedStrip& strip = layout.strips[s];
      for (std::size_t c = 0; c < strip.cels.size(); ++c) {
        // The cel itself is read here for its file name, so its pointer must be valid, unlike in
        // the array form, which needs the area alone.
        const PlacedCel& placed = strip.cels[c];
        out << (first ? "" : ",\n")
            << "    " + frame_key(s, c) + ": {" + FrameFields(placed) +
                   ", \"strip\": " + JsonString(keys[s]) +
                   ", \"cel\": " + std::to_string(c) +
                   ", \"file\": " + JsonString(Text(placed.cel->FileName())) +
                   "}";
        first = false;
      }
    }
  });
  out << "},\n  \"animations\": {";
  part(layout.strips.empty(), [&] {
    for (std::size_t s = 0; s < layout.strips.size(); ++s) {
      out << (s > 0 ? ",\n" : "")
          << "    " + JsonString(keys[s]) + ": [" + frames_of(s) + "]";
    }
  });
  out << "},\n  \"strips\": [";
  part(layout.strips.empty(), [&] {
    // Strips without cels are listed too, with "frames": []. `name` may repeat, whereas `key` is
    // unique and matches the one in `animations`.
    for (std::size_t s = 0; s < layout.strips.size(); ++s) {
      const PlacedStrip& strip = layout.strips[s];
      out << (s > 0 ? ",\n" : "")
          << "    {\"name\": " + JsonString(Text(strip.strip->Name())) +
                 ", \"key\": " + JsonString(keys[s]) +
                 ", \"frame\": " + Rect(strip.area) + ", \"frames\": [" +
                 frames_of(s) + "]}";
    }
  });
  out << "],\n  " + Meta(sheet, file) + "\n}\n";
}

void WriteJsonArrayAtlas(const SheetRecord& sheet, const std::string& file,
                         TextSink& out) {
  const Layout& layout = sheet.layout;
  // The same keys as in the hash form, since StripKeys depends on the layout alone.
  const std::vector<std::string> keys = StripKeys(layout);
  out << "{\n  \"frames\": [";
  bool first = true;
  for (std::size_t s = 0; s < layout.strips.size(); ++s) {
    const PlacedStrip& strip = layout.strips[s];
    for (std::size_t c = 0; c < strip.cels.size(); ++c) {
      out << (first ? "\n" : ",\n")
          << "    {\"filename\": " +
                 JsonString(keys[s] + "_" + std::to_string(c)) + ", " +
                 FrameFields(strip.cels[c]) + "}";
      first = false;
    }
  }
  // `first` still being true means no frame was written, and the list closes directly as "[]".
  out << (first ? "" : "\n  ") << "],\n  " + Meta(sheet, file) + "\n}\n";
}
