#include "camera_files/camera_file.h"

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

#include <array>
#include <cctype>
#include <cstring>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <string_view>

#include "camera_files/basalt_file.h"
#include "camera_files/colmap_file.h"
#include "camera_files/kalibr_file.h"
#include "camera_files/ngp_file.h"
#include "camera_files/opencv_file.h"
#include "camera_files/orbslam3_file.h"
#include "camera_files/ros_file.h"
#include "camera_files/vins_file.h"
#include "settings/message_text.h"
#include "settings/regular_file.h"
#include "settings/stack_thread.h"

namespace {

// --- The readers ------------------------------------------------------------------------------
//
// One row per format, in the order they are asked. A reader that recognises its documents by a
// key only it has goes before one that takes any document with a few common keys (OpenCV's).

template <typename Tree>
using Reader = FileVerdict (*)(const Tree& tree, std::vector<FileCamera>& cameras,
                               std::string& reason);

template <typename Tree>
struct ReaderRow {
  const char* format;  // as messages name it
  Reader<Tree> read;
};

// Bytes that are not text (they hold NUL bytes).
const ReaderRow<std::string> kBinaryReaders[] = {
    {"COLMAP cameras.bin", ReadColmapBinaryCameras},
};

// Trees cv::FileStorage parsed (YAML with a "%YAML" line, JSON, XML).
const ReaderRow<cv::FileNode> kStorageReaders[] = {
    {"ORB-SLAM3 settings", ReadOrbSlam3Cameras},
    {"VINS camera", ReadVinsCameras},
    {"OpenCV", ReadOpenCvCameras},
};

// JSON documents (nlohmann), for JSON that no FileStorage reader claimed.
const ReaderRow<nlohmann::json> kJsonReaders[] = {
    {"Basalt calibration", ReadBasaltCameras},
    {"instant-ngp transforms", ReadNgpCameras},
};

// Plain text, before it is tried as YAML.
const ReaderRow<std::string> kTextReaders[] = {
    {"COLMAP cameras.txt", ReadColmapTextCameras},
};

// YAML documents (yaml-cpp).
const ReaderRow<YAML::Node> kYamlReaders[] = {
    {"Kalibr camchain", ReadKalibrCameras},
    {"ROS camera_info", ReadRosCameras},
};

const char kNoKnownFormat[] =
    "it is not a camera file of a format the program reads (OpenCV YAML, XML or JSON, ROS "
    "camera_info, COLMAP cameras.txt or cameras.bin, Kalibr camchain, Basalt calibration.json, "
    "ORB-SLAM3 settings, VINS camera YAML, instant-ngp transforms.json)";

// What the readers of a table said: claimed is false when none claimed the tree.
struct Outcome {
  bool claimed = false;
  bool read = false;
  std::string reason;
  std::string format;
  std::vector<FileCamera> cameras;
};

template <typename Tree, typename Rows>
Outcome AskReaders(const Rows& rows, const Tree& tree) {
  Outcome outcome;
  for (const auto& row : rows) {
    std::vector<FileCamera> cameras;
    std::string reason;
    const FileVerdict verdict = row.read(tree, cameras, reason);
    if (verdict == FileVerdict::kNotThisFormat) continue;
    outcome.claimed = true;
    outcome.format = row.format;
    if (verdict == FileVerdict::kRead && !cameras.empty()) {
      outcome.read = true;
      outcome.cameras.swap(cameras);
    } else {
      outcome.reason = reason.empty() ? "it holds no camera" : reason;
    }
    break;
  }
  return outcome;
}

// --- Text for messages ----------------------------------------------------------------------

// strerror's text, starting in lower case to fit inside a sentence.
std::string ErrorText(int error) {
  char buffer[256];
  std::string text = strerror_r(error, buffer, sizeof buffer);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
      !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

// --- Reading the bytes ----------------------------------------------------------------------

// Reads the regular file at path into content. Empty when it worked, otherwise why not. A folder,
// a device, a pipe or a socket is refused after an open that cannot block.
std::string ReadRegularFile(const std::string& path, std::string& content) {
  const WholeFile read = ReadWholeRegularFile(path, kMaxCameraFileBytes, content);
  switch (read.problem) {
    case WholeFile::kRead:
      return {};
    case WholeFile::kCannotOpen:
      return "it cannot be opened (" + ErrorText(read.error) + ")";
    case WholeFile::kFolder:
      return "it is a folder, not a file";
    case WholeFile::kSpecial:
      return "it is not a regular file but a device, a pipe or a socket";
    case WholeFile::kTooLarge:
      return "it is larger than " + std::to_string(kMaxCameraFileBytes >> 20) +
             " MiB, far too large for a calibration file";
    case WholeFile::kCannotRead:
      return "it cannot be read (" + ErrorText(read.error) + ")";
  }
  return {};
}

bool StartsWith(const std::string& text, std::size_t at, const char* prefix) {
  return text.compare(at, std::strlen(prefix), prefix) == 0;
}

// Length of a UTF-8 byte order mark at the start of text (FileStorage and yaml-cpp skip it).
std::size_t BomLength(const std::string& text) {
  return StartsWith(text, 0, "\xEF\xBB\xBF") ? 3 : 0;
}

// --- Nesting ----------------------------------------------------------------------------------
//
// OpenCV's parsers recurse once per level and have no limit of their own: 40 000 nested '['
// overflow an 8 MiB stack. They therefore run on a thread whose stack fits the deepest text of the
// size handed to them (RunWithStack): each level takes at least one byte of the text, and a level
// of OpenCV 4.6's parsers takes at most 257 bytes of stack (YAML "["; JSON "[" 161, XML "<a>" 401
// for three bytes, YAML "- " 256 for two), so 512 bytes of stack per byte of text fit any text with
// room to spare. Nothing about the text is predicted. yaml-cpp stops itself (YAML::DeepRecursion)
// well within what its stack allows and runs on such a thread as well, as does nlohmann's parser.

// Deepest nesting of collections a FileStorage tree may have; a deeper one is refused once read.
constexpr int kMaxNesting = 64;

// Bytes of stack per byte of text given to the parsers.
constexpr std::size_t kParserStackPerByte = 512;

// What a thread for a parse could not be had for: one line.
const char kNoParserThread[] =
    "there is not enough memory to read it (no thread with a stack for its parser)";

// The parser cv::FileStorage picks from the first bytes, after a UTF-8 byte order mark.
enum class CvFormat { kNone, kYaml, kJson, kXml };

CvFormat CvFormatOf(const std::string& text) {
  const std::size_t at = BomLength(text);
  if (StartsWith(text, at, "%YAML")) return CvFormat::kYaml;
  if (StartsWith(text, at, "{")) return CvFormat::kJson;
  if (StartsWith(text, at, "<?xml")) return CvFormat::kXml;
  return CvFormat::kNone;
}

const char* FormatName(CvFormat format) {
  switch (format) {
    case CvFormat::kYaml:
      return "YAML";
    case CvFormat::kJson:
      return "JSON";
    case CvFormat::kXml:
      return "XML";
    case CvFormat::kNone:
      break;
  }
  return "";
}

// Whether the tree OpenCV read nests deeper than kMaxNesting levels (the root's collection being
// the first). Walked without recursion, and only as deep as the limit.
bool NestsTooDeep(const cv::FileNode& root) {
  struct Open {
    cv::FileNodeIterator next;
    cv::FileNodeIterator end;
  };
  if (!root.isMap() && !root.isSeq()) return false;
  std::vector<Open> open;
  open.push_back({root.begin(), root.end()});
  while (!open.empty()) {
    Open& top = open.back();
    if (top.next == top.end) {
      open.pop_back();
      continue;
    }
    const cv::FileNode node = *top.next;
    ++top.next;
    if (node.isMap() || node.isSeq()) {
      if (static_cast<int>(open.size()) >= kMaxNesting) return true;
      open.push_back({node.begin(), node.end()});
    }
  }
  return false;
}

// True when XML text ends with an '=' and white space only. OpenCV 4.6's XML parser skips the white
// space after an attribute's '=' and then reads through the null pointer its line reader returns
// at the end of the text: a crash, not an exception. A valid file ends with its closing tag.
bool XmlEndsAfterEquals(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return end > 0 && text[end - 1] == '=';
}

// --- Documents --------------------------------------------------------------------------------
//
// OpenCV's YAML reader loops forever on some text after its first document: it steps three bytes
// past where the document ended (expecting "---" or "...") and then waits for a "---" that never
// comes when it stands on any other '-'. A document ends early when its top level starts right of
// a later line ("---a: 1\ncam-\n"), when a tag moves it right ("!!opencv-matrix - 0\na: -\n"),
// after a top level in flow style ("{a: 1}\nabc-"), or at a "..." or "---" line. The files OpenCV
// writes hold one document whose top level starts at the left margin on the line after "---";
// only text laid out like that is given to it.
bool OneDocumentFromLeftMargin(const std::string& text) {
  bool marker = false;
  bool content = false;
  std::size_t start = BomLength(text);
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    const std::size_t first = line.find_first_not_of(" \r");
    if (first == std::string_view::npos || line[first] == '#') continue;
    const bool atMargin = first == 0;
    const bool documentMark =
        atMargin && (line.substr(0, 3) == "---" || line.substr(0, 3) == "...");
    if (content) {
      if (documentMark) return false;
      continue;
    }
    if (atMargin && line[0] == '%') continue;
    if (documentMark && !marker && line[0] == '-') {
      const std::size_t after = line.find_first_not_of(" \r", 3);
      if (after != std::string_view::npos && line[after] != '#') return false;
      marker = true;
      continue;
    }
    if (!atMargin || documentMark || line[0] == '{' || line[0] == '[' || line[0] == '!') {
      return false;
    }
    content = true;
  }
  return true;
}

// The line and the text of a FileStorage parse error (its function field reads
// "<name>(<line>): <text>"), as " (line N: text)"; empty when it has none.
std::string ParseErrorDetail(const cv::Exception& e) {
  const std::string& where = e.func;
  std::size_t close = where.rfind("): ");
  while (close != std::string::npos && close > 0) {
    std::size_t open = close;
    while (open > 0 && std::isdigit(static_cast<unsigned char>(where[open - 1]))) --open;
    if (open < close && open > 0 && where[open - 1] == '(') {
      return " (line " + where.substr(open, std::min<std::size_t>(close - open, 9)) + ": " +
             PrintableText(where.substr(close + 3, 60)) + ")";
    }
    if (close == 0) break;
    close = where.rfind("): ", close - 1);
  }
  return {};
}

// Recognises and reads content: an outcome that is claimed (read or refused), or unclaimed with a
// reason why no reader took it.
Outcome ReadContent(const std::string& content) {
  Outcome none;
  const auto refused = [](const std::string& reason) {
    Outcome outcome;
    outcome.claimed = true;
    outcome.reason = reason;
    return outcome;
  };
  if (content.empty()) return refused("it is empty");
  if (content.find('\0') != std::string::npos) {
    Outcome binary = AskReaders<std::string>(kBinaryReaders, content);
    if (binary.claimed) return binary;
    return refused("it is not a text file (it holds NUL bytes)");
  }
  const CvFormat format = CvFormatOf(content);
  const std::size_t stackBytes = ParserStackBytes(content.size(), kParserStackPerByte);
  const std::string tooDeep = "it nests more than " + std::to_string(kMaxNesting) +
                              " levels deep, far deeper than a calibration file";
  if (format == CvFormat::kXml && XmlEndsAfterEquals(content)) {
    return refused(
        "it is not a valid OpenCV XML file: it ends after an '=', in the middle of a tag");
  }
  if (format == CvFormat::kNone) {
    Outcome text = AskReaders<std::string>(kTextReaders, content);
    if (text.claimed) return text;
  }

  // FileStorage first, where it reads the text. A file that FileStorage reads as JSON or as YAML
  // with a standard "%YAML 1.x" header but cannot parse, or that none of its readers claims, may
  // still be JSON or YAML beyond OpenCV's subset (a ROS file written in flow style): the JSON and
  // yaml-cpp readers are asked next. When they fail too, a JSON file gets OpenCV's error (it was
  // read as JSON), a YAML file yaml-cpp's.
  const bool openCvHeader = StartsWith(content, BomLength(content), "%YAML:");
  std::string openCvError;
  if (format == CvFormat::kYaml && !OneDocumentFromLeftMargin(content)) {
    openCvError =
        "it is not a valid OpenCV YAML file: OpenCV reads one document whose top level starts at "
        "the left margin";
    if (openCvHeader) return refused(openCvError);
  } else if (format != CvFormat::kNone) {
    cv::FileStorage storage;
    bool opened = false;
    std::string parseDetail;
    bool parsed = true;
    const bool ran = RunWithStack(stackBytes, [&]() {
      try {
        opened = storage.open(content, cv::FileStorage::READ | cv::FileStorage::MEMORY);
      } catch (const cv::Exception& e) {
        parsed = false;
        parseDetail = ParseErrorDetail(e);
      }
    });
    if (!ran) return refused(kNoParserThread);
    if (!parsed) {
      openCvError = std::string("it is not a valid OpenCV ") + FormatName(format) +
                    " file: OpenCV cannot parse it" + parseDetail;
      if (format == CvFormat::kXml) return refused(openCvError);
    }
    if (opened) {
      try {
        const cv::FileNode root = storage.root();
        if (NestsTooDeep(root)) return refused(tooDeep);
        Outcome read = AskReaders<cv::FileNode>(kStorageReaders, root);
        if (read.claimed) return read;
      } catch (const cv::Exception&) {
        return refused("OpenCV failed while reading it");
      }
      if (format == CvFormat::kXml) return refused(kNoKnownFormat);
    }
  }

  if (format == CvFormat::kJson) {
    Outcome read;
    const bool ran = RunWithStack(stackBytes, [&]() {
      const nlohmann::json root = nlohmann::json::parse(content, nullptr, false);
      if (!root.is_discarded()) read = AskReaders<nlohmann::json>(kJsonReaders, root);
    });
    if (!ran) return refused(kNoParserThread);
    if (read.claimed) return read;
  }

  if (content.size() > kMaxYamlCppBytes) {
    if (!openCvError.empty()) return refused(openCvError);
    if (openCvHeader) return refused(kNoKnownFormat);
    return refused("it is larger than " + std::to_string(kMaxYamlCppBytes >> 10) +
                   " KiB, far too large for a ROS camera_info file");
  }
  // Kalibr's and OpenVINS's YAML files often start with OpenCV's "%YAML:1.0" line, which is no
  // YAML directive: yaml-cpp reads them with that line as a comment (same length, same lines).
  std::string yaml;
  if (openCvHeader) {
    yaml = content;
    yaml[BomLength(content)] = '#';
  }
  const std::string& yamlText = openCvHeader ? yaml : content;
  YAML::Node root;
  try {
    if (!RunWithStack(
            stackBytes, [&]() { return YAML::Load(yamlText); }, root)) {
      return refused(kNoParserThread);
    }
  } catch (const YAML::DeepRecursion& e) {
    return refused("it nests deeper than the YAML reader follows (at line " +
                   std::to_string(e.mark.line + 1) + "), far deeper than a calibration file");
  } catch (const YAML::Exception& e) {
    if ((format == CvFormat::kJson || openCvHeader) && !openCvError.empty()) {
      return refused(openCvError);
    }
    if (openCvHeader) return refused(kNoKnownFormat);
    return refused(std::string(kNoKnownFormat) + " (YAML error at line " +
                   std::to_string(e.mark.line + 1) + ", column " +
                   std::to_string(e.mark.column + 1) + ": " + PrintableText(e.msg.substr(0, 60)) +
                   ")");
  }
  Outcome read = AskReaders<YAML::Node>(kYamlReaders, root);
  // A file with OpenCV's header that OpenCV cannot parse is taken from yaml-cpp only when a
  // reader reads it; otherwise OpenCV's own error says best what is wrong.
  const bool openCvFailed = openCvHeader && !openCvError.empty();
  if (read.claimed && (read.read || !openCvFailed)) return read;
  if (openCvFailed) return refused(openCvError);
  return refused(kNoKnownFormat);
}

}  // namespace

bool ReadCameraFile(const std::string& path, std::vector<FileCamera>& cameras, std::string& format,
                    std::string& reason) {
  std::string why;
  try {
    std::string content;
    why = ReadRegularFile(path, content);
    if (why.empty()) {
      Outcome outcome = ReadContent(content);
      if (outcome.read) {
        cameras.swap(outcome.cameras);
        format = outcome.format;
        return true;
      }
      why = outcome.reason;
    }
  } catch (const cv::Exception&) {
    why = "OpenCV failed while reading it";
  } catch (const YAML::Exception& e) {
    why = "it could not be read as YAML (" + PrintableText(e.msg.substr(0, 60)) + ")";
  } catch (const std::exception& e) {
    why = "reading it failed (" + PrintableText(std::string(e.what()).substr(0, 60)) + ")";
  }
  reason.swap(why);
  return false;
}
