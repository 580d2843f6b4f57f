/*
 * Sets up what a run starts from: the settings file, the object, the labels and the keys to press.
 * The Take functions only fill in the command; nothing reaches the viewer state while the line is
 * read. StartFromSettings then loads the file and configures the viewer, and ApplyObjectAndLabels
 * lays the command line's choices over the result. The keys are kept as a list for the walk to
 * play later.
 */
#include "cli/start_options.h"

#include <unistd.h>

#include "settings/message_text.h"
#include "settings/settings_file.h"
#include "viewer/viewer.h"

namespace {

bool TakeSettings(const std::string& value, CommandLine& command, std::string& error) {
  if (value.empty()) {
    error = "--settings needs a file name";
    return false;
  }
  command.settingsPath = value;
  return true;
}

bool TakeObject(const std::string& value, CommandLine& command, std::string& error) {
  // Any int is accepted here, also one that names no object; those who use the number check its
  // range.
  if (!ParseWholeInt(value, command.object)) {
    error = "--object needs an integer, not '" + PrintableText(value) + "'";
    return false;
  }
  // Needed because 0 is a valid object: the number alone could not tell "--object 0" from no
  // option.
  command.objectGiven = true;
  return true;
}

// Both label switches write the same field, so the one read last holds.
bool TakePixelLabels(const std::string&, CommandLine& command, std::string&) {
  command.labels = CommandLine::Labels::kPixel;
  return true;
}

bool TakeWorldLabels(const std::string&, CommandLine& command, std::string&) {
  command.labels = CommandLine::Labels::kWorld;
  return true;
}

// Cuts the list at its commas and appends one entry per name. "Up,Shift+Left" gives Up without a
// modifier, then Left with one. Names before a bad one are already in command.keys when the result
// is false, so the command must not be used after a failure.
bool TakeKeys(const std::string& list, CommandLine& command, std::string& error) {
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    std::string name =
        list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const std::string original = name;
    bool modifier = false;
    // At most one prefix is taken off: "Shift+Ctrl+Up" leaves "Ctrl+Up" to be looked up as a key
    // name. Which prefix it was is not kept, so Shift+Up and Ctrl+Up give the same entry.
    for (const char* prefix : {"Shift+", "Ctrl+"}) {
      const std::string p(prefix);
      if (name.compare(0, p.size(), p) == 0) {
        name.erase(0, p.size());
        modifier = true;
        break;
      }
    }
    NavKey key;
    if (!NavKeyFromName(name, key)) {
      // The message quotes the name as typed, with the prefix that was removed from name.
      error = "bad key name '" + PrintableText(original) +
              "' in --keys (use Up, Down, Left, Right, PageUp, PageDown, each optionally "
              "prefixed Shift+ or Ctrl+)";
      return false;
    }
    command.keys.push_back({key, modifier});
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// The settings file the run starts from: the one --settings names, or settings.cfg when it
// exists (the run reads it then).
bool SettingsFile(const CommandLine& command, std::vector<FileUse>& files, std::string&) {
  if (!command.settingsPath.empty()) {
    files.push_back({"--settings", command.settingsPath, false});
  } else if (access(kSettingsFileName, F_OK) == 0) {
    // The empty option name tells the message that no option named this file. Without this entry
    // an output could overwrite settings.cfg unnoticed in the run that reads it.
    files.push_back({"", kSettingsFileName, false});
  }
  return true;
}

}  // namespace

void AddStartOptions(OptionTable& table) {
  // What the object, the labels and the walk change: the pictures and tables of the scene. The
  // lens picture and table, the calibration file written and the study depend on the camera's
  // intrinsics alone, which none of these touch.
  // clang-format off
  table.options.push_back({"--settings", "FILE", OptionRole::kSetting, TakeSettings,
      "read FILE instead of settings.cfg in the working directory"});
  table.options.push_back({"--object", "N", OptionRole::kSetting, TakeObject,
      "select object N (0 parallel line, 1 rectangle, 2 box, 3 ladder)",
      "--render --overview --frames --points --edges --curves"});
  // The two label switches are repeatable, which makes it possible for a later one to override.
  // They leave out --overview, so a label switch with that output alone is refused.
  table.options.push_back({"--pixel-labels", nullptr, OptionRole::kSetting, TakePixelLabels,
      "label end points with pixel coordinates (world labels off;\n"
      "the later label switch wins)", "--render --frames", true});
  table.options.push_back({"--world-labels", nullptr, OptionRole::kSetting, TakeWorldLabels,
      "label end points with world coordinates (pixel labels off)", "--render --frames", true});
  table.options.push_back({"--keys", "LIST", OptionRole::kSetting, TakeKeys,
      "press navigation keys, e.g. Up,Up,Shift+Left,Ctrl+Down,PageUp\n"
      "(Up Down Left Right PageUp PageDown, optionally Shift+ or Ctrl+)",
      "--render --overview --frames --points --edges --curves --matrices"});
  // clang-format on
  table.checks.push_back(SettingsFile);
}

int StartFromSettings(const CommandLine& command, ViewerState& state, std::FILE* err) {
  const std::string settings =
      command.settingsPath.empty() ? kSettingsFileName : command.settingsPath;
  // A file named by --settings must be readable, or the run ends here. The same result for the
  // default settings.cfg is passed over, so a run without that file still starts.
  if (LoadSettingsFile(state, settings) == SettingsLoad::kUnreadable &&
      !command.settingsPath.empty()) {
    std::fprintf(err, "quorvista: cannot read the settings file '%s'\n",
                 PrintableText(settings).c_str());
    return kExitFileError;
  }
  // Comes after the load, so that the viewer is configured from the values the file has set.
  ConfigureViewer(state);
  return kExitOk;
}

// Call this after StartFromSettings, so that the command line has the last word. Each label choice
// writes both flags, because the settings may have left the other one on. Without a label switch
// both keep their values.
void ApplyObjectAndLabels(const CommandLine& command, ViewerState& state) {
  if (command.objectGiven) state.m_objectType = command.object;
  if (command.labels == CommandLine::Labels::kPixel) {
    state.m_showPixelCoord = 1;
    state.m_showWorldCoord = 0;
  } else if (command.labels == CommandLine::Labels::kWorld) {
    state.m_showPixelCoord = 0;
    state.m_showWorldCoord = 1;
  }
}
