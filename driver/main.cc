#include "driver/entry.h"

// The module description: kept in the binary, never printed.
[[gnu::used]] static const char kModuleDescription[] =
    "Plenkart - Merges TGA file together";

int main(int argc, char** argv) { return ProgramMain(argc, argv); }
