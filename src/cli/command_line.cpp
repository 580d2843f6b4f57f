/*
 * Turns the arguments into a checked CommandLine, then runs it on one ViewerState. The table from
 * CommandLineOptions drives the parse, the help and the lists of names in error messages.
 * ParseCommandLine settles what the words and the file identities can show: unknown or repeated
 * options, settings without their output, two options clashing over one file. RunCommandLine then
 * follows its own order, whatever the order on the line: start state, image size check, fit, walk,
 * outputs. Its steps hand back exit codes, and the first that is not kExitOk ends the run.
 */
#include "cli/command_line.h"

#include <cstring>

#include "cli/calibration_options.h"
#include "cli/lens_options.h"
#include "cli/picture_options.h"
#include "cli/print_options.h"
#include "cli/start_options.h"
#include "settings/message_text.h"

namespace {

bool TakeHelp(const std::string&, CommandLine& command, std::string&) {
  command.help = true;
  return true;
}

bool TakeVersion(const std::string&, CommandLine& command, std::string&) {
  command.version = true;
  return true;
}

// Names must match exactly; there are no abbreviations and no "--name=value" form. The pointer
// returned points into table.options, so it holds only while the table lives and gets no further
// rows.
const OptionRow* FindOption(const OptionTable& table, const std::string& name) {
  for (const OptionRow& row : table.options) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

// "A, B or C" of the names of the options with role.
std::string NamesOf(const OptionTable& table, OptionRole role, const char* last) {
  std::vector<std::string> names;
  for (const OptionRow& row : table.options) {
    if (row.role != role) continue;
    std::string name = row.name;
    if (row.value != nullptr) name += std::string(" ") + row.value;
    names.push_back(name);
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // last is the whole joint before the final name, spaces included, so the caller picks the
    // wording: " or ", " and " or a plain comma.
    if (i > 0) text += i + 1 == names.size() ? last : ", ";
    text += names[i];
  }
  return text;
}

// Whether an option of the space-separated list names was given.
bool AnyGiven(const char* names, const std::vector<std::string>& given) {
  std::string list(names);
  std::size_t start = 0;
  // The list is cut at its spaces and whole names are compared, so "--lens" in the list is not
  // satisfied by a given "--lens-size". A search for a substring would mix up such names. A list
  // of one name works too, which is how ParseCommandLine asks about a single row.
  while (start < list.size()) {
    std::size_t end = list.find(' ', start);
    if (end == std::string::npos) end = list.size();
    const std::string name = list.substr(start, end - start);
    for (const std::string& g : given) {
      if (g == name) return true;
    }
    start = end + 1;
  }
  return false;
}

// "--a" or "--a or --b" of the space-separated list names.
std::string OrList(const char* names) {
  std::string text(names);
  const std::size_t space = text.rfind(' ');
  if (space == std::string::npos) return text;
  std::string head = text.substr(0, space);
  // The last space is kept out of head and becomes " or"; the others become ", ". The search
  // resumes at p + 2 to step over the comma and the space just written; from p + 1 it would find
  // that same space again and never end. "--a --b --c" becomes "--a, --b or --c".
  for (std::size_t p = head.find(' '); p != std::string::npos; p = head.find(' ', p + 2)) {
    head.replace(p, 1, ", ");
  }
  return head + " or" + text.substr(space);
}

// The lines of a setting's help that name the outputs it shapes, from the same list that the
// rule refusing it without them reads: "(for --a, --b or --c only)", wrapped at spaces.
std::string ServesHelp(const char* serves) {
  constexpr std::size_t kWidth = 62;
  const std::string words = "(for " + OrList(serves) + " only)";
  std::string text;
  std::string line;
  std::size_t start = 0;
  while (start < words.size()) {
    std::size_t end = words.find(' ', start);
    if (end == std::string::npos) end = words.size();
    const std::string word = words.substr(start, end - start);
    // The 1 counts the space that would join the word to the line, so a line may be exactly kWidth
    // long. The test for an empty line lets a word longer than kWidth stand on a line of its own
    // instead of producing an empty one.
    if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
      text += (text.empty() ? "" : "\n") + line;
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  return text + (text.empty() ? "" : "\n") + line;
}

void AppendHelp(std::string& text, const OptionRow& row) {
  std::string head = std::string("  ") + row.name;
  if (row.value != nullptr) head += std::string(" ") + row.value;
  constexpr std::size_t kColumn = 25;
  std::string help = row.help;
  if (row.role == OptionRole::kSetting && row.serves != nullptr) {
    help += "\n" + ServesHelp(row.serves);
  }
  const char* line = help.c_str();
  bool first = true;
  while (true) {
    const char* end = std::strchr(line, '\n');
    const std::string part = end ? std::string(line, end) : std::string(line);
    if (first) {
      text += head;
      // The help text starts at column 25 when the head leaves room: "--camera FILE" with its
      // indent takes 15 characters and gets 10 spaces. A head of 25 or more, such as the 27 of
      // "--compare-report OUT.json", is followed by one space, and only its first line sticks out.
      text += head.size() < kColumn ? std::string(kColumn - head.size(), ' ') : " ";
      first = false;
    } else {
      text += std::string(kColumn, ' ');
    }
    text += part + "\n";
    if (end == nullptr) break;
    line = end + 1;
  }
}

}  // namespace

OptionTable CommandLineOptions() {
  OptionTable table;
  // clang-format off
  table.options.push_back({"--help", nullptr, OptionRole::kAlone, TakeHelp,
      "print this text"});
  table.options.push_back({"--version", nullptr, OptionRole::kAlone, TakeVersion,
      "print the version"});
  // clang-format on
  AddPictureOptions(table);
  AddPrintOptions(table);
  AddStartOptions(table);
  AddCalibrationOptions(table);
  AddCurveOptions(table);
  AddLensOptions(table);
  AddLensModelOptions(table);
  AddModelOptions(table);
  AddStudyOptions(table);
  AddFitOptions(table);
  return table;
}

std::string CommandLineUsage() {
  const OptionTable table = CommandLineOptions();
  std::string text =
      "Usage: quorvista                        open the interactive program\n"
      "       quorvista [OPTIONS] OUTPUT...\n"
      "       quorvista --help | --version\n"
      "Outputs (at least one; each at most once, and at most one that prints):\n";
  for (const OptionRow& row : table.options) {
    if (row.role == OptionRole::kOutput || row.role == OptionRole::kPrint) {
      AppendHelp(text, row);
    }
  }
  text +=
      "Options (each at most once, the label switches aside; applied in a fixed order; one\n"
      "that shapes only some outputs is refused without them):\n";
  // What the run starts from first, then what shapes one output or another.
  for (const bool shaping : {false, true}) {
    for (const OptionRow& row : table.options) {
      if (row.role == OptionRole::kSetting && (row.serves != nullptr) == shaping) {
        AppendHelp(text, row);
      }
    }
  }
  text +=
      "Exit status: 0 success, 1 a file could not be read or written (or was refused),\n"
      "2 a usage error.\n";
  return text;
}

bool WantsCommandLine(const std::vector<std::string>& args) {
  // compare cuts the range to the length of the string, so an empty argument or a lone "-" is
  // simply unequal and the dialog opens.
  return !args.empty() && args[0].compare(0, 2, "--") == 0;
}

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error) {
  // Starting from a fresh record keeps values of an earlier parse out. After a failure out may be
  // partly filled, so callers should use it only when true is returned.
  out = CommandLine();
  const OptionTable table = CommandLineOptions();
  std::vector<std::string> given;  // the options given, once each
  std::string aloneGiven;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const OptionRow* row = FindOption(table, arg);
    if (row == nullptr) {
      error = "unknown option '" + PrintableText(arg) + "' (see --help)";
      return false;
    }
    if (row->value != nullptr && i + 1 >= args.size()) {
      error = arg + " needs a value";
      return false;
    }
    bool repeated = false;
    for (const std::string& g : given) repeated = repeated || g == arg;
    if (repeated && !row->repeatable) {
      error = row->role == OptionRole::kSetting
                  ? arg + " may be given only once"
                  : "only one action of each kind may be given, but " + arg + " comes twice";
      return false;
    }
    // given holds each name once, even for a repeatable option. The stand-alone test below counts
    // on that when it compares the size with 1.
    if (!repeated) given.push_back(arg);
    // The role is booked before the value is taken, so a second printing action is refused before
    // its own value is looked at.
    switch (row->role) {
      case OptionRole::kAlone:
        if (!aloneGiven.empty()) {
          error = "only one action may be given, but " + arg + " follows " + aloneGiven;
          return false;
        }
        aloneGiven = arg;
        break;
      case OptionRole::kPrint:
        if (!out.print.empty()) {
          error = "only one action of " + NamesOf(table, OptionRole::kPrint, " and ") +
                  " may be given, but " + arg + " follows " + out.print;
          return false;
        }
        out.print = arg;
        out.outputs.push_back(arg);
        break;
      case OptionRole::kOutput:
        out.outputs.push_back(arg);
        break;
      case OptionRole::kSetting:
        break;
    }
    // The value is taken as it stands, even if it looks like an option: "--camera --help" asks for
    // a file named "--help". The increment makes the loop go on after the value, and the test of i
    // + 1 above keeps the index in range. A row without an apply function, such as --curves, is
    // fully handled by its role.
    const std::string value = row->value != nullptr ? args[++i] : std::string();
    if (row->apply != nullptr && !row->apply(value, out, error)) return false;
  }
  if (!aloneGiven.empty() && (!out.outputs.empty() || given.size() > 1)) {
    error = "only one action may be given: " + aloneGiven + " stands alone";
    return false;
  }
  if (aloneGiven.empty() && out.outputs.empty()) {
    error = "no action given: use " + NamesOf(table, OptionRole::kOutput, ", ") + ", " +
            NamesOf(table, OptionRole::kPrint, " or ") +
            " (see --help); run without options for the interactive program";
    return false;
  }
  // This waits until the whole line is read, so a setting may come before the output it shapes.
  // "--curved --curves" is refused: --curves is an output, but --curved serves only --render and
  // --frames.
  for (const OptionRow& row : table.options) {
    if (row.serves == nullptr || !AnyGiven(row.name, given) || AnyGiven(row.serves, given)) {
      continue;
    }
    error = std::string(row.name) + " shapes only " + OrList(row.serves) + ", which is not given";
    return false;
  }
  std::vector<FileUse> files;
  for (const auto& check : table.checks) {
    // The checks see the complete command, and each may both refuse it and add its files to the
    // list compared below.
    if (!check(out, files, error)) return false;
  }
  // Each file looked up once; a walk of many frames compares only what was looked up. A read
  // follows every link, as open(2) does.
  std::vector<FileIdentity> identities;
  identities.reserve(files.size());
  for (const FileUse& file : files) {
    identities.push_back(IdentityOf(file.path, file.written ? file.links : LinkPolicy::kFollow));
  }
  for (std::size_t a = 0; a < files.size(); ++a) {
    // Each pair is visited once, with b after a, so the link test has to be made in both
    // directions. Two outputs may not meet on one file, and neither may an output and an input;
    // two options that read the same file are fine.
    for (std::size_t b = a + 1; b < files.size(); ++b) {
      const FileUse& first = files[a];
      const FileUse& second = files[b];
      if (first.written && second.written &&
          (SameFile(identities[a], identities[b]) || WritesALinkOf(identities[a], identities[b]) ||
           WritesALinkOf(identities[b], identities[a]))) {
        error = first.option + " and " + second.option + " would both write '" +
                PrintableText(second.path) + "'";
        return false;
      }
      if (first.written != second.written && SameFile(identities[a], identities[b])) {
        const FileUse& output = first.written ? first : second;
        const FileUse& input = first.written ? second : first;
        // An input with an empty option name is the settings file, which may be in use without any
        // option having named it.
        error = output.option + " would write '" + PrintableText(output.path) + "', " +
                (input.option.empty() ? std::string("the settings file the run starts from")
                                      : "which " + input.option + " reads");
        return false;
      }
    }
  }
  return true;
}

