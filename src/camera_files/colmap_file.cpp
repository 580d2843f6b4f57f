/*
 * Turns COLMAP camera lists, as text or bytes, into FileCamera values and writes one camera back
 * as text. Both readers look a model up in one table, collect its parameters into a zeroed array
 * and pass them to MakeCamera, which splits them into focal lengths, centre and lens terms and
 * moves the centre by half a pixel. A reader can decline input as another format until it has
 * accepted the start of the list; from then on a problem is a refusal with a reason. The caller's
 * vector is swapped in after the whole list has been read, so a refused list leaves it unchanged.
 */
#include "camera_files/colmap_file.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string_view>

#include "camera_files/file_values.h"
#include "settings/message_text.h"
#include "settings/number_text.h"

namespace {

// How a COLMAP model's parameters become a FileCamera.
enum class Mapping {
  kSimplePinhole,  // f cx cy
  kPinhole,        // fx fy cx cy
  kSimpleRadial,   // f cx cy k ...: brown4 or fisheye radial terms after one focal length
  kFull,           // fx fy cx cy then the terms
  kRefused,        // no model of the program
};

// One row per model. The largest count, 12, is also the size of the params arrays in both readers,
// which are filled up to count, so a longer row needs those arrays enlarged too.
struct ColmapModel {
  const char* name;
  int id;
  int count;  // parameters in the file
  Mapping mapping;
  LensModelId model;  // for kSimpleRadial and kFull
};

// clang-format off
const ColmapModel kColmapModels[] = {
    {"SIMPLE_PINHOLE",        0,  3, Mapping::kSimplePinhole, LensModelId::kBrown4},
    {"PINHOLE",               1,  4, Mapping::kPinhole,       LensModelId::kBrown4},
    {"SIMPLE_RADIAL",         2,  4, Mapping::kSimpleRadial,  LensModelId::kBrown4},
    {"RADIAL",                3,  5, Mapping::kSimpleRadial,  LensModelId::kBrown4},
    {"OPENCV",                4,  8, Mapping::kFull,          LensModelId::kBrown4},
    {"OPENCV_FISHEYE",        5,  8, Mapping::kFull,          LensModelId::kFisheye},
    {"FULL_OPENCV",           6, 12, Mapping::kFull,          LensModelId::kOpenCV},
    {"FOV",                   7,  5, Mapping::kFull,          LensModelId::kFov},
    {"SIMPLE_RADIAL_FISHEYE", 8,  4, Mapping::kSimpleRadial,  LensModelId::kFisheye},
    {"RADIAL_FISHEYE",        9,  5, Mapping::kSimpleRadial,  LensModelId::kFisheye},
    {"THIN_PRISM_FISHEYE",   10, 12, Mapping::kRefused,       LensModelId::kBrown4},
};
// clang-format on

const ColmapModel* ModelNamed(const std::string& name) {
  for (const ColmapModel& m : kColmapModels) {
    if (name == m.name) return &m;
  }
  return nullptr;
}

// Takes a signed id so that a negative one simply finds no row.
const ColmapModel* ModelWithId(std::int64_t id) {
  for (const ColmapModel& m : kColmapModels) {
    if (id == m.id) return &m;
  }
  return nullptr;
}

// The camera of a model's parameters; empty when made, otherwise why not.
std::string MakeCamera(const ColmapModel& m, const double* p, FileCamera& camera) {
  // Refused models stay in the table so that their name and size are known: a binary list that
  // starts with id 10 is recognised as COLMAP's and refused by name, not passed over as another
  // format.
  if (m.mapping == Mapping::kRefused) {
    return std::string("its model ") + m.name + " is not one the program can show";
  }
  camera.fileModel = m.name;
  int terms = 0;  // where the lens terms start
  switch (m.mapping) {
    case Mapping::kSimplePinhole:
    case Mapping::kSimpleRadial:
      // One focal length serves both axes. SIMPLE_RADIAL with 500 320 240 0.1 gives fx = fy = 500,
      // cx = 319.5, cy = 239.5 and the single lens term 0.1.
      camera.fx = p[0];
      camera.fy = p[0];
      camera.cx = p[1];
      camera.cy = p[2];
      terms = 3;
      break;
    case Mapping::kPinhole:
    case Mapping::kFull:
    // Not reached, because kRefused has returned above; it is listed so that the switch covers
    // every enumerator.
    case Mapping::kRefused:
      camera.fx = p[0];
      camera.fy = p[1];
      camera.cx = p[2];
      camera.cy = p[3];
      terms = 4;
      break;
  }
  // Pixel centres at (0.5, 0.5) in COLMAP, at (0, 0) here.
  camera.cx -= 0.5;
  camera.cy -= 0.5;
  // What is left after the focal lengths and centre. This needs count >= terms; for SIMPLE_PINHOLE
  // (3 of 3) and PINHOLE (4 of 4) the list is empty.
  std::vector<double> lens(p + terms, p + m.count);
  // SetOpenCvLens sets model, count, params and fileCoefficients itself, and may choose brown4:
  // FULL_OPENCV with its last four terms 0 ends up with four terms.
  if (m.model == LensModelId::kOpenCV) {
    SetOpenCvLens(camera, lens);
    return {};
  }
  camera.model = m.model;
  camera.count = m.model == LensModelId::kFov ? 1 : 4;
  for (int i = 0; i < kMaxLensParameters; ++i) camera.params[i] = 0.0;
  // Terms the model lacks stay 0 from the loop above. RADIAL gives k1 and k2 and leaves p1 and p2
  // at 0, so count can be 4 although the file gave two.
  for (std::size_t i = 0; i < lens.size() && i < 4; ++i) camera.params[i] = lens[i];
  // Holds all four terms, including the zeros filled in for shorter models. Fisheye and fov leave
  // the list empty, as FileCamera asks.
  if (m.model == LensModelId::kBrown4)
    camera.fileCoefficients.assign(camera.params, camera.params + 4);
  return {};
}

std::string CameraNamed(const std::string& id) { return "camera " + id; }

// Accepts no sign, point or space, and an empty text is not a number.
bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A capital first, then capitals, digits or underscores: "OPENCV" passes, "Pinhole" and "4X" do
// not. It tests the shape of a name, not whether the table has it.
bool CapitalName(std::string_view text) {
  if (text.empty() || text[0] < 'A' || text[0] > 'Z') return false;
  for (const char c : text) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// Splits at spaces, tabs and carriage returns, so lines ending in CRLF read like the others. The
// tokens are views into the line's characters and must not outlive them; none of them is empty.
std::vector<std::string_view> Tokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
    if (at >= line.size()) break;
    std::size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
    tokens.push_back(line.substr(at, end - at));
    at = end;
  }
  return tokens;
}

