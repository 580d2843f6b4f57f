/*
 * Lets a run draw a model file in place of an object. The Take functions store the option values
 * in command.model while the line is read, and the two checks run once the whole line is known.
 * LoadModelFile then reads the file into a local model, fits it and moves it into the viewer
 * state, so a refused file leaves the state as it was.
 */
#include "cli/model_options.h"

#include "cli/command_line.h"
#include "model/model_file.h"

namespace {

bool TakeModel(const std::string& value, CommandLine& command, std::string& error) {
  if (value.empty()) {
    error = "--model needs a file name";
    return false;
  }
  command.model.path = value;
  return true;
}

bool TakeModelFit(const std::string&, CommandLine& command, std::string&) {
  command.model.fit = true;
  return true;
}

// --object and --model both say what is drawn.
bool OneThingDrawn(const CommandLine& command, std::vector<FileUse>&, std::string& error) {
  if (command.objectGiven && !command.model.path.empty()) {
    error = "--object and --model both choose what is drawn: give one of them";
    return false;
  }
  return true;
}

// The false marks the path as read by the run, so that an output naming the same file can be
// refused.
bool ModelFile(const CommandLine& command, std::vector<FileUse>& files, std::string&) {
  if (!command.model.path.empty()) files.push_back({"--model", command.model.path, false});
  return true;
}

}  // namespace

void AddModelOptions(OptionTable& table) {
  // clang-format off
  table.options.push_back({"--model", "FILE", OptionRole::kSetting, TakeModel,
      "draw a model instead of an object: a Wavefront OBJ file (.obj;\n"
      "faces and polylines) or a point list (.xyz, .csv, .txt; x y z\n"
      "or x,y,z per line)",
      "--render --overview --frames --points --edges --curves"});
  table.options.push_back({"--model-fit", nullptr, OptionRole::kSetting, TakeModelFit,
      "scale and move the model into the unit cube, resting on z = 0",
      "--model"});
  // clang-format on
  table.checks.push_back(OneThingDrawn);
  table.checks.push_back(ModelFile);
}

int LoadModelFile(const CommandLine& command, ViewerState& state, std::FILE* err) {
  if (command.model.path.empty()) return kExitOk;
  WireModel model;
  std::string message;
  if (!ReadModelFile(command.model.path, model, message)) {
    std::fprintf(err, "quorvista: %s\n", message.c_str());
    return kExitFileError;
  }
  // Called with or without --model-fit; the flag is handed on and decides there.
  FitModelToUnitBox(model, command.model.fit);
  // This is a note and not an error: the model is still drawn and the exit code stays kExitOk. It
  // has to come before the move below, which empties model.
  if (command.labels != CommandLine::Labels::kUnchanged && !ModelLabelled(model)) {
    std::fprintf(err,
                 "quorvista: no labels: the model %s has %d points, labels are drawn for at "
                 "most %d\n",
                 model.name.c_str(), model.object.numPoints, kMaxLabelledPoints);
  }
  state.m_model = std::move(model);
  state.m_showModel = true;
  return kExitOk;
}