int RunCommandLine(const CommandLine& command, std::FILE* out, std::FILE* err) {
  if (command.help) {
    std::fputs(CommandLineUsage().c_str(), out);
    return kExitOk;
  }
  if (command.version) {
    std::fprintf(out, "%s\n", kVersionText);
    return kExitOk;
  }

  // The start: the settings, the calibration file, the object and the label switches.
  ViewerState state;
  // Later sources override earlier ones, so the order matters: the camera file replaces the
  // intrinsics that the settings brought, and --lens-model is applied on top of both.
  int status = StartFromSettings(command, state, err);
  if (status == kExitOk) status = LoadCameraFile(command, state, err);
  if (status == kExitOk) status = LoadModelFile(command, state, err);
  if (status != kExitOk) return status;
  ApplyLensModelOption(command, state);
  ApplyObjectAndLabels(command, state);
  ApplyCurveSwitches(command, state);
  // Every output needs an image size the viewer accepts: refused once, before anything is
  // written, with the same message and status whatever the outputs are.
  const std::string problem = CheckImageSize(state.m_imageWidth, state.m_imageHeight);
  if (!problem.empty()) {
    std::fprintf(err, "quorvista: %s\n", problem.c_str());
    return kExitUsage;
  }
  status = CheckLensView(state, command, err);
  if (status != kExitOk) return status;
  // Carries the fit from RunLensFit to RunFitOutputs. The state takes over the fitted camera in
  // between, so the camera from before the fit survives only here.
  FitRun fit;
  status = RunLensFit(command, state, fit, err);
  if (status != kExitOk) return status;

  // The walk, then the outputs in a fixed order.
  status = RunWalkAndPictures(command, state, err);
  if (status == kExitOk) status = RunCalibrationOutputs(state, command, err);
  if (status == kExitOk) status = RunLensOutputs(state, command, out, err);
  if (status == kExitOk) status = RunFitOutputs(state, command, fit, err);
  if (status == kExitOk) status = RunPrintOutputs(state, command, out, err);
  if (status == kExitOk) status = RunRayOutputs(state, command, out);
  if (status == kExitOk) status = RunCurveOutputs(state, command, out);
  if (status == kExitOk) status = RunStudyOutputs(state, command, err);
  if (status != kExitOk) return status;
  // Output is buffered, so a full disk may show only when the buffer is flushed. ferror also
  // catches an earlier failed write whose result was not looked at, as in the printing of
  // --curves.
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "quorvista: cannot write the output\n");
    return kExitFileError;
  }
  return kExitOk;
}

int CommandLineMain(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  CommandLine command;
  std::string error;
  if (!ParseCommandLine(args, command, error)) {
    std::fprintf(err, "quorvista: %s\n", error.c_str());
    return kExitUsage;
  }
  return RunCommandLine(command, out, err);
}
