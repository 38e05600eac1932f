#include "image/tga/tga_extension.h"

#include <cstring>

namespace {

// The footer: the extension area's offset, the developer directory's, and
// the signature.
constexpr std::size_t kFooterSize = 26;
constexpr char kSignature[] = "TRUEVISION-XFILE.";  // and its NUL
// The extension area's size field and its attributes type, from its start.
constexpr std::uint64_t kAttributesType = 494;

std::uint32_t Get32(const std::uint8_t* b) {
  return b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t{b[3]} << 24);
}

}  // namespace

bool TGAAlphaIgnored(InputFile& file, std::uint64_t size) {
  if (size < kFooterSize) return false;
  std::uint8_t footer[kFooterSize];
  if (file.ReadUpToAt(size - kFooterSize, footer, kFooterSize) != kFooterSize ||
      std::memcmp(footer + 8, kSignature, sizeof kSignature) != 0) {
    return false;
  }
  const std::uint64_t area = Get32(footer);
  std::uint8_t head[2];
  std::uint8_t type = 0;
  if (area == 0 || area + kAttributesType >= size - kFooterSize ||
      file.ReadUpToAt(area, head, 2) != 2 ||
      std::uint64_t(head[0] | (head[1] << 8)) <= kAttributesType ||
      file.ReadUpToAt(area + kAttributesType, &type, 1) != 1) {
    return false;
  }
  return type <= 2;
}
