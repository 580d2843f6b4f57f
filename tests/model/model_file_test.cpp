// The model reader: every refusal of its table with its exact one-line message (the file, the line
// and the reason), the model untouched; a refusal that reads nothing past its line; OBJ files
// written by an independent writer (a Python script that counts the distinct edges itself) with
// faces, polylines, negative indices and shared edges; coordinates read to the nearest double as
// strtod reads them; edges numbered and directed as the file first names them; point lists in both
// spellings; and the fit to the unit box.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/model_file.h"
#include "scene/objects.h"
#include "support/test_support.h"

namespace {

// A model that a refusal must leave exactly as it was.
WireModel Sentinel() {
  WireModel model;
  model.name = "before";
  model.object.AddPoint({7, 8, 9});
  return model;
}

void ExpectUntouched(const WireModel& model) {
  EXPECT_EQ(model.name, "before");
  ASSERT_EQ(model.object.numPoints, 1);
  EXPECT_EQ(model.object.points[0].z, 9.0);
}

struct RefusalCase {
  const char* name;
  const char* file;
  std::string text;
  const char* reason;  // after "the model file '<file>' was not loaded: "
};

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

std::string BigFace() {
  std::string text = Repeat("v 0 0 0\n", 256) + "f";
  for (int i = 1; i <= 256; ++i) text += " " + std::to_string(i);
  return text + "\n";
}

const std::string kTwo = "v 0 0 0\nv 1 0 0\n";

// clang-format off
const RefusalCase kRefusals[] = {
  {"NotObjRecord",       "m.obj", kTwo + "hello 1 2\n",          "line 3: 'hello' is not an OBJ record."},
  {"BinaryFile",         "m.obj", std::string("\x89PNG\r\n\x1a\n", 8), "line 1: '\x89PNG' is not an OBJ record."},
  {"IndexZero",          "m.obj", kTwo + "f 0 1 2\n",            "line 3: vertex index 0 (OBJ counts vertices from 1)."},
  {"IndexPastEnd",       "m.obj", kTwo + "l 1 3\n",              "line 3: vertex index 3 names no vertex: 2 are defined above it."},
  {"NegativePastStart",  "m.obj", kTwo + "l -1 -3\n",            "line 3: vertex index -3 names no vertex: 2 are defined above it."},
  {"ForwardReference",   "m.obj", "v 0 0 0\nl 1 2\nv 1 0 0\n",   "line 2: vertex index 2 names no vertex: 1 is defined above it."},
  {"IndexWithRefsPast",  "m.obj", kTwo + "f 1/1/1 2/1/1 7/1/1\n","line 3: vertex index 7 names no vertex: 2 are defined above it."},
  {"TextureIndexZero",   "m.obj", kTwo + "f 1/0 2/1\n",          "line 3: '1/0' is not a vertex reference (i, i/j, i//k or i/j/k)."},
  {"EmptyNormal",        "m.obj", kTwo + "l 1// 2\n",            "line 3: '1//' is not a vertex reference (i, i/j, i//k or i/j/k)."},
  {"LetterIndex",        "m.obj", kTwo + "l 1 b\n",              "line 3: 'b' is not a vertex reference (i, i/j, i//k or i/j/k)."},
  {"TrailingComment",    "m.obj", kTwo + "l 1 2 # edge\n",       "line 3: '#' is not a vertex reference (i, i/j, i//k or i/j/k)."},
  {"NaNCoordinate",      "m.obj", kTwo + "v nan 0 0\n",          "line 3: the coordinate 'nan' is not finite."},
  {"InfCoordinate",      "m.obj", "v 0 -inf 0\n",                "line 1: the coordinate '-inf' is not finite."},
  {"OverflowCoordinate", "m.obj", "\n\nv 0 0 1e999\n",           "line 3: the coordinate '1e999' is not finite."},
  {"NotANumber",         "m.obj", "v 0 0 1.5x\n",                "line 1: '1.5x' is not a number."},
  {"TwoCoordinates",     "m.obj", "v 0 0\n",                     "line 1: a vertex needs x y z (then w, or r g b), not 2 numbers."},
  {"FiveCoordinates",    "m.obj", "v 0 0 0 1 1\n",               "line 1: a vertex needs x y z (then w, or r g b), not 5 numbers."},
  {"FaceOfOne",          "m.obj", kTwo + "f 1\n",                "line 3: a face needs at least two vertices, not 1."},
  {"EmptyFace",          "m.obj", kTwo + "f\n",                  "line 3: a face needs at least two vertices, not 0."},
  {"PolylineOfOne",      "m.obj", kTwo + "l 2\n",                "line 3: a polyline needs at least two vertices, not 1."},
  {"FaceTooLarge",       "m.obj", BigFace(),                     "line 257: a face of 256 vertices: at most 255 are read."},
  {"LoneCarriageReturn", "m.obj", "v 0 0 0\rv 1 0 0\rl 1 0\r",   "line 3: vertex index 0 (OBJ counts vertices from 1)."},
  // Over a megabyte, refused at its last line.
  {"LargeFileLastLine",  "m.obj", Repeat("v 0 0 0\n", 140000) + "f 1 2 0\n", "line 140001: vertex index 0 (OBJ counts vertices from 1)."},
  {"NoVertex",           "m.obj", "# nothing\n\ng empty\n",      "it holds no point."},
  {"EmptyObj",           "m.obj", "",                            "it holds no point."},
  {"PointTwoNumbers",    "m.xyz", "0 0 0\n1 2\n",                "line 2: a point needs x y z, not 2 numbers."},
  {"PointFourNumbers",   "m.csv", "0,0,0,4\n",                   "line 1: a point needs x y z, but '4' follows."},
  {"PointDoubleComma",   "m.csv", "0,,0,0\n",                    "line 1: a number is missing before ',0,0'."},
  {"PointTrailingComma", "m.csv", "0,0,0,\n",                    "line 1: a number is missing after the last comma."},
  {"PointHeader",        "m.csv", "x,y,z\n0,0,0\n",              "line 1: 'x' is not a number."},
  {"PointNaN",           "m.txt", "# scan\n\n1 2 3\n4 nan 6\n",  "line 4: the coordinate 'nan' is not finite."},
  {"PointNone",          "m.txt", "# only a comment\n",          "it holds no point."},
  {"OtherEnding",        "m.ply", "ply\n",                       "it is neither an OBJ file (.obj) nor a point list (.xyz, .csv, .txt) by its name."},
  {"NoEnding",           "obj",   "v 0 0 0\n",                   "it is neither an OBJ file (.obj) nor a point list (.xyz, .csv, .txt) by its name."},
};
// clang-format on

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, NameTheFileAndLineAndLeaveTheModel) {
  const RefusalCase& c = GetParam();
  qvtest::TempWorkDir dir;
  dir.Write(c.file, c.text);
  WireModel model = Sentinel();
  std::string message;
  EXPECT_FALSE(ReadModelFile(c.file, model, message));
  EXPECT_EQ(message, std::string("the model file '") + c.file + "' was not loaded: " + c.reason);
  EXPECT_EQ(message.find('\n'), std::string::npos);
  ExpectUntouched(model);
}

