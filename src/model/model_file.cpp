#include "model/model_file.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <system_error>
#include <utility>
#include <vector>

#include "settings/message_text.h"
#include "settings/number_text.h"
#include "settings/regular_file.h"

namespace {

// Why a file was refused, and at which line (0: the file as a whole).
struct Refusal {
  std::size_t line = 0;
  std::string reason;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The lines of a text, numbered from 1. A line ends at "\n", "\r\n" or a lone "\r". The text is
// in memory, or read from a file a piece at a time as its lines are asked for; either way nothing
// is read beyond the piece that holds the end of the line returned.
class Lines {
 public:
  enum Problem {
    kNone,
    kTooLarge,    // the file holds more than its limit (it grew after its size was taken)
    kCannotRead,  // a read failed; Error() is errno
  };

  // The lines of text.
  explicit Lines(std::string_view text) : text_(text), atEnd_(true) {}
  // The lines of the file open as fd, of which at most maxBytes are read.
  Lines(int fd, std::size_t maxBytes) : fd_(fd), maxBytes_(maxBytes) {}

  // The next line; false at the end of the text, or when the file could not be read on (Failure).
  bool Next(std::string_view& line) {
    while (true) {
      const std::size_t length = text_.size() - position_;
      if (length > 0) {
        const char* const start = text_.data() + position_;
        std::size_t end = length;
        if (const void* n = std::memchr(start + searched_, '\n', length - searched_)) {
          end = static_cast<std::size_t>(static_cast<const char*>(n) - start);
        }
        if (const void* r = std::memchr(start + searched_, '\r', end - searched_)) {
          end = static_cast<std::size_t>(static_cast<const char*>(r) - start);
        }
        // A line is whole at its end, or at a "\r" whose next character is known.
        if (end < length ? (start[end] == '\n' || end + 1 < length || atEnd_) : atEnd_) {
          line = std::string_view(start, end);
          position_ += std::min(end + 1, length);
          if (end + 1 < length && start[end] == '\r' && start[end + 1] == '\n') ++position_;
          searched_ = 0;
          ++number_;
          return true;
        }
        searched_ = end;  // no line end before it
      }
      if (atEnd_ || !ReadPiece()) return false;
    }
  }
  std::size_t Number() const { return number_; }
  Problem Failure() const { return problem_; }
  int Error() const { return error_; }

 private:
  // Reads the next piece of the file behind the part of it not yet returned; false when it could
  // not.
  bool ReadPiece() {
    const std::size_t left = text_.size() - position_;
    if (position_ > 0) std::memmove(buffer_.data(), text_.data() + position_, left);
    position_ = 0;
    text_ = std::string_view(buffer_.data(), left);
    // A line longer than a piece makes the buffer grow; it doubles, so that each byte of the line
    // is moved and searched a few times at most.
    if (buffer_.size() - left < kModelReadPieceBytes) {
      buffer_.resize(std::max(2 * buffer_.size(), left + kModelReadPieceBytes));
      text_ = std::string_view(buffer_.data(), left);
    }
    while (true) {
      const ssize_t n = read(fd_, buffer_.data() + left, kModelReadPieceBytes);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        problem_ = kCannotRead;
        error_ = errno;
        return false;
      }
      read_ += static_cast<std::size_t>(n);
      if (read_ > maxBytes_) {
        problem_ = kTooLarge;
        return false;
      }
      atEnd_ = n == 0;
      text_ = std::string_view(buffer_.data(), left + static_cast<std::size_t>(n));
      return true;
    }
  }

