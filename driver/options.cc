/*
 * Turns the argument list into a CommandLine by way of one table of option rows, each with a name,
 * help text and a function that applies the option. Small factories build the rows, OptionTable
 * keeps them, and ParseCommandLine looks an option up by name and calls its function. That
 * function returns a problem text or nothing; the first problem ends the reading and comes back as
 * action kUsage. Checks that span several options, and the count of merge files, wait until the
 * arguments are read, so they don't depend on the options' order.
 */
#include "driver/options.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

namespace {

// A whole number from 0 to `most`, or none.
std::optional<int> SmallNumber(const std::string& text, int most) {
  // Three digits at most keep `value` at 999 or below, so the sum can't overflow. "064" is read as
  // 64, while "0064" is refused for its length.
  if (text.empty() || text.size() > 3) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // For "64": 0 * 10 + 6 = 6, then 6 * 10 + 4 = 64.
    value = value * 10 + (c - '0');
  }
  if (value > most) return std::nullopt;
  return value;
}

// The empty `value` field is what marks the row as a flag: the parser then takes no argument for
// it and refuses "=". The wrapper drops the value and reports no problem, so a flag's setter can't
// fail.
OptionRow Flag(std::string name, std::string help,
               std::function<void(CommandLine&)> set) {
  return {std::move(name), "", std::move(help),
          [set](CommandLine& line, const std::string&) {
            set(line);
            return std::optional<std::string>();
          },
          ""};
}

// The member pointer lets one function serve both padding and extrude. `name` is copied into the
// row, not moved, because the lambda after it captures the name for its message.
OptionRow Pixels(std::string name, std::string help, int LayoutRule::*field) {
  return {
      name, "N", std::move(help),
      [name, field](CommandLine& line,
                    const std::string& value) -> std::optional<std::string> {
        const std::optional<int> number = SmallNumber(value, kMaxPadding);
        if (!number) {
          return name + " takes a number of pixels from 0 to " +
                 std::to_string(kMaxPadding) + ", not \"" + value + "\"";
        }
        line.options.layout.*field = *number;
        return std::nullopt;
      },
      ""};
}

// An output an option names: its file, the last one given.
OptionRow NamedOutput(const OutputKind& kind) {
  // The lambda keeps its own copies of role and option, so it holds no reference to `kind` once
  // this returns.
  const FileRole role = kind.role;
  const std::string option(kind.option);
  return {
      option, std::string(kind.value), std::string(kind.help),
      [role, option](CommandLine& line,
                     const std::string& value) -> std::optional<std::string> {
        // Covers "--json=" as well as an option that stands last with no argument after it: the
        // parser passes an empty value for both.
        if (value.empty()) return option + " needs a file name";
        auto& named = line.options.named_files;
        // Keeps at most one entry for a role. With --json a --depfile d --json b, the list ends as
        // d, then b.
        std::erase_if(named, [role](const auto& n) { return n.first == role; });
        named.emplace_back(role, value);
        return std::nullopt;
      },
      ""};
}

