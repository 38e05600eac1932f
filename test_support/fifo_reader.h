#ifndef PLENKART_TEST_SUPPORT_FIFO_READER_H_
#define PLENKART_TEST_SUPPORT_FIFO_READER_H_

#include <atomic>
#include <string>
#include <thread>

/// Reads a FIFO on a thread of its own, as a program downstream of the tool
/// would, and never hangs the test: `Finish`, called once the writer has
/// ended, lets a read still waiting for a writer go, even where the FIFO's
/// name has since come to name another file.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path);
  ~FifoReader();
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  /// What the FIFO gave.
  std::string Finish();

 private:
  int fifo_ = -1;  // a path descriptor of the FIFO itself
  std::string read_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

#endif  // PLENKART_TEST_SUPPORT_FIFO_READER_H_