  std::string_view text_;     // what is in memory: the whole text, or the part of the file read
  std::size_t position_ = 0;  // where the next line starts in text_
  std::size_t searched_ = 0;  // how far past position_ no line end was found
  std::size_t number_ = 0;
  bool atEnd_ = false;  // text_ runs to the end of the text
  int fd_ = -1;
  std::size_t maxBytes_ = 0;
  std::size_t read_ = 0;
  std::string buffer_;
  Problem problem_ = kNone;
  int error_ = 0;
};

// The next run of characters other than blanks in line, from p on; empty at the end.
std::string_view NextField(std::string_view line, std::size_t& p) {
  while (p < line.size() && IsBlank(line[p])) ++p;
  const std::size_t start = p;
  while (p < line.size() && !IsBlank(line[p])) ++p;
  return line.substr(start, p - start);
}

enum class NumberRead { kOk, kNotANumber, kNotFinite };

// The whole of text as a decimal number, rounded to the nearest double as strtod does in the "C"
// locale (a leading '+' allowed).
NumberRead ReadNumber(std::string_view text, double& value) {
  const char* p = text.data();
  const char* const end = p + text.size();
  if (p != end && *p == '+') {
    ++p;
    if (p != end && (*p == '+' || *p == '-')) return NumberRead::kNotANumber;
  }
  double read = 0.0;
  const std::from_chars_result r = std::from_chars(p, end, read, std::chars_format::general);
  if (r.ptr != end || p == end) return NumberRead::kNotANumber;
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond the range of double, or below it: from_chars leaves the value alone, strtod gives
    // infinity, or zero or a subnormal number.
    const std::string copy(text);
    if (ScanDouble(copy.c_str(), copy.size(), read) != copy.size()) return NumberRead::kNotANumber;
  } else if (r.ec != std::errc()) {
    return NumberRead::kNotANumber;
  }
  value = read;
  return std::isfinite(read) ? NumberRead::kOk : NumberRead::kNotFinite;
}

// A field that must be a finite coordinate.
bool ReadCoordinate(std::string_view field, double& value, Refusal& refusal) {
  switch (ReadNumber(field, value)) {
    case NumberRead::kOk:
      return true;
    case NumberRead::kNotANumber:
      refusal.reason = QuotedPiece(field) + " is not a number";
      return false;
    case NumberRead::kNotFinite:
      refusal.reason = "the coordinate " + QuotedPiece(field) + " is not finite";
      return false;
  }
  return false;
}

// An optionally signed run of decimal digits at text[p...]; huge values are held at 10^13.
bool ReadInteger(std::string_view text, std::size_t& p, long long& value) {
  bool negative = false;
  if (p < text.size() && (text[p] == '-' || text[p] == '+')) negative = text[p++] == '-';
  const std::size_t start = p;
  long long v = 0;
  while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
    if (v < 10000000000000LL) v = v * 10 + (text[p] - '0');
    ++p;
  }
  if (p == start) return false;
  value = negative ? -v : v;
  return true;
}

// A vertex reference i, i/j, i//k or i/j/k. vertex is the index as written; false with a reason
// when the field is no such reference or j or k is 0.
bool ReadReference(std::string_view field, long long& vertex, Refusal& refusal) {
  std::size_t p = 0;
  long long other = 0;
  bool ok = ReadInteger(field, p, vertex);
  if (ok && p < field.size()) {
    ok = field[p++] == '/';
    if (ok && p < field.size() && field[p] == '/') {
      ++p;
      ok = ReadInteger(field, p, other) && other != 0;
    } else if (ok) {
      ok = ReadInteger(field, p, other) && other != 0;
      if (ok && p < field.size()) {
        ok = field[p++] == '/' && ReadInteger(field, p, other) && other != 0;
      }
    }
    ok = ok && p == field.size();
  }
  if (!ok)
    refusal.reason = QuotedPiece(field) + " is not a vertex reference (i, i/j, i//k or i/j/k)";
  return ok;
}

// How many of the edges below a face or polyline gave, and where it stands.
struct ObjRecord {
  std::uint32_t line = 0;  // a file of at most kMaxModelFileBytes has fewer lines than 2^32
  int segments = 0;        // its sides or segments between two different vertices
};

// The OBJ text as the scan read it: the vertices, and every face side and polyline segment
// between two different vertices, in the file's order, with the record each came from.
struct ObjScan {
  std::vector<Point3D> points;
  std::vector<int> from;  // 0-based vertices
  std::vector<int> to;
  std::vector<ObjRecord> records;
  std::size_t rawEdges = 0;  // face sides and polyline segments, those of one vertex included
};

// Most face sides and polyline segments, duplicates included: each distinct edge of a closed
// mesh comes twice, and a model may have kMaxModelElements distinct edges, with room to spare.
constexpr std::size_t kMaxRawSegments = 4 * static_cast<std::size_t>(kMaxModelElements);

bool IsOneOf(std::string_view word, std::initializer_list<const char*> words) {
  for (const char* w : words) {
    if (word == w) return true;
  }
  return false;
}

