/*
 * Serves a decoder's reads from the bytes already in memory, then from the file going forward;
 * `FillExact` repeats `Fill` until it has the whole size.
 */
#include "image/cel_bytes.h"

#include <algorithm>
#include <cstring>

#include "platform/failure.h"
#include "platform/file_error.h"

std::size_t SequentialBytes::Fill(std::uint64_t offset, std::uint8_t* out,
                                  std::size_t size) {
  std::size_t done = 0;
  if (offset < first_.size()) {
    done = std::min<std::size_t>(size, first_.size() - offset);
    std::memcpy(out, first_.data() + offset, done);
    offset += done;
  }
  // With 4096 bytes read so far and offset 10000 asked for, this drops 4096 bytes and then 1808.
  for (std::uint8_t skip[4096]; read_ < offset && done < size;) {
    const std::size_t n = file_.ReadUpTo(
        skip, std::min<std::uint64_t>(sizeof skip, offset - read_));
    if (n == 0) return done;
    read_ += n;
  }
  // An offset behind `read_` gets nothing from the file, so `FillExact` reports it as the file's
  // end.
  if (done < size && read_ == offset) {
    const std::size_t n = file_.ReadUpTo(out + done, size - done);
    read_ += n;
    done += n;
  }
  return done;
}

void FillExact(EncodedBytes& bytes, std::uint64_t offset, std::uint8_t* out,
               std::size_t size, const std::string& file_name,
               const char* what) {
  for (std::size_t done = 0; done < size;) {
    const std::size_t n = bytes.Fill(offset + done, out + done, size - done);
    if (n == 0) {
      throw Failure(kReadBeyondEndOfFile, file_name,
                    std::string("the file ends within its ") + what);
    }
    done += n;
  }
}
