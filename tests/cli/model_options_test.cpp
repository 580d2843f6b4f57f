// --model and --model-fit: an OBJ file holding the rectangle object gives exactly object 1's
// picture, overview aside, and the same --points and --edges; a refused file is one line, status
// 1 and nothing written; the usage errors of the two options; the fit; the note on labels.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "support/cli_support.h"
#include "support/file_support.h"
#include "support/image_support.h"
#include "support/test_support.h"

namespace {

using qvtest::CliRun;
using qvtest::RunArgs;

// Corners run round a unit square in the plane z = 0. OBJ counts vertices from 1, so the face "1 2
// 3 4" joins them in that order and closes from 4 back to 1.
const char* kRectangle = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";

TEST(ModelOptions, TheRectangleAsAModelGivesObjectOnesOutputs) {
  qvtest::TempWorkDir dir;
  dir.Write("rect.obj", kRectangle);
  // A camera that cuts the rectangle at the near plane and at the borders, with distortion.
  dir.Write("settings.cfg",
            "2\n0.8\n0.3\n0.4\n15\n-35\n300\n300\n320\n240\n-0.2\n0.05\n0\n0\n"
            "640\n480\n");
  // The empty string stands for the pass without a label switch; it must not reach the command
  // line as an argument, so the check below leaves it out.
  for (const char* labels : {"", "--pixel-labels", "--world-labels"}) {
    SCOPED_TRACE(labels);
    std::vector<std::string> object = {"--object", "1"};
    std::vector<std::string> model = {"--model", "rect.obj"};
    if (*labels != '\0') {
      object.push_back(labels);
      model.push_back(labels);
    }
    // Both lists are taken by value, so object and model keep their base arguments and serve again
    // for each print below.
    auto with = [](std::vector<std::string> args, std::vector<std::string> more) {
      args.insert(args.end(), more.begin(), more.end());
      return args;
    };
    // Every pass writes the same two picture names. Stopping on a failed run keeps the comparison
    // from reading pictures left by the pass before.
    ASSERT_EQ(RunArgs(with(object, {"--render", "object.png"})).status, 0);
    const CliRun run = RunArgs(with(model, {"--render", "model.png"}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // IMREAD_UNCHANGED keeps the channels and depth as stored, so a difference there is not lost
    // in a conversion to 8-bit colour.
    EXPECT_TRUE(qvtest::SameImage(cv::imread("model.png", cv::IMREAD_UNCHANGED),
                                  cv::imread("object.png", cv::IMREAD_UNCHANGED)));
    for (const char* print : {"--points", "--edges"}) {
      if (*labels != '\0') continue;  // the labels shape only the pictures
      SCOPED_TRACE(print);
      const CliRun a = RunArgs(with(object, {print}));
      const CliRun b = RunArgs(with(model, {print}));
      ASSERT_EQ(a.status, 0);
      ASSERT_EQ(b.status, 0);
      EXPECT_EQ(b.out, a.out);
      // Two outputs holding nothing but a header would also be equal. The --edges header is 45
      // characters with its newline, so more than 100 means that rows follow it.
      EXPECT_GT(a.out.size(), 100u);
    }
  }
}

TEST(ModelOptions, ARefusedFileIsOneLineStatusOneAndNothingWritten) {
  qvtest::TempWorkDir dir;
  dir.Write("bad.obj", "v 0 0 0\nv 1 1 1\nl 1 0\n");
  ASSERT_EQ(mkdir("frames", 0700), 0);
  const CliRun run =
      RunArgs({"--model", "bad.obj", "--render", "out.png", "--frames", "frames", "--points"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "quorvista: the model file 'bad.obj' was not loaded: line 3: vertex index 0 (OBJ "
            "counts vertices from 1).\n");
  EXPECT_EQ(run.out, "");
  // The whole directory is compared, so a stray file under any name fails the test, not just
  // out.png.
  EXPECT_TRUE(qvtest::Listing(dir.path()) == (std::vector<std::string>{"bad.obj", "frames"}));
  EXPECT_TRUE(qvtest::Listing(dir.path() + "/frames").empty());
  const CliRun missing = RunArgs({"--model", "none.xyz", "--points"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "quorvista: the model file 'none.xyz' was not loaded: it cannot be opened (No such "
            "file or directory).\n");
}

TEST(ModelOptions, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  // No test file is written here: status 2, not the 1 of a model that cannot be opened, shows that
  // these rules are applied before loading. The last two rows differ in that one gives an empty
  // value and the other ends before any value.
  const Case cases[] = {
      {{"--model-fit", "--points"},
       "quorvista: --model-fit shapes only --model, which is not given\n"},
      {{"--model", "m.obj", "--matrices"},
       "quorvista: --model shapes only --render, --overview, --frames, --points, --edges or "
       "--curves, which is not given\n"},
      {{"--model", "m.obj", "--object", "2", "--points"},
       "quorvista: --object and --model both choose what is drawn: give one of them\n"},
      {{"--model", "m.obj", "--model", "n.obj", "--points"},
       "quorvista: --model may be given only once\n"},
      {{"--model", "", "--points"}, "quorvista: --model needs a file name\n"},
      {{"--points", "--model"}, "quorvista: --model needs a value\n"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunArgs(c.args);
    EXPECT_EQ(run.status, 2) << c.err;
    EXPECT_EQ(run.err, c.err);
  }
}

TEST(ModelOptions, FitAndThePointListsPoints) {
  qvtest::TempWorkDir dir;
  dir.Write("scan.csv", "# a scan\n10,20,30\n14,22,31\n");
  const CliRun plain = RunArgs({"--model", "scan.csv", "--points"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  // The file's coordinates as written, one row per point.
  EXPECT_EQ(plain.out.find("index,x,y,z,depth,u,v,hidden\n0,10,20,30,"), 0u) << plain.out;
  // The leading newline ties the match to the start of a row, so the 1 is the whole index and not
  // the tail of a longer number.
  EXPECT_NE(plain.out.find("\n1,14,22,31,"), std::string::npos) << plain.out;
  const CliRun fitted = RunArgs({"--model", "scan.csv", "--model-fit", "--edges"});
  ASSERT_EQ(fitted.status, 0) << fitted.err;
  EXPECT_EQ(fitted.out, "index,from,to,kind,style,visible,u1,v1,u2,v2\n");  // no edges
  const CliRun points = RunArgs({"--model", "scan.csv", "--model-fit", "--points"});
  ASSERT_EQ(points.status, 0);
  // The nine characters are index 0, x = 0 and y = 0.25. The largest extent is x, 14 - 10 = 4, and
  // is scaled to 1. The y extent, 22 - 20 = 2, becomes 0.5 and is centred in the unit range, so it
  // starts at (1 - 0.5) / 2 = 0.25.
  EXPECT_EQ(points.out.substr(points.out.find('\n') + 1, 9), "0,0,0.25,");
}

TEST(ModelOptions, LabelSwitchesSayWhyAModelOfManyPointsHasNone) {
  qvtest::TempWorkDir dir;
  std::string many;
  // The bound is inclusive: 0 to 100 makes 101 points, one above the limit named in the note.
  for (int i = 0; i <= 100; ++i) many += std::to_string(i * 0.01) + " 0 0\n";
  dir.Write("many.xyz", many);
  const CliRun run = RunArgs({"--model", "many.xyz", "--pixel-labels", "--render", "a.png"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "quorvista: no labels: the model many.xyz has 101 points, labels are drawn for at most "
            "100\n");
  const CliRun quiet = RunArgs({"--model", "many.xyz", "--render", "b.png"});
  EXPECT_EQ(quiet.err, "");
  // Equal pictures show that the switch drew nothing, so the note on stderr is its sole effect.
  EXPECT_TRUE(qvtest::SameImage(cv::imread("a.png"), cv::imread("b.png")));
}

}  // namespace