// The statements of the OBJ format that carry nothing drawn here.
bool IgnoredObjStatement(std::string_view word) {
  return IsOneOf(word,
                 {"vt",     "vn",         "vp",        "g",        "o",        "s",    "usemtl",
                  "mtllib", "cstype",     "deg",       "bmat",     "step",     "curv", "curv2",
                  "surf",   "parm",       "trim",      "hole",     "scrv",     "sp",   "end",
                  "con",    "mg",         "bevel",     "c_interp", "d_interp", "lod",  "maplib",
                  "usemap", "shadow_obj", "trace_obj", "ctech",    "stech"});
}

// Checks the references of an f, l or p record and appends the vertices (0-based) to out.
bool ReadReferences(std::string_view line, std::size_t p, std::size_t vertexCount,
                    std::vector<int>& out, Refusal& refusal) {
  for (std::string_view field = NextField(line, p); !field.empty(); field = NextField(line, p)) {
    long long index = 0;
    if (!ReadReference(field, index, refusal)) return false;
    const long long defined = static_cast<long long>(vertexCount);
    if (index == 0) {
      refusal.reason = "vertex index 0 (OBJ counts vertices from 1)";
      return false;
    }
    if (index > defined || -index > defined) {
      refusal.reason = "vertex index " + std::string(field.substr(0, field.find('/'))) +
                       " names no vertex: " + std::to_string(defined) +
                       (defined == 1 ? " is" : " are") + " defined above it";
      return false;
    }
    out.push_back(static_cast<int>(index > 0 ? index - 1 : defined + index));
  }
  return true;
}

// True when lines were read to the end of their text; false with a reason otherwise.
bool ReadToTheEnd(const Lines& lines, Refusal& refusal) {
  refusal.line = 0;
  switch (lines.Failure()) {
    case Lines::kNone:
      return true;
    case Lines::kTooLarge:
      refusal.reason = "it is larger than " + std::to_string(kMaxModelFileBytes >> 20) + " MiB";
      return false;
    case Lines::kCannotRead:
      refusal.reason = std::string("it cannot be read (") + std::strerror(lines.Error()) + ")";
      return false;
  }
  return false;
}

bool ScanObj(Lines& lines, ObjScan& scan, Refusal& refusal) {
  std::string_view line;
  std::vector<int> face;
  while (lines.Next(line)) {
    refusal.line = lines.Number();
    std::size_t p = 0;
    const std::string_view word = NextField(line, p);
    if (word.empty() || word[0] == '#') continue;
    if (word == "v") {
      double values[7];
      int count = 0;
      for (std::string_view field = NextField(line, p); !field.empty();
           field = NextField(line, p)) {
        if (count == 7 || !ReadCoordinate(field, values[count], refusal)) {
          if (count == 7) refusal.reason = "a vertex has at most 7 numbers";
          return false;
        }
        ++count;
      }
      if (count != 3 && count != 4 && count != 6) {
        refusal.reason = "a vertex needs x y z (then w, or r g b), not " + std::to_string(count) +
                         (count == 1 ? " number" : " numbers");
        return false;
      }
      if (scan.points.size() == static_cast<std::size_t>(kMaxModelElements)) {
        refusal.reason = "more than " + std::to_string(kMaxModelElements) + " vertices";
        return false;
      }
      scan.points.push_back({values[0], values[1], values[2]});
    } else if (word == "f" || word == "l" || word == "p") {
      face.clear();
      if (!ReadReferences(line, p, scan.points.size(), face, refusal)) return false;
      const bool isFace = word == "f";
      const int count = static_cast<int>(face.size());
      if (word == "p") continue;  // points are drawn as the vertices they are
      if (count < 2) {
        refusal.reason = std::string(isFace ? "a face" : "a polyline") +
                         " needs at least two vertices, not " + std::to_string(count);
        return false;
      }
      if (isFace && count > kMaxFaceVertices) {
        refusal.reason = "a face of " + std::to_string(count) + " vertices: at most " +
                         std::to_string(kMaxFaceVertices) + " are read";
        return false;
      }
      const int segments = isFace ? count : count - 1;
      scan.rawEdges += static_cast<std::size_t>(segments);
      if (scan.rawEdges > kMaxRawSegments) {
        refusal.reason =
            "more than " + std::to_string(kMaxRawSegments) + " face sides and polyline segments";
        return false;
      }
      ObjRecord record{static_cast<std::uint32_t>(refusal.line), 0};
      for (int k = 0; k < segments; ++k) {
        const int a = face[k];
        const int b = face[(k + 1) % count];
        if (a == b) continue;
        scan.from.push_back(a);
        scan.to.push_back(b);
        ++record.segments;
      }
      scan.records.push_back(record);
    } else if (!IgnoredObjStatement(word)) {
      refusal.reason = QuotedPiece(word) + " is not an OBJ record";
      return false;
    }
  }
  return ReadToTheEnd(lines, refusal);
}

