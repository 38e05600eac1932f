#include "platform/interrupt.h"

#include <array>

#include "platform/temporaries.h"

namespace {

// Plain pointers in a fixed table: nothing to construct when an interrupt
// comes first, and nothing destroyed at exit while one may still come.
// A run has at most two temporaries at once, the include file's and the
// image's; more than the table holds would only go unremoved.
std::array<const char*, 8> table = {};

}  // namespace

void RegisterTemporary(const std::string& path) {
  for (const char*& slot : table) {
    if (slot == nullptr) {
      slot = path.c_str();
      return;
    }
  }
}

void ForgetTemporary(const std::string& path) {
  for (const char*& slot : table) {
    if (slot == path.c_str()) slot = nullptr;
  }
}

void ForEachTemporary(void (*remove)(const char* path)) {
  for (const char* slot : table) {
    if (slot != nullptr) remove(slot);
  }
}