// Names must differ between rows: Find returns the first match, so a later row of the same name
// would not be reached.
std::vector<OptionRow> MakeTable() {
  std::vector<OptionRow> rows;
  rows.push_back({"--output-dir", "DIR",
                  "write the outputs into DIR, made when missing, whatever\n"
                  "the merge file's $OUTPUTDIR says",
                  [](CommandLine& line,
                     const std::string& value) -> std::optional<std::string> {
                    if (value.empty()) return "--output-dir needs a directory";
                    line.options.output_dir = value;
                    return std::nullopt;
                  },
                  ""});
  rows.push_back({"--base-name", "NAME",
                  "name the outputs NAME.TGA, NAME.INC and so on, not after\n"
                  "the merge file",
                  [](CommandLine& line,
                     const std::string& value) -> std::optional<std::string> {
                    if (value.empty()) return "--base-name needs a name";
                    line.options.base_name = value;
                    return std::nullopt;
                  },
                  ""});
  rows.push_back(Flag("--strict",
                      "fail on what the merge file's rules let through: strip\n"
                      "names Pascal refuses, constants declared twice, strips\n"
                      "without cels, tokens without \"$\", blanks before \"$\"",
                      [](CommandLine& line) { line.options.strict = true; }));
  rows.push_back(
      Flag("--alpha",
           "a 32-bit sheet with alpha, from TGA cels of every common\n"
           "kind (RLE, greyscale, colour-mapped, 15 to 32 bits) and PNG",
           [](CommandLine& line) { line.options.alpha = true; }));
  rows.push_back(Flag("--png",
                      "the sheet as a PNG, RGB or with --alpha RGBA; cels of\n"
                      "every common TGA kind and PNG",
                      [](CommandLine& line) { line.options.png = true; }));
  // Each output an option asks for, in the table's order.
  for (const OutputKind& kind : OutputKinds()) {
    if (!kind.option.empty()) rows.push_back(NamedOutput(kind));
  }
  rows.push_back(
      Flag("--pascal-arrays",
           "the include file also gives the sheet's size and each\n"
           "strip's count of cels and array of their rectangles",
           [](CommandLine& line) { line.options.pascal_arrays = true; }));
  rows.push_back(Pixels("--padding",
                        "N pixels (0 to " + std::to_string(kMaxPadding) +
                            ") between cels, between strips and round\n"
                            "the sheet, black or transparent",
                        &LayoutRule::padding));
  rows.push_back(Pixels("--extrude",
                        "each cel's edge pixels repeated N times into the "
                        "padding",
                        &LayoutRule::extrude));
  rows.push_back(
      Flag("--power-of-two", "the sheet's sides rounded up to powers of two",
           [](CommandLine& line) { line.options.layout.power_of_two = true; }));
  rows.push_back(
      Flag("--keep-unchanged",
           "leave the include file and the C header as they are,\n"
           "time and all, where their bytes would be the same",
           [](CommandLine& line) { line.options.keep_unchanged = true; }));
  rows.push_back(
      Flag("--list-cels",
           "print the cels' names, one a line, loading none; with\n"
           "--depfile write the dependency file alone instead",
           [](CommandLine& line) { line.options.list_cels = true; }));
  rows.push_back(Flag("--list-outputs",
                      "print the files the run would write, one a line,\n"
                      "loading no cel and writing none",
                      [](CommandLine& line) {
                        // Only a mark is set here. Changing `action` now would end the reading in
                        // ParseCommandLine, and the arguments after this one would be lost.
                        line.listing_outputs = true;
                        line.options.list_cels = true;
                      }));
  OptionRow help = Flag("--help", "print this text", [](CommandLine& line) {
    line.action = CommandLine::Action::kHelp;
  });
  // For display only. Find compares `name`, and the parser itself turns "-h" into "--help".
  help.shown = "-h, --help";
  rows.push_back(std::move(help));
  rows.push_back(Flag(
      "--version", "print the version line",
      [](CommandLine& line) { line.action = CommandLine::Action::kVersion; }));
  // The parser handles "--" before any lookup, so this setter has nothing to do; the row puts "--"
  // in the table.
  rows.push_back(Flag("--", "end the options", [](CommandLine&) {}));
  return rows;
}

const OptionRow* Find(std::string_view name) {
  for (const OptionRow& row : OptionTable()) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// Why `argument`, a dash and a word, is refused: an option with one dash
// for two is named as such.
std::string UnknownShortOption(const std::string& argument) {
  // Built with +=: GCC 12 warns falsely of overlapping bounds on "-" + ....
  std::string doubled = "-";
  doubled += argument.substr(0, argument.find('='));
  // The argument "-=" is cut to "-" and doubled to "--", which has a row of its own; without the
  // first test it would be offered as the right spelling.
  if (doubled != "--" && Find(doubled) != nullptr) {
    return "unknown option " + argument + " (it is written " + doubled + ")";
  }
  return "unknown option " + argument;
}

bool EndsWithMrg(const std::string& text) {
  // Without this, size() - 4 would wrap round for a shorter text and substr would throw.
  if (text.size() < 4) return false;
  std::string end = text.substr(text.size() - 4);
  for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return end == ".mrg";
}

}  // namespace