bool ScanPointList(Lines& lines, std::vector<Point3D>& points, Refusal& refusal) {
  std::string_view line;
  while (lines.Next(line)) {
    refusal.line = lines.Number();
    std::size_t p = 0;
    while (p < line.size() && IsBlank(line[p])) ++p;
    if (p == line.size() || line[p] == '#') continue;
    double values[3];
    int count = 0;
    while (true) {
      // A number runs to a blank, a comma or the end of the line.
      const std::size_t start = p;
      while (p < line.size() && !IsBlank(line[p]) && line[p] != ',') ++p;
      const std::string_view field = line.substr(start, p - start);
      if (count == 3) {
        refusal.reason = "a point needs x y z, but " + QuotedPiece(line.substr(start)) + " follows";
        return false;
      }
      if (field.empty()) {
        refusal.reason = "a number is missing before " + QuotedPiece(line.substr(start));
        return false;
      }
      if (!ReadCoordinate(field, values[count], refusal)) return false;
      ++count;
      // Between two numbers: blanks, or one comma with blanks around it.
      while (p < line.size() && IsBlank(line[p])) ++p;
      if (p < line.size() && line[p] == ',') {
        ++p;
        while (p < line.size() && IsBlank(line[p])) ++p;
        if (p == line.size()) {
          refusal.reason = "a number is missing after the last comma";
          return false;
        }
      }
      if (p == line.size()) break;
    }
    if (count != 3) {
      refusal.reason = "a point needs x y z, not " + std::to_string(count) +
                       (count == 1 ? " number" : " numbers");
      return false;
    }
    if (points.size() == static_cast<std::size_t>(kMaxModelElements)) {
      refusal.reason = "more than " + std::to_string(kMaxModelElements) + " points";
      return false;
    }
    points.push_back({values[0], values[1], values[2]});
  }
  return ReadToTheEnd(lines, refusal);
}

// The edges of the segments of scan into object, whose points are the scan's: each pair of
// vertices once, as the file first names it.
bool BuildObj(const ObjScan& scan, WireObject& object, Refusal& refusal) {
  const int vertexCount = static_cast<int>(object.points.size());
  const std::vector<int>& rawFrom = scan.from;
  const std::vector<int>& rawTo = scan.to;

  // The first of each pair of vertices, in either direction: the segments are sorted stably by
  // their smaller vertex (counting sort), and within each such bucket the first segment to each
  // larger vertex is kept. Linear in the segments and vertices, whatever the model.
  const std::size_t raw = rawFrom.size();
  std::vector<int> start(static_cast<std::size_t>(vertexCount) + 1, 0);
  for (std::size_t i = 0; i < raw; ++i) ++start[std::min(rawFrom[i], rawTo[i]) + 1];
  for (int v = 0; v < vertexCount; ++v) start[v + 1] += start[v];
  std::vector<int> order(raw);
  {
    std::vector<int> next(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < raw; ++i) {
      order[next[std::min(rawFrom[i], rawTo[i])]++] = static_cast<int>(i);
    }
  }
  std::vector<unsigned char> keep(raw, 0);
  {
    std::vector<int> lastBucket(static_cast<std::size_t>(vertexCount), -1);
    for (int lo = 0; lo < vertexCount; ++lo) {
      for (int k = start[lo]; k < start[lo + 1]; ++k) {
        const int i = order[k];
        const int hi = std::max(rawFrom[i], rawTo[i]);
        if (lastBucket[hi] == lo) continue;
        lastBucket[hi] = lo;
        keep[i] = 1;
      }
    }
  }
  std::vector<Edge> edges;
  edges.reserve(std::min(raw, static_cast<std::size_t>(kMaxModelElements)));
  std::size_t i = 0;
  for (std::size_t r = 0; r < scan.records.size(); ++r) {
    for (int k = 0; k < scan.records[r].segments; ++k, ++i) {
      if (keep[i] == 0) continue;
      if (edges.size() == static_cast<std::size_t>(kMaxModelElements)) {
        refusal.line = scan.records[r].line;
        refusal.reason = "more than " + std::to_string(kMaxModelElements) + " distinct edges";
        return false;
      }
      edges.push_back({rawFrom[i], rawTo[i], EDGE_SEGMENT});
    }
  }
  refusal.line = 0;
  object.edges = std::move(edges);
  object.numEdges = static_cast<int>(object.edges.size());
  return true;
}

