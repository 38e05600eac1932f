#ifndef PLENKART_MERGE_DEPENDENCY_FILE_H_
#define PLENKART_MERGE_DEPENDENCY_FILE_H_

#include <string>
#include <string_view>
#include <vector>

/// `name` escaped as Make reads a file name: a blank or a tab after a
/// backslash, "#" and "$" as a compiler's -MD writes them.
std::string MakeEscaped(std::string_view name);

/// The text of a dependency file as a compiler's -MD -MP writes one: a rule
/// with `targets` and `prerequisites`, then every prerequisite once more as
/// a target without a recipe, so that a build does not stop when one of
/// them is gone.
std::string DependencyRules(const std::vector<std::string>& targets,
                            const std::vector<std::string>& prerequisites);

/// How the names in a dependency file are written: as the tool named them
/// (relative ones taken from the current directory, as make and ninja take
/// them), or absolute where the dependency file itself is named by an
/// absolute path (for a build tool that takes relative names from another
/// directory, as CMake does).
class DependencyNames {
 public:
  explicit DependencyNames(const std::string& dependency_file);
  std::string operator()(const std::string& name) const;

 private:
  bool absolute_;
  std::string current_;  // the current directory, with its separator
};

#endif  // PLENKART_MERGE_DEPENDENCY_FILE_H_
