#ifndef PLENKART_MERGE_STRIP_H_
#define PLENKART_MERGE_STRIP_H_

#include <memory>
#include <string>
#include <vector>

#include "image/cel.h"

/// One named row of cels in the merged image, cels in merge-file order.
/// Where it and its cels stand is the layout's (merge/layout.h).
class TStrip {
 public:
  explicit TStrip(std::string name) : name_(std::move(name)) {}

  /// Appends a cel; the strip owns it from now on.
  void AddTGA(std::unique_ptr<Cel> cel);

  const std::string& Name() const { return name_; }
  const std::vector<std::unique_ptr<Cel>>& StripImages() const {
    return strip_images_;
  }

 private:
  std::string name_;
  std::vector<std::unique_ptr<Cel>> strip_images_;
};

#endif  // PLENKART_MERGE_STRIP_H_
