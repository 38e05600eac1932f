#ifndef PLENKART_MERGE_DEPENDENCY_FILE_H_
#define PLENKART_MERGE_DEPENDENCY_FILE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Where a name stands in a dependency file: a target of its one rule (an
/// output), or a prerequisite, which also stands alone as a target.
enum class NameRole { kOutput, kPrerequisite };

/// Why `name` cannot be written so that GNU make (4.3 and later) and ninja
/// (1.11 and later) both read it back as that name, in words for the
/// diagnostic line; none when it can.
std::optional<std::string> UnwritableName(std::string_view name, NameRole role);

/// Why CMake, given `name` (a writable one) as a custom command's
/// dependency, would not watch that file with every generator; none when it
/// would.
std::optional<std::string> WhyCMakeMisreads(std::string_view name);

/// `name`, which must be writable, escaped as make and ninja read it: in a
/// list of prerequisites when `as_target` is false, as a target otherwise.
std::string MakeEscaped(std::string_view name, bool as_target);

/// The text of a dependency file as a compiler's -MD -MP writes one: a rule
/// with `targets` and `prerequisites`, then every prerequisite once more as
/// a target without a recipe, so that a build does not stop when one of
/// them is gone. Every name must be writable.
std::string DependencyRules(const std::vector<std::string>& targets,
                            const std::vector<std::string>& prerequisites);

/// How the names in a dependency file are written. The targets as the
/// outputs were named, absolute ones absolute (as GCC writes them), so that
/// they meet the build's rule. What they are made from as the tool read it,
/// or absolute where the dependency file itself is named by an absolute
/// path (for a build tool that takes relative names from another directory,
/// as CMake does); a ".." after a link resolved, so that every build tool
/// watches the file the tool read. Separators are "/" on every host.
class DependencyNames {
 public:
  explicit DependencyNames(const std::string& dependency_file);
  /// A file the outputs are made from.
  std::string operator()(const std::string& name) const;
  /// An output.
  std::string Target(const std::string& name) const;

 private:
  bool absolute_;
};

#endif  // PLENKART_MERGE_DEPENDENCY_FILE_H_