// A whole number of pixels or an id from its text.
bool WholeToken(std::string_view text, std::uint64_t limit, std::uint64_t& value) {
  // Nineteen digits reach at most 9999999999999999999, which fits in 64 bits, so the sum below
  // cannot overflow and the limit can be tested afterwards. Leading zeros count towards the 19. On
  // failure value is left alone.
  if (!AllDigits(text) || text.size() > 19) return false;
  std::uint64_t v = 0;
  for (const char c : text) v = v * 10 + static_cast<std::uint64_t>(c - '0');
  if (v > limit) return false;
  value = v;
  return true;
}

// Sides are held to the range of int before they are cast into FileCamera's width and height.
constexpr std::uint64_t kLargestSide = static_cast<std::uint64_t>(std::numeric_limits<int>::max());

std::string ReadTextLine(const std::vector<std::string_view>& tokens, FileCamera& camera) {
  const std::string id(tokens[0]);
  std::uint64_t number = 0;
  if (!WholeToken(tokens[0], std::numeric_limits<std::uint32_t>::max(), number)) {
    return "the camera id " + QuotedPiece(id) + " is not a whole number from 0 to 4294967295";
  }
  // Stored in its plain form, so "007" and "7" are the same id when the caller looks for
  // duplicates.
  camera.id = std::to_string(number);
  const std::string name(tokens[1]);
  const ColmapModel* m = ModelNamed(name);
  if (m == nullptr) {
    return CameraNamed(camera.id) + " has the model " + QuotedPiece(name) +
           ", not one of COLMAP's that the program can show";
  }
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  if (tokens.size() < 4 || !WholeToken(tokens[2], kLargestSide, width) ||
      !WholeToken(tokens[3], kLargestSide, height)) {
    return CameraNamed(camera.id) + " has no image size (WIDTH HEIGHT as whole numbers)";
  }
  // Id, model, width and height come before the parameters, so a PINHOLE line has 4 + 4 = 8
  // tokens. The exact match with count also keeps the loop below inside params.
  const std::size_t given = tokens.size() - 4;
  if (given != static_cast<std::size_t>(m->count)) {
    return CameraNamed(camera.id) + " of the model " + m->name + " has " + std::to_string(given) +
           " parameters, not " + std::to_string(m->count);
  }
  double params[12] = {};
  for (std::size_t i = 0; i < given; ++i) {
    const std::string_view t = tokens[4 + i];
    // The scan must end where the token ends, so a number followed by other characters refuses the
    // line.
    if (ScanDouble(t.data(), t.size(), params[i]) != t.size()) {
      return CameraNamed(camera.id) + " has a parameter that is not a number (" + QuotedPiece(t) +
             ")";
    }
  }
  camera.width = static_cast<int>(width);
  camera.height = static_cast<int>(height);
  const std::string reason = MakeCamera(*m, params, camera);
  return reason.empty() ? reason : CameraNamed(camera.id) + ": " + reason;
}

