#include "image/cel_loader.h"

#include "image/cel_file.h"
#include "image/cel_formats.h"

std::unique_ptr<Cel> LoadCel(const std::string& file_name,
                             const CelKinds& kinds, CelSources& sources) {
  CelFile cel = OpenCelFile(file_name, sources.files);
  // A cel's format is in its first bytes, whatever its name. One the sheet
  // does not take is refused as the TGA it is not, by the messages a TGA
  // the sheet refuses gets, which tell what it is.
  const CelFormat& format = CelFormatOf(cel.First());
  return (format.TakenBy(kinds) ? format : TgaFormat())
      .load(cel, kinds, sources);
}