std::string LastPart(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return PrintableText(slash == std::string::npos ? path : path.substr(slash + 1));
}

std::string Refused(const std::string& path, const Refusal& refusal) {
  std::string text = "the model file '" + PrintableText(path) + "' was not loaded: ";
  if (refusal.line > 0) text += "line " + std::to_string(refusal.line) + ": ";
  return text + refusal.reason + ".";
}

// The regular file at path, open for reading as fd, if it holds at most kMaxModelFileBytes by its
// size; false with a reason otherwise.
bool OpenModelFile(const std::string& path, int& fd, Refusal& refusal) {
  const RegularFile file = OpenRegularFile(path);
  switch (file.problem) {
    case RegularFile::kOpened:
      break;
    case RegularFile::kCannotOpen:
      refusal.reason = std::string("it cannot be opened (") + std::strerror(file.error) + ")";
      return false;
    case RegularFile::kFolder:
      refusal.reason = "it is a folder";
      return false;
    case RegularFile::kSpecial:
      refusal.reason = "it is not a regular file";
      return false;
  }
  if (file.info.st_size < 0 ||
      static_cast<unsigned long long>(file.info.st_size) > kMaxModelFileBytes) {
    close(file.fd);
    refusal.reason = "it is larger than " + std::to_string(kMaxModelFileBytes >> 20) + " MiB";
    return false;
  }
  fd = file.fd;
  return true;
}

// Reads the model of lines into model as ReadModelText does.
bool ReadModelLines(Lines& lines, ModelFormat format, const std::string& path, WireModel& model,
                    std::string& message) {
  Refusal refusal;
  try {
    WireModel loaded;
    bool ok = false;
    if (format == ModelFormat::kObj) {
      ObjScan scan;
      ok = ScanObj(lines, scan, refusal);
      if (ok) {
        loaded.object.points = std::move(scan.points);
        ok = BuildObj(scan, loaded.object, refusal);
      }
    } else {
      ok = ScanPointList(lines, loaded.object.points, refusal);
    }
    if (ok && loaded.object.points.empty()) {
      refusal.line = 0;
      refusal.reason = "it holds no point";
      ok = false;
    }
    if (ok) {
      WireObject& object = loaded.object;
      object.numPoints = static_cast<int>(object.points.size());
      object.hidden.assign(object.points.size(), false);
      loaded.pointSet = object.edges.empty();
      loaded.name = LastPart(path);
      model = std::move(loaded);
      message.clear();
      return true;
    }
  } catch (const std::bad_alloc&) {
    refusal = {0, "there is not enough memory to hold it"};
  } catch (const std::exception& e) {
    refusal = {0, "reading it failed (" + PrintableText(std::string(e.what()).substr(0, 60)) + ")"};
  }
  message = Refused(path, refusal);
  return false;
}

}  // namespace

bool ModelFormatOf(const std::string& path, ModelFormat& format) {
  const std::size_t dot = path.find_last_of("./");
  if (dot == std::string::npos || path[dot] != '.' || dot == 0 || path[dot - 1] == '/') {
    return false;
  }
  std::string ending = path.substr(dot + 1);
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ending == "obj") {
    format = ModelFormat::kObj;
    return true;
  }
  if (ending == "xyz" || ending == "csv" || ending == "txt") {
    format = ModelFormat::kPointList;
    return true;
  }
  return false;
}

bool ReadModelText(std::string_view text, ModelFormat format, const std::string& path,
                   WireModel& model, std::string& message) {
  Lines lines(text);
  return ReadModelLines(lines, format, path, model, message);
}

bool ReadModelFile(const std::string& path, WireModel& model, std::string& message) {
  ModelFormat format = ModelFormat::kObj;
  Refusal refusal;
  if (!ModelFormatOf(path, format)) {
    refusal.reason =
        "it is neither an OBJ file (.obj) nor a point list (.xyz, .csv, .txt) by its name";
    message = Refused(path, refusal);
    return false;
  }
  int fd = -1;
  if (!OpenModelFile(path, fd, refusal)) {
    message = Refused(path, refusal);
    return false;
  }
  Lines lines(fd, kMaxModelFileBytes);
  const bool loaded = ReadModelLines(lines, format, path, model, message);
  close(fd);
  return loaded;
}