// Joins size bytes (at most 8), lowest first, whatever the byte order of the machine: the bytes 01
// 02 give 2 * 256 + 1 = 513. The cast to unsigned char keeps bytes above 127 from being
// sign-extended. The caller checks that the bytes exist.
std::uint64_t Little(const std::string& bytes, std::size_t at, int size) {
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

// Copies the bit pattern with memcpy, since a cast would convert the integer's value instead.
double LittleDouble(const std::string& bytes, std::size_t at) {
  const std::uint64_t bits = Little(bytes, at, 8);
  double value = 0.0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// 4 + 4 + 8 + 8 bytes.
constexpr std::size_t kBinaryHead = 24;  // id, model id, width, height

}  // namespace

FileVerdict ReadColmapTextCameras(const std::string& text, std::vector<FileCamera>& cameras,
                                  std::string& reason) {
  std::vector<FileCamera> read;
  std::set<std::string> ids;
  bool header = false;
  std::size_t start = 0;
  std::size_t lineNumber = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    // For a last line without a newline this lands one past the end, which ends the loop.
    start = end + 1;
    ++lineNumber;
    const std::vector<std::string_view> tokens = Tokens(line);
    if (tokens.empty()) continue;
    if (tokens[0][0] == '#') {
      // Counts on the very first line only, from its first column. With it, a malformed first
      // camera is refused with a reason instead of being left to the next reader.
      if (lineNumber == 1 && line.find("# Camera list") == 0) header = true;
      continue;
    }
    // Tested until one camera has been read; later lines go straight to ReadTextLine, whose
    // complaint is reported with the line number.
    if (read.empty() && !header &&
        !(tokens.size() >= 4 && AllDigits(tokens[0]) && CapitalName(tokens[1]) &&
          AllDigits(tokens[2]) && AllDigits(tokens[3]))) {
      return FileVerdict::kNotThisFormat;
    }
    FileCamera camera;
    const std::string why = ReadTextLine(tokens, camera);
    if (!why.empty()) {
      reason = "line " + std::to_string(lineNumber) + ": " + why;
      return FileVerdict::kRefused;
    }
    if (!ids.insert(camera.id).second) {
      reason =
          "line " + std::to_string(lineNumber) + ": the camera id " + camera.id + " is given twice";
      return FileVerdict::kRefused;
    }
    read.push_back(camera);
  }
  // Comments alone do not make a camera list unless the first was COLMAP's header.
  if (read.empty()) {
    if (!header) return FileVerdict::kNotThisFormat;
    reason = "it is a COLMAP camera list without a camera";
    return FileVerdict::kRefused;
  }
  cameras.swap(read);
  return FileVerdict::kRead;
}

