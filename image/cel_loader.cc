#include "image/cel_loader.h"

#include <algorithm>

#include "image/cel_file.h"
#include "image/png_cel.h"
#include "image/png_format.h"
#include "image/tga_decoded_cel.h"
#include "image/tga_image.h"
#include "platform/failure.h"
#include "platform/file_error.h"

namespace {

TTGAHeader TGAHeaderOf(const CelFile& cel) {
  if (cel.first_size < kTGAHeaderSize) {
    throw Failure(kReadBeyondEndOfFile, cel.name,
                  "the file holds " + std::to_string(cel.first_size) +
                      " bytes, fewer than a TGA header's 18");
  }
  TGAHeaderBytes bytes;
  std::copy_n(cel.first.begin(), kTGAHeaderSize, bytes.begin());
  return DecodeTGAHeader(bytes);
}

// Whether the sheet takes the file's pixels as they are stored: uncompressed
// 24-bit true colour into a sheet of 3-byte pixels.
bool StoredAsTheSheetIs(const TTGAHeader& header, const CelKinds& kinds) {
  return kinds.pixels == SheetPixels::kBgr &&
         (!kinds.every_kind ||
          (header.ImageType == 2 && header.PixelDepth == 24 &&
           header.ColorMapType <= 1));
}

}  // namespace

std::unique_ptr<Cel> LoadCel(const std::string& file_name,
                             const CelKinds& kinds, CelSources& sources) {
  CelFile cel = OpenCelFile(file_name, sources.files);
  // A cel is a PNG by its first bytes, whatever its name.
  if (kinds.every_kind && LooksLikePng(cel.First())) {
    return PngCel::Load(cel, kinds.pixels, sources);
  }
  const TTGAHeader header = TGAHeaderOf(cel);
  if (StoredAsTheSheetIs(header, kinds)) {
    return TTGALoader::Load(cel, header, sources);
  }
  return DecodedTGA::Load(cel, header, kinds.pixels, sources);
}