std::span<const OptionRow> OptionTable() {
  // Built once, on the first call, and not changed afterwards, so the span and the row pointers
  // from Find stay valid.
  static const std::vector<OptionRow> rows = MakeTable();
  return rows;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  // Returns a copy of `line` with whatever was read so far, so callers must return it at once.
  const auto usage = [&line](std::string problem) {
    line.action = CommandLine::Action::kUsage;
    line.problem = std::move(problem);
    return line;
  };
  bool options_end = false;
  // The arguments options took as their values: option, value.
  std::vector<std::pair<std::string, std::string>> taken;
  // Merge files count up to the first empty argument, as console programs
  // of this kind count theirs; options are taken wherever they stand.
  bool counting = true;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool option =
        !options_end &&
        ((argument.size() >= 2 && argument.compare(0, 2, "--") == 0) ||
         argument == "-h");
    // A dash and a letter or more is a short option, as console tools have
    // them, of which only -h is known; a merge file so named follows "--".
    if (!option && !options_end && argument.size() >= 2 && argument[0] == '-' &&
        argument[1] != '-' &&
        (argument.size() == 2 ||
         std::isalpha(static_cast<unsigned char>(argument[1])))) {
      return usage(UnknownShortOption(argument));
    }
    if (!option) {
      if (argument.empty()) counting = false;
      if (counting) line.merge_files.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_end = true;
      continue;
    }
    // The first "=" splits, so a value may hold others: "--json=a=b" gives "a=b".
    const std::size_t equals = argument.find('=');
    const std::string name =
        argument == "-h" ? "--help" : argument.substr(0, equals);
    const OptionRow* row = Find(name);
    // A flag is known by its whole argument: "--strict=1" is none.
    if (row == nullptr || (row->value.empty() && equals != std::string::npos)) {
      return usage("unknown option " + argument);
    }
    // The value: after "=", or the next argument.
    std::string value;
    // A missing value is left empty on purpose; each row that takes a value refuses an empty one
    // with its own message.
    if (!row->value.empty()) {
      if (equals != std::string::npos) {
        value = argument.substr(equals + 1);
      } else if (i + 1 < arguments.size()) {
        // The step past the value keeps the loop from reading it again. It is taken whatever it
        // looks like, so "--json --strict" names a file "--strict".
        value = arguments[++i];
        taken.emplace_back(argument, value);
      }
    }
    if (const std::optional<std::string> problem = row->take(line, value)) {
      return usage(*problem);
    }
    // --help and --version end the reading.
    if (line.action != CommandLine::Action::kMerge) return line;
  }
  // Equal values pass: padding 2 with extrude 2 is accepted, extrude 3 is not.
  if (line.options.layout.extrude > line.options.layout.padding) {
    return usage("--extrude " + std::to_string(line.options.layout.extrude) +
                 " reaches past --padding " +
                 std::to_string(line.options.layout.padding) +
                 ": the edges are repeated into the gap between cels");
  }
  // --help or --version has already returned from the loop, so either wins over --list-outputs
  // wherever it stands.
  if (line.listing_outputs && line.action == CommandLine::Action::kMerge) {
    line.action = CommandLine::Action::kListOutputs;
  }
  if (line.merge_files.size() != 1) {
    std::string problem = "one merge file is needed, and " +
                          std::to_string(line.merge_files.size()) +
                          " are given";
    // An option that took the merge file as its value, for want of one.
    if (line.merge_files.empty()) {
      // For "--png --json m.mrg", `taken` holds --json with m.mrg, and the message names that
      // pair. Values given with "=" are not in the list, and only the first match is told.
      for (const auto& [option, value] : taken) {
        if (EndsWithMrg(value)) {
          problem += " (" + option + " took " + value + " as its value)";
          break;
        }
      }
    }
    return usage(problem);
  }
  return line;
}