FileVerdict ReadColmapBinaryCameras(const std::string& bytes, std::vector<FileCamera>& cameras,
                                    std::string& reason) {
  // At least 8 + 24 = 32 bytes, which also covers the reads at offsets 0 and 12 below.
  if (bytes.size() < 8 + kBinaryHead) return FileVerdict::kNotThisFormat;
  const std::uint64_t count = Little(bytes, 0, 8);
  // An upper bound on the count, as parameters take further room: 56 bytes allow (56 - 8) / 24 = 2
  // cameras. Dividing avoids the overflow that multiplying a huge count by 24 could cause.
  if (count == 0 || count > (bytes.size() - 8) / kBinaryHead) return FileVerdict::kNotThisFormat;
  // Offset 12 is the first camera's model id, after the 8-byte count and the 4-byte camera id.
  if (ModelWithId(static_cast<std::int32_t>(Little(bytes, 12, 4))) == nullptr) {
    return FileVerdict::kNotThisFormat;
  }
  std::vector<FileCamera> read;
  std::set<std::string> ids;
  std::size_t at = 8;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::string which = "camera " + std::to_string(i + 1) + " of " + std::to_string(count);
    // at never passes bytes.size(), because each advance follows a check like this one, so the
    // unsigned subtraction cannot wrap.
    if (bytes.size() - at < kBinaryHead) {
      reason = "it ends inside " + which + " (" + std::to_string(bytes.size()) + " bytes)";
      return FileVerdict::kRefused;
    }
    FileCamera camera;
    camera.id = std::to_string(Little(bytes, at, 4));
    const std::int32_t modelId = static_cast<std::int32_t>(Little(bytes, at + 4, 4));
    const std::uint64_t width = Little(bytes, at + 8, 8);
    const std::uint64_t height = Little(bytes, at + 16, 8);
    at += kBinaryHead;
    const ColmapModel* m = ModelWithId(modelId);
    if (m == nullptr) {
      reason = CameraNamed(camera.id) + " has the model id " + std::to_string(modelId) +
               ", not one of COLMAP's that the program can show";
      return FileVerdict::kRefused;
    }
    // The length of a record depends on its model, so an unknown id must be refused above: the
    // start of the next camera could not be found.
    const std::size_t size = static_cast<std::size_t>(m->count) * 8;
    if (bytes.size() - at < size) {
      reason = "it ends inside " + which + " (" + std::to_string(bytes.size()) + " bytes)";
      return FileVerdict::kRefused;
    }
    if (width > kLargestSide || height > kLargestSide) {
      reason = CameraNamed(camera.id) + " has an image size out of range";
      return FileVerdict::kRefused;
    }
    double params[12] = {};
    for (int p = 0; p < m->count; ++p)
      params[p] = LittleDouble(bytes, at + 8 * static_cast<std::size_t>(p));
    at += size;
    camera.width = static_cast<int>(width);
    camera.height = static_cast<int>(height);
    const std::string why = MakeCamera(*m, params, camera);
    if (!why.empty()) {
      reason = CameraNamed(camera.id) + ": " + why;
      return FileVerdict::kRefused;
    }
    if (!ids.insert(camera.id).second) {
      reason = "the camera id " + camera.id + " is given twice";
      return FileVerdict::kRefused;
    }
    read.push_back(camera);
  }
  // The records must use up the bytes exactly; anything left over refuses the list.
  if (at != bytes.size()) {
    reason = "it has " + std::to_string(bytes.size() - at) + " bytes after its " +
             std::to_string(count) + (count == 1 ? " camera" : " cameras");
    return FileVerdict::kRefused;
  }
  cameras.swap(read);
  return FileVerdict::kRead;
}

// FULL_OPENCV has room for eight lens terms, hence the limit for opencv; the other models accepted
// here do not depend on count.
bool ColmapHoldsModel(LensModelId model, int count) {
  return model == LensModelId::kBrown4 || model == LensModelId::kFisheye ||
         model == LensModelId::kFov || (model == LensModelId::kOpenCV && count <= 8);
}

std::string FormatColmapCameras(const FileCamera& c) {
  std::string id = "1";
  std::uint64_t number = 0;
  // An id such as "cam0" fails here and leaves the id at "1".
  if (WholeToken(c.id, std::numeric_limits<std::uint32_t>::max(), number))
    id = std::to_string(number);
  const char* name = "OPENCV";
  int terms = 4;
  if (c.model == LensModelId::kFisheye) {
    name = "OPENCV_FISHEYE";
  } else if (c.model == LensModelId::kOpenCV) {
    name = "FULL_OPENCV";
    // All eight are written whatever count is, because FULL_OPENCV needs 4 + 8 parameters. A
    // five-term lens set by SetOpenCvLens has zeros in the last three.
    terms = 8;
  } else if (c.model == LensModelId::kFov) {
    name = "FOV";
    terms = 1;
  }
  // The first line begins with the text that ReadColmapTextCameras recognises as the header.
  std::string text =
      "# Camera list with one line of data per camera:\n"
      "#   CAMERA_ID, MODEL, WIDTH, HEIGHT, PARAMS[]\n"
      "# Number of cameras: 1\n";
  // Adding 0.5 undoes the shift in MakeCamera: a cx of 319.5 is written as 320.
  text += id + " " + name + " " + FormatInt(c.width) + " " + FormatInt(c.height) + " " +
          FormatDouble17(c.fx) + " " + FormatDouble17(c.fy) + " " + FormatDouble17(c.cx + 0.5) +
          " " + FormatDouble17(c.cy + 0.5);
  for (int i = 0; i < terms; ++i) text += " " + FormatDouble17(c.params[i]);
  return text + "\n";
}
