#include "settings/settings_file.h"

#include <unistd.h>

#include <cstdio>

#include "settings/file_replace.h"
#include "settings/number_text.h"
#include "settings/regular_file.h"

namespace {

// The members in file order.
enum class Kind { kInt, kDouble };
struct Slot {
  Kind kind;
  int ViewerState::*intMember;
  double ViewerState::*doubleMember;
};
constexpr Slot IntSlot(int ViewerState::*m) { return {Kind::kInt, m, nullptr}; }
constexpr Slot DoubleSlot(double ViewerState::*m) { return {Kind::kDouble, nullptr, m}; }

const Slot kSlots[16] = {
    IntSlot(&ViewerState::m_objectType), DoubleSlot(&ViewerState::m_camX),
    DoubleSlot(&ViewerState::m_camY),    DoubleSlot(&ViewerState::m_camZ),
    DoubleSlot(&ViewerState::m_pan),     DoubleSlot(&ViewerState::m_tilt),
    DoubleSlot(&ViewerState::m_fx),      DoubleSlot(&ViewerState::m_fy),
    DoubleSlot(&ViewerState::m_cx),      DoubleSlot(&ViewerState::m_cy),
    DoubleSlot(&ViewerState::m_k1),      DoubleSlot(&ViewerState::m_k2),
    DoubleSlot(&ViewerState::m_p1),      DoubleSlot(&ViewerState::m_p2),
    IntSlot(&ViewerState::m_imageWidth), IntSlot(&ViewerState::m_imageHeight),
};

// One formatted read of the slot's member, exactly as fscanf with the slot's format reads it.
StreamRead ReadSlot(std::FILE* file, const Slot& slot, ViewerState& state) {
  return slot.kind == Kind::kInt ? ReadInt(file, state.*slot.intMember)
                                 : ReadDouble(file, state.*slot.doubleMember);
}

// The lines after the sixteen values: nothing, or text that does not start with a model's name
// (which readers of the sixteen values never looked at): brown4; a model's name and its parameters,
// at most kMaxLensParameters of them. False (the lens untouched) when a model's lines do not make a
// lens of it.
bool ReadLensModel(std::FILE* file, ViewerState& state) {
  char name[16] = {};
  LensModelId id;
  if (std::fscanf(file, "%15s", name) != 1 || !LensModelByName(name, id)) {
    state.m_lens = LensModel();
    return true;
  }
  LensModel lens;
  lens.id = id;
  lens.count = 0;
  double value = 0.0;
  while (ReadDouble(file, value) == StreamRead::kAssigned) {
    if (lens.count >= kMaxLensParameters) return false;
    lens.params[lens.count++] = value;
  }
  std::string problem;
  if (std::fgetc(file) != EOF || !CheckLensParameters(id, lens.count, lens.params, problem)) {
    return false;
  }
  if (id == LensModelId::kOpenCV) {
    state.m_k1 = lens.params[0];
    state.m_k2 = lens.params[1];
    state.m_p1 = lens.params[2];
    state.m_p2 = lens.params[3];
  }
  state.m_lens = id == LensModelId::kBrown4 ? LensModel() : lens;
  return true;
}

}  // namespace

std::string FormatSettings(const ViewerState& state) {
  std::string text;
  for (const Slot& slot : kSlots) {
    if (slot.kind == Kind::kInt) {
      text += FormatInt(state.*slot.intMember);
    } else {
      text += FormatFixed6(state.*slot.doubleMember);
    }
    text += '\n';
  }
  // A lens model other than brown4 follows: its name on a line, then each parameter on a line of
  // its own with the digits that read back to the same bits.
  if (state.m_lens.id != LensModelId::kBrown4) {
    text += LensModelInfoOf(state.m_lens.id).name;
    text += '\n';
    for (int i = 0; i < state.m_lens.count; ++i) {
      text += FormatDouble17(state.m_lens.params[i]);
      text += '\n';
    }
  }
  return text;
}

bool SaveSettings(const ViewerState& state, const std::string& path) {
  const std::string text = FormatSettings(state);
  return ReplaceFile(path, text.data(), text.size());
}

SettingsLoad LoadSettingsFile(ViewerState& state, const std::string& path) {
  // Only a regular file is read: a folder, a device or a pipe of that name counts as no file.
  const RegularFile opened = OpenRegularFile(path);
  if (opened.problem != RegularFile::kOpened) return SettingsLoad::kUnreadable;
  std::FILE* file = fdopen(opened.fd, "r");
  if (file == nullptr) {
    close(opened.fd);
    return SettingsLoad::kUnreadable;
  }
  bool allNumbers = true;
  for (const Slot& slot : kSlots) {
    const StreamRead read = ReadSlot(file, slot, state);
    if (read == StreamRead::kEndOfInput) {
      std::fclose(file);
      return SettingsLoad::kShort;
    }
    allNumbers = allNumbers && read == StreamRead::kAssigned;
  }
  // Text left by a value that was not a number is no lens model.
  const bool lensRead =
      allNumbers ? ReadLensModel(file, state) : (state.m_lens = LensModel(), true);
  std::fclose(file);
  return lensRead ? SettingsLoad::kComplete : SettingsLoad::kShort;
}

bool LoadSettings(ViewerState& state, const std::string& path) {
  return LoadSettingsFile(state, path) == SettingsLoad::kComplete;
}
