// The composite floor of a merge: read every cel file into memory of its own
// (first touch included), reserve and touch a zero-filled buffer of the
// merged size, and write it out. Usage: floor OUTPUT MERGED_BYTES CEL...

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::size_t merged = std::strtoull(argv[2], nullptr, 10);
  std::vector<std::unique_ptr<char[]>> cels;
  for (int i = 3; i < argc; ++i) {
    const int fd = open(argv[i], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return 1;
    auto buffer = std::make_unique_for_overwrite<char[]>(st.st_size);
    if (read(fd, buffer.get(), st.st_size) != st.st_size) return 1;
    close(fd);
    cels.push_back(std::move(buffer));
  }
  auto* image = static_cast<char*>(std::calloc(merged, 1));
  for (std::size_t i = 0; i < merged; i += 4096) image[i] = 0;
  const int out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (std::size_t done = 0; done < merged;) {
    const ssize_t n = write(out, image + done, merged - done);
    if (n <= 0) return 1;
    done += static_cast<std::size_t>(n);
  }
  close(out);
  std::free(image);
  return 0;
}