INSTANTIATE_TEST_SUITE_P(ModelFile, Refusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModelFileRefusal, FilesThatCannotBeRead) {
  qvtest::TempWorkDir dir;
  struct Case {
    std::string path;
    std::string reason;
  };
  ASSERT_EQ(mkdir("folder.obj", 0700), 0);
  ASSERT_EQ(mkfifo("pipe.obj", 0600), 0);
  // A sparse file one byte over the limit: refused by its size before anything is read.
  const int fd = open("huge.obj", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kMaxModelFileBytes) + 1), 0);
  close(fd);
  const Case cases[] = {
      {"missing.obj", "it cannot be opened (No such file or directory)."},
      {"folder.obj", "it is a folder."},
      {"pipe.obj", "it is not a regular file."},
      {"huge.obj", "it is larger than 512 MiB."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    WireModel model = Sentinel();
    std::string message;
    EXPECT_FALSE(ReadModelFile(c.path, model, message));
    EXPECT_EQ(message, "the model file '" + c.path + "' was not loaded: " + c.reason);
    ExpectUntouched(model);
  }
}

TEST(ModelFileRefusal, ControlCharactersInNamesAndTextStayOnOneLine) {
  qvtest::TempWorkDir dir;
  dir.Write("a\nb.obj", "v 0 0 0\nbad\tword\x1b 1\n");
  WireModel model = Sentinel();
  std::string message;
  EXPECT_FALSE(ReadModelFile("a\nb.obj", model, message));
  EXPECT_EQ(message,
            "the model file 'a?b.obj' was not loaded: line 2: 'bad' is not an OBJ record.");
}

