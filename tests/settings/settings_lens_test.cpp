// The lens model in the settings file: the sixteen values come first exactly as before, so that a
// plain reader of sixteen values (fscanf "%d" / "%lf", the oracle here) still reads the file; a
// model other than brown4 follows and reads back to the same bits; a file of sixteen values is
// brown4; model lines that do not make a lens are refused and change no lens.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "settings/settings_file.h"
#include "support/test_support.h"

namespace {

using qvtest::ReadFile;
using qvtest::TempWorkDir;
using qvtest::WriteFile;

ViewerState WithLens(LensModelId id, std::vector<double> params) {
  ViewerState state;
  state.m_lens.id = id;
  state.m_lens.count = static_cast<int>(params.size());
  for (std::size_t i = 0; i < params.size(); ++i) state.m_lens.params[i] = params[i];
  return state;
}

TEST(SettingsLens, ModelFollowsTheSixteenValuesAndReadsBackExactly) {
  TempWorkDir dir;
  const std::vector<ViewerState> states = {
      WithLens(LensModelId::kFisheye, {0.1 / 3, -std::sqrt(2.0) / 100, 1e-300, 0.0}),
      WithLens(LensModelId::kDoubleSphere, {-0.2, 0.59}),
      WithLens(LensModelId::kOpenCV, {-0.2, 0.05, 0.001, 0.002, 1.0 / 7, 0.1, 0, 0}),
  };
  for (const ViewerState& saved : states) {
    ASSERT_TRUE(SaveSettings(saved, "lens.cfg"));
    // A reader of the sixteen values, as the first programs read the file.
    std::FILE* f = std::fopen("lens.cfg", "r");
    ASSERT_NE(f, nullptr);
    int object = 0, width = 0, height = 0;
    double d[13];
    ASSERT_EQ(std::fscanf(f, "%d\n", &object), 1);
    for (double& x : d) ASSERT_EQ(std::fscanf(f, "%lf\n", &x), 1);
    ASSERT_EQ(std::fscanf(f, "%d\n", &width), 1);
    ASSERT_EQ(std::fscanf(f, "%d\n", &height), 1);
    std::fclose(f);
    EXPECT_EQ(object, saved.m_objectType);
    EXPECT_EQ(d[5], saved.m_fx);
    EXPECT_EQ(width, saved.m_imageWidth);
    EXPECT_EQ(height, saved.m_imageHeight);

    ViewerState loaded;
    ASSERT_EQ(LoadSettingsFile(loaded, "lens.cfg"), SettingsLoad::kComplete);
    EXPECT_EQ(loaded.m_lens.id, saved.m_lens.id);
    ASSERT_EQ(loaded.m_lens.count, saved.m_lens.count);
    for (int i = 0; i < saved.m_lens.count; ++i) {
      EXPECT_EQ(loaded.m_lens.params[i], saved.m_lens.params[i]) << i;
    }
  }
}

TEST(SettingsLens, SixteenValuesAreBrown4AndBadLinesAreRefused) {
  TempWorkDir dir;
  const std::string sixteen =
      "2\n0.5\n0.5\n0.5\n0\n-10\n200\n200\n320\n240\n0\n0\n0\n0\n640\n480\n";
  ViewerState state = WithLens(LensModelId::kFov, {0.9});
  WriteFile("plain.cfg", sixteen);
  ASSERT_EQ(LoadSettingsFile(state, "plain.cfg"), SettingsLoad::kComplete);
  EXPECT_EQ(state.m_lens.id, LensModelId::kBrown4);
  // Words after the sixteen values that name no model: ignored, as they always were.
  state = WithLens(LensModelId::kFov, {0.9});
  WriteFile("words.cfg", sixteen + "fish\n0\n");
  ASSERT_EQ(LoadSettingsFile(state, "words.cfg"), SettingsLoad::kComplete);
  EXPECT_EQ(state.m_lens.id, LensModelId::kBrown4);
  // clang-format off
  const char* bad[] = {
      "fisheye\n0\n0\n0\n",          // a wrong count
      "ds\n2\n0.5\n",                // xi out of its range
      "fisheye\n0\n0\n0\n0\nextra\n",  // something after the numbers
  };
  // clang-format on
  for (const char* lines : bad) {
    WriteFile("bad.cfg", sixteen + lines);
    ViewerState kept = WithLens(LensModelId::kFov, {0.9});
    EXPECT_EQ(LoadSettingsFile(kept, "bad.cfg"), SettingsLoad::kShort) << lines;
    EXPECT_EQ(kept.m_lens.id, LensModelId::kFov) << lines;
    EXPECT_EQ(kept.m_lens.params[0], 0.9) << lines;
  }
}

}  // namespace
