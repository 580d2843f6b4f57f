#include "settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "settings/file_replace.h"
#include "settings/number_text.h"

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

enum class ReadResult { kAssigned, kNotANumber, kEndOfInput };

// One formatted read: white space, then a number read in place. On a matching failure the
// stream is put back where the number would have started.
ReadResult ReadValue(std::FILE* file, const Slot& slot, ViewerState& state) {
  int c;
  do {
    c = std::getc(file);
    if (c == EOF) return ReadResult::kEndOfInput;
  } while (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r');
  const off_t start = ftello(file) - 1;

  char token[kMaxNumberChars];
  std::size_t length = 0;
  token[length++] = static_cast<char>(c);
  while (length < kMaxNumberChars) {
    c = std::getc(file);
    if (c == EOF) break;
    token[length++] = static_cast<char>(c);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') break;
  }
  const std::size_t used = slot.kind == Kind::kInt
                               ? ScanInt(token, length, state.*slot.intMember)
                               : ScanDouble(token, length, state.*slot.doubleMember);
  std::clearerr(file);
  if (start < 0 || fseeko(file, start + static_cast<off_t>(used), SEEK_SET) != 0) {
    return ReadResult::kEndOfInput;
  }
  return used == 0 ? ReadResult::kNotANumber : ReadResult::kAssigned;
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
  return text;
}

bool SaveSettings(const ViewerState& state, const std::string& path) {
  const std::string text = FormatSettings(state);
  return ReplaceFile(path, text.data(), text.size());
}

SettingsLoad LoadSettingsFile(ViewerState& state, const std::string& path) {
  // Only a regular file is read: a folder, a device or a pipe of that name counts as no file
  // (opened without blocking, so that a pipe cannot hang the start).
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return SettingsLoad::kUnreadable;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return SettingsLoad::kUnreadable;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = fdopen(fd, "r");
  if (file == nullptr) {
    close(fd);
    return SettingsLoad::kUnreadable;
  }
  for (const Slot& slot : kSlots) {
    if (ReadValue(file, slot, state) == ReadResult::kEndOfInput) {
      std::fclose(file);
      return SettingsLoad::kShort;
    }
  }
  std::fclose(file);
  return SettingsLoad::kComplete;
}

bool LoadSettings(ViewerState& state, const std::string& path) {
  return LoadSettingsFile(state, path) == SettingsLoad::kComplete;
}
