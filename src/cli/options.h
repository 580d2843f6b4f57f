#pragma once
// The command line's options, one row each, collected from the parts of the command line that
// serve them (the start of the run, the pictures, the printed tables, the calibration files, ...).
//
// Every part adds its rows with one Add...Options function, and ParseCommandLine reads the line
// with the whole table, so that the rules hold for every option alike:
//  * an option may be given once (a repeatable one, such as the label switches, says so);
//  * an output is an action: at least one must be given, and each writes where no other does;
//  * a printing action writes to standard output: at most one per run;
//  * a setting that only shapes some outputs is a usage error without any of them, since it
//    would do nothing;
//  * --help and --version stand alone.
// Messages are one line, without the "quorvista: " that the caller puts before them.
#include <string>
#include <vector>

#include "settings/file_replace.h"

struct CommandLine;

enum class OptionRole {
  kAlone,    // --help, --version
  kOutput,   // writes a file or files
  kPrint,    // prints to standard output; at most one per run
  kSetting,  // changes what the run starts from or how an output is drawn
};

struct OptionRow {
  const char* name;   // "--render"
  const char* value;  // the value's name in --help ("OUT.png"), nullptr for a switch
  OptionRole role;
  // Stores the value (empty for a switch) into command; false with a one-line message. nullptr
  // for a printing action without a value: command.print then names it, and that is all.
  bool (*apply)(const std::string& value, CommandLine& command, std::string& error);
  // The lines of --help after the option's name, '\n' between lines.
  const char* help;
  // For a setting: the outputs it shapes, separated by spaces ("--overview --frames"); without
  // any of them given the setting is refused. nullptr: it matters to every output.
  const char* serves = nullptr;
  bool repeatable = false;  // given more than once, the later one wins
};

// A file the run reads or writes, for the checks that no two outputs write one file and that no
// output writes a file the run reads.
struct FileUse {
  std::string option;  // the option that names it; empty for the settings file read by default
  std::string path;
  bool written = true;                     // false: the run reads it
  LinkPolicy links = LinkPolicy::kFollow;  // what a write does with a link at its last name
};

struct OptionTable {
  std::vector<OptionRow> options;
  // Checks that need the whole line (run after every option was read, in the order added); each
  // may also add the files its options read and its outputs write to files. False with a
  // one-line message.
  std::vector<bool (*)(const CommandLine& command, std::vector<FileUse>& files, std::string& error)>
      checks;
};

// --- Values, shared by the parts ------------------------------------------------------------

// A decimal int with nothing around it (at most 64 characters).
bool ParseWholeInt(const std::string& text, int& value);

// "WxH": two runs of decimal digits joined by an 'x', nothing else.
bool ParseSize(const std::string& text, int& width, int& height);

// Whether path ends, after at least one character, in suffix (in any case).
bool EndsWith(const std::string& path, const std::string& suffix);

// Stores value into path when it ends in ".png"; otherwise a message naming option.
bool TakePngPath(const std::string& option, const std::string& value, std::string& path,
                 std::string& error);

// What tells the files two paths reach apart, looked up once (ResolveFileTarget, the rule
// ReplaceFile writes by): the entry reached, its folder's real path and its name; for a file that
// exists, its device and inode, which its other names (hard links) share -- except for a write
// that replaces the entry (kReplace), which leaves the other names alone; and the entries of the
// links followed on the way.
struct FileIdentity {
  std::string entry;
  bool hasInode = false;
  unsigned long long device = 0;
  unsigned long long inode = 0;
  std::vector<std::string> links;
};

// The identity of the file that path reaches, resolved as a write with links does (a read follows
// every link: kFollow). A path that cannot be resolved (a link refused, a loop) is taken as given.
FileIdentity IdentityOf(const std::string& path, LinkPolicy links);

// Whether two identities are the same file: the same entry, or the same inode reached by two names
// (a hard link).
bool SameFile(const FileIdentity& a, const FileIdentity& b);

// Whether writing the file written reaches changes where path leads: it is a link on the way.
bool WritesALinkOf(const FileIdentity& written, const FileIdentity& path);
