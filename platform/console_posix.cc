#include <iostream>

#include "platform/console.h"

// Bytes as they are, to a terminal as to a pipe: the terminal shows them in
// the locale's encoding, which names are written in.
std::ostream& ConsoleOutput() { return std::cout; }

std::ostream& ConsoleErrors() { return std::cerr; }
