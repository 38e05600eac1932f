#ifndef PLENKART_IMAGE_CEL_LOADER_H_
#define PLENKART_IMAGE_CEL_LOADER_H_

#include <memory>
#include <string>

#include "image/cel.h"
#include "image/cel_sources.h"

/// Loads the cel `file_name` names, of a kind `kinds` takes, through
/// `sources`: its file is opened, its first bytes tell its format, and it is
/// checked against its size (and, where its pixels are compressed or mapped,
/// decoded whole once) before anything is written. A kind it does not take
/// fails with the file's name and its own message.
std::unique_ptr<Cel> LoadCel(const std::string& file_name,
                             const CelKinds& kinds, CelSources& sources);

#endif  // PLENKART_IMAGE_CEL_LOADER_H_