// A refusal costs what was read up to the refused line: the text below it is never touched. The
// text here is one readable page (the refused line, then comments) and 64 MiB that cannot be read
// at all, so that any look past the refused line ends the child process on SIGSEGV.
struct EarlyRefusal {
  const char* name;
  ModelFormat format;
  const char* head;
  const char* reason;
};

// clang-format off
const EarlyRefusal kEarlyRefusals[] = {
  {"NotObjRecord",    ModelFormat::kObj,       "v 0 0 0\nv 1 0 0\nbad 1\n",                    "line 3: 'bad' is not an OBJ record."},
  {"FaceIndexPast",   ModelFormat::kObj,       "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 9\n", "line 5: vertex index 9 names no vertex: 3 are defined above it."},
  {"NaNCoordinate",   ModelFormat::kObj,       "v 0 0 0\nv 0 nan 0\n",                         "line 2: the coordinate 'nan' is not finite."},
  {"PolylineOfOne",   ModelFormat::kObj,       "v 0 0 0\nv 1 0 0\nl 1 2\nl 1\n",                "line 4: a polyline needs at least two vertices, not 1."},
  {"PointTwoNumbers", ModelFormat::kPointList, "1 2 3\n4 5\n",                                  "line 2: a point needs x y z, not 2 numbers."},
};
// clang-format on

void PrintTo(const EarlyRefusal& c, std::ostream* out) { *out << c.name; }

class EarlyRefusals : public ::testing::TestWithParam<EarlyRefusal> {};

