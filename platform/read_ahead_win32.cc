#include "platform/read_ahead.h"

// No helpers on Windows. Nothing there tells a cached read from a cold one
// cheaply, and helpers started regardless (reading ahead into a scratch
// buffer) made both cold and warm runs slower under the file system's cost
// per open: the main line reads as fast alone.
struct ReadAhead::Helpers {};

ReadAhead::ReadAhead() = default;
ReadAhead::~ReadAhead() = default;
void ReadAhead::Start() { start_tried_ = true; }
bool ReadAhead::Started() const { return false; }
void ReadAhead::Ask(std::vector<FileRange>) {}
void ReadAhead::Passed(std::uint64_t) {}

std::uint64_t HelpersEverStarted() { return 0; }

// Handles have no table to grow ahead.
void MakeRoomForFiles(std::size_t) {}