TEST_P(EarlyRefusals, ReadNothingBelowTheRefusedLine) {
  const EarlyRefusal& c = GetParam();
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t size = page + (std::size_t{64} << 20);
  void* mapped = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  ASSERT_EQ(mprotect(mapped, page, PROT_READ | PROT_WRITE), 0);
  char* text = static_cast<char*>(mapped);
  const std::size_t head = std::strlen(c.head);
  ASSERT_LT(head, page);
  std::memcpy(text, c.head, head);
  for (std::size_t i = head; i < page; ++i) text[i] = i + 1 == page ? '\n' : '#';
  const std::string expected = std::string("the model file 'm' was not loaded: ") + c.reason;
  // The same refusal as of the head alone.
  {
    WireModel model = Sentinel();
    std::string message;
    EXPECT_FALSE(ReadModelText(c.head, c.format, "m", model, message));
    EXPECT_EQ(message, expected);
  }
  EXPECT_EXIT(
      {
        WireModel model = Sentinel();
        std::string message;
        const bool loaded =
            ReadModelText(std::string_view(text, size), c.format, "m", model, message);
        std::fprintf(stderr, "%s\n", message.c_str());
        std::exit(!loaded && message == expected && model.name == "before" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  munmap(mapped, size);
}

INSTANTIATE_TEST_SUITE_P(ModelFile, EarlyRefusals, ::testing::ValuesIn(kEarlyRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<std::pair<int, int>> EdgesOf(const WireModel& model) {
  std::vector<std::pair<int, int>> edges;
  for (const Edge& e : model.object.edges) edges.emplace_back(e.from, e.to);
  return edges;
}

// A file is read a piece at a time: the model is the same as of its text in memory wherever the
// pieces end (inside a line, between "\r" and "\n", after a last line without its end, in a line
// longer than a piece), and a refusal names the same line.
std::string Head() { return "v 0 0 0\nv 1 0 0\nv 0 1 0\n"; }

// Head, then a comment that ends with end (its last byte at offset at), then the records.
std::string EndAt(std::size_t at, const std::string& end, const std::string& records) {
  std::string text = Head() + "#";
  text.append(at + 1 - end.size() - text.size(), 'c');
  return text + end + records;
}

TEST(ModelFileRead, TheFileGivesWhatItsTextGivesWhereverItsPiecesEnd) {
  const std::size_t piece = kModelReadPieceBytes;
  const std::string records = "f 1 2 3\r\nl 1 3\rl -1 -2\n";
  std::vector<std::string> texts;
  for (std::size_t boundary : {piece, 2 * piece}) {
    for (std::size_t before : {0, 1, 2}) {
      for (const char* end : {"\r\n", "\r", "\n"}) {
        const std::string text = EndAt(boundary - 1 + before, end, records);
        texts.push_back(text);
        texts.push_back(text.substr(0, text.size() - records.size()));  // ends at the boundary
        texts.push_back(text + "l 1 9\n");                              // refused after it
        texts.push_back(text + "l 2 3");                                // no end to the last line
      }
    }
  }
  // A comment of several pieces; and a record spread over a boundary.
  texts.push_back(Head() + "#" + std::string(3 * piece + 17, 'x') + "\r\nl 1 2 3\n");
  texts.push_back(Head() + std::string(piece - 2 - Head().size(), '\n') + "l 3   1\r\r\nf 1 2 3");
  qvtest::TempWorkDir dir;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    dir.Write("p.obj", texts[i]);
    WireModel fromText = Sentinel();
    WireModel fromFile = Sentinel();
    std::string textMessage;
    std::string fileMessage;
    const bool textLoaded =
        ReadModelText(texts[i], ModelFormat::kObj, "p.obj", fromText, textMessage);
    EXPECT_EQ(ReadModelFile("p.obj", fromFile, fileMessage), textLoaded);
    EXPECT_EQ(fileMessage, textMessage);
    EXPECT_EQ(fromFile.object.numPoints, fromText.object.numPoints);
    EXPECT_EQ(EdgesOf(fromFile), EdgesOf(fromText));
  }
  // What the text gives, spelled out for a few: the records after a boundary are all read.
  WireModel model;
  std::string message;
  ASSERT_TRUE(ReadModelText(texts[0], ModelFormat::kObj, "p.obj", model, message)) << message;
  EXPECT_EQ(EdgesOf(model), (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 0}}));
  EXPECT_FALSE(ReadModelText(texts[2], ModelFormat::kObj, "p.obj", model, message));
  EXPECT_EQ(message, "the model file 'p.obj' was not loaded: line " +
                         std::to_string(4 + 2 + 1 + 1) +
                         ": vertex index 9 names no vertex: 3 are defined above it.");
  ASSERT_TRUE(ReadModelText(texts.back(), ModelFormat::kObj, "p.obj", model, message)) << message;
  EXPECT_EQ(EdgesOf(model), (std::vector<std::pair<int, int>>{{2, 0}, {0, 1}, {1, 2}}));
}

// The bytes this process has read from files so far.
std::size_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::size_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

TEST(ModelFileRead, ARefusedFileIsReadNoFurtherThanThePieceOfItsLine) {
  // 256 MiB, all but the first lines a hole in the file (zero bytes that take no disk).
  qvtest::TempWorkDir dir;
  for (const char* name : {"big.obj", "big.xyz"}) {
    SCOPED_TRACE(name);
    dir.Write(name, std::string(name).back() == 'j' ? "v 0 0 0\nbad\n" : "0 0 0\n0 0\n");
    ASSERT_EQ(truncate(name, off_t{256} << 20), 0);
    WireModel model = Sentinel();
    std::string message;
    const std::size_t before = BytesRead();
    EXPECT_FALSE(ReadModelFile(name, model, message));
    const std::size_t read = BytesRead() - before;
    EXPECT_GT(read, 0u) << "no count of bytes read in /proc/self/io";
    EXPECT_LT(read, 2 * kModelReadPieceBytes);  // the piece, and /proc/self/io itself
    EXPECT_EQ(message,
              std::string("the model file '") + name + "' was not loaded: line 2: " +
                  (std::string(name).back() == 'j' ? "'bad' is not an OBJ record."
                                                   : "a point needs x y z, not 2 numbers."));
    ExpectUntouched(model);
  }
}

// --- Files of an independent writer -------------------------------------------------------------

TEST(ModelFileObj, DistinctEdgesOfFilesWrittenByPython) {
  qvtest::TempWorkDir dir;
  const std::string command =
      std::string("python3 '") + QV_TEST_SOURCE_DIR + "/write_obj_files.py' '" + dir.path() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream expected(dir.path() + "/expected.txt");
  std::string name;
  int points = 0;
  int edges = 0;
  int files = 0;
  while (expected >> name >> points >> edges) {
    SCOPED_TRACE(name);
    ++files;
    WireModel model;
    std::string message;
    ASSERT_TRUE(ReadModelFile(dir.path() + "/" + name, model, message)) << message;
    EXPECT_EQ(message, "");
    EXPECT_EQ(model.name, name);
    EXPECT_EQ(model.object.numPoints, points);
    EXPECT_EQ(model.object.numEdges, edges);
    EXPECT_EQ(model.object.edges.size(), static_cast<std::size_t>(edges));
    EXPECT_EQ(model.object.hidden.size(), static_cast<std::size_t>(points));
    EXPECT_FALSE(model.pointSet);
    // Each pair once, both ends valid and different, every edge a segment.
    std::vector<std::pair<int, int>> pairs;
    for (const Edge& e : model.object.edges) {
      EXPECT_GE(e.from, 0);
      EXPECT_LT(e.to, points);
      EXPECT_NE(e.from, e.to);
      EXPECT_EQ(e.kind, EDGE_SEGMENT);
      pairs.emplace_back(std::min(e.from, e.to), std::max(e.from, e.to));
    }
    std::sort(pairs.begin(), pairs.end());
    EXPECT_EQ(std::unique(pairs.begin(), pairs.end()), pairs.end());
  }
  EXPECT_EQ(files, 7);
  // The counts the writer found, spelled out, so that a writer gone wrong is noticed too.
  WireModel cube;
  std::string message;
  ASSERT_TRUE(ReadModelFile(dir.path() + "/cube_quads.obj", cube, message));
  EXPECT_EQ(cube.object.numEdges, 12);
  ASSERT_TRUE(ReadModelFile(dir.path() + "/cube_triangles.obj", cube, message));
  EXPECT_EQ(cube.object.numEdges, 18);
  ASSERT_TRUE(ReadModelFile(dir.path() + "/grid.obj", cube, message));
  EXPECT_EQ(cube.object.numEdges, 8 * 5 + 7 * 6);
  ASSERT_TRUE(ReadModelFile(dir.path() + "/grid_large.obj", cube, message));
  EXPECT_EQ(cube.object.numEdges, 201 * 200 * 2);
}

// --- Order, direction and numbers ---------------------------------------------------------------

TEST(ModelFileObj, EdgesAreNumberedAndDirectedAsFirstNamed) {
  WireModel model;
  std::string message;
  const std::string text =
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
      "l 2 1\n"       // 1-0
      "f 1 2 3 4\n"   // 0-1 (known), 1-2, 2-3, 3-0
      "l 4 4 3 -4\n"  // 3-3 (left out), 3-2 (known), 2-0
      "f 3 2\n";      // 2-1 and 1-2, both known
  ASSERT_TRUE(ReadModelText(text, ModelFormat::kObj, "dir/order.obj", model, message)) << message;
  const std::vector<std::pair<int, int>> expected = {{1, 0}, {1, 2}, {2, 3}, {3, 0}, {2, 0}};
  EXPECT_EQ(EdgesOf(model), expected);
  EXPECT_EQ(model.name, "order.obj");
}

TEST(ModelFileObj, TheRectangleAsFaceOrAsPolylineGivesObjectOnesEdges) {
  ObjectSet objects;
  BuildObjects(objects);
  const WireObject& rectangle = objects[OBJECT_RECTANGLE];
  for (const char* records :
       {"f 1 2 3 4\n", "l 1 2 3 4 1\n", "g a\nl 1 2\ng b\nl 2 3 4\nl 4 1\n"}) {
    SCOPED_TRACE(records);
    WireModel model;
    std::string message;
    const std::string text = std::string("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n") + records;
    ASSERT_TRUE(ReadModelText(text, ModelFormat::kObj, "r.obj", model, message)) << message;
    ASSERT_EQ(model.object.numEdges, rectangle.numEdges);
    for (int e = 0; e < rectangle.numEdges; ++e) {
      EXPECT_EQ(model.object.edges[e].from, rectangle.edges[e].from);
      EXPECT_EQ(model.object.edges[e].to, rectangle.edges[e].to);
    }
  }
}

TEST(ModelFileNumbers, CoordinatesAreReadAsStrtodReadsThem) {
  const char* numbers[] = {
      "0.3",   "-0.1", "1e-400", "4.9e-324", "+2.5", "1e308", "123456789012345678901234567890",
      "0.1e1", ".5",   "-0"};
  std::string obj;
  std::string xyz;
  for (const char* n : numbers) {
    obj += std::string("v ") + n + " 0 0\n";
    xyz += std::string(n) + ",0,0\n";
  }
  WireModel fromObj;
  WireModel fromList;
  std::string message;
  ASSERT_TRUE(ReadModelText(obj, ModelFormat::kObj, "n.obj", fromObj, message)) << message;
  ASSERT_TRUE(ReadModelText(xyz, ModelFormat::kPointList, "n.csv", fromList, message)) << message;
  EXPECT_TRUE(fromObj.pointSet);  // vertices only
  for (std::size_t i = 0; i < std::size(numbers); ++i) {
    SCOPED_TRACE(numbers[i]);
    const double expected = std::strtod(numbers[i], nullptr);
    EXPECT_EQ(fromObj.object.points[i].x, expected);
    EXPECT_EQ(std::signbit(fromObj.object.points[i].x), std::signbit(expected));
    EXPECT_EQ(fromList.object.points[i].x, expected);
  }
}

TEST(ModelFilePointList, BothSpellingsCommentsBlankLinesAndLineEndings) {
  WireModel model;
  std::string message;
  const std::string text = "# x y z\n\n1 2 3\r\n4,5,6\n  7 ,\t8 , 9  \n\t\n10\t11\t12";
  ASSERT_TRUE(ReadModelText(text, ModelFormat::kPointList, "scan.xyz", model, message)) << message;
  EXPECT_TRUE(model.pointSet);
  ASSERT_EQ(model.object.numPoints, 4);
  EXPECT_EQ(model.object.numEdges, 0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(model.object.points[i].x, 3.0 * i + 1);
    EXPECT_EQ(model.object.points[i].y, 3.0 * i + 2);
    EXPECT_EQ(model.object.points[i].z, 3.0 * i + 3);
  }
  EXPECT_EQ(ModelSummary(model), "scan.xyz, 4 points");
}

TEST(ModelFormat, ByTheNamesEndingInAnyCase) {
  ModelFormat format = ModelFormat::kPointList;
  EXPECT_TRUE(ModelFormatOf("a/b.OBJ", format));
  EXPECT_EQ(format, ModelFormat::kObj);
  for (const char* name : {"s.xyz", "s.Csv", "dir.obj/s.TXT"}) {
    EXPECT_TRUE(ModelFormatOf(name, format)) << name;
    EXPECT_EQ(format, ModelFormat::kPointList) << name;
  }
  for (const char* name : {"", "obj", ".obj", "dir/.obj", "a.obj/", "a.ply", "a.obj.gz"}) {
    EXPECT_FALSE(ModelFormatOf(name, format)) << name;
  }
}

// --- The fit to the unit box
// ----------------------------------------------------------------------

TEST(FitModel, TheBoxFitsTheUnitCubeAndTheFilePointsComeBack) {
  WireModel model;
  std::string message;
  ASSERT_TRUE(ReadModelText("v -3 10 5\nv 5 14 7\nv 1 12 6.5\nl 1 2 3\n", ModelFormat::kObj,
                            "f.obj", model, message));
  const std::vector<Point3D> file = model.object.points;
  FitModelToUnitBox(model, true);
  FitModelToUnitBox(model, true);  // already fitted: nothing changes
  EXPECT_TRUE(model.fitted);
  // The longest side (x, 8 long) becomes 1; y (4 long) is centred on 0.5; z rests on 0.
  const std::vector<Point3D>& p = model.object.points;
  EXPECT_EQ(p[0].x, 0.0);
  EXPECT_EQ(p[1].x, 1.0);
  EXPECT_EQ(p[0].y, 0.25);
  EXPECT_EQ(p[1].y, 0.75);
  EXPECT_EQ(p[0].z, 0.0);
  EXPECT_EQ(p[1].z, 0.25);
  EXPECT_EQ(p[2].x, 0.5);
  FitModelToUnitBox(model, false);
  EXPECT_FALSE(model.fitted);
  ASSERT_EQ(model.object.points.size(), file.size());
  for (std::size_t i = 0; i < file.size(); ++i) {
    EXPECT_EQ(model.object.points[i].x, file[i].x);
    EXPECT_EQ(model.object.points[i].y, file[i].y);
    EXPECT_EQ(model.object.points[i].z, file[i].z);
  }
  EXPECT_TRUE(model.filePoints.empty());
}

TEST(FitModel, ExtremeAndSinglePlaceModelsStayFinite) {
  // The last: the fit's rounding takes y = 0.001 a hair below 0 (found by the fuzz target).
  for (const char* text : {"v -1e308 0 0\nv 1e308 0 1e308\n", "v 5 5 5\nv 5 5 5\n",
                           "v 1e-320 0 0\nv 0 0 0\n", "v 1 2 3\nv 4 5 3\nv -0 1e-3 .5\n"}) {
    SCOPED_TRACE(text);
    WireModel model;
    std::string message;
    ASSERT_TRUE(ReadModelText(text, ModelFormat::kObj, "x.obj", model, message)) << message;
    FitModelToUnitBox(model, true);
    for (const Point3D& q : model.object.points) {
      EXPECT_TRUE(q.x >= 0.0 && q.x <= 1.0) << q.x;
      EXPECT_TRUE(q.y >= 0.0 && q.y <= 1.0) << q.y;
      EXPECT_TRUE(q.z >= 0.0 && q.z <= 1.0) << q.z;
    }
  }
}

}  // namespace

namespace {

// The example models in examples/ (written by examples/make_examples.py) load as they are shipped.
TEST(ModelExamples, EveryExampleLoads) {
  for (const char* name : {"corridor.obj", "chessboard.obj", "house.obj"}) {
    SCOPED_TRACE(name);
    WireModel model;
    std::string message;
    ASSERT_TRUE(ReadModelFile(std::string(QV_EXAMPLES_DIR) + "/" + name, model, message))
        << message;
    EXPECT_EQ(model.name, name);
    EXPECT_FALSE(model.pointSet);
    EXPECT_GT(model.object.numEdges, 20);
  }
}

}  // namespace
