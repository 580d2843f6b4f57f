// The study's calibration process (study/study_worker.h), on its own exchange: a study put
// together from the child's reply must be RunStudy's result bit for bit (compared as the JSON of
// both, which holds every figure to 17 digits, and on the estimate with ==), for studies with
// several trials, centre only, and standard deviations that are not numbers; a fit that does not
// converge is the exception, because OpenCV does not repeat it bit for bit under every LAPACK
// (with ATLAS the first call in a process differs in the last bit from the next, and the false
// minimum magnifies that: fx 333.708980943 in one call, 333.708980753 in the next), so there the
// estimate must agree to 1e-6 relative and the fit failure must be the same; a refused study and a
// failed calibration come back with RunStudy's outcome and message; a reply cut short anywhere
// (the child killed) is no result, never a partial one; a request that cannot be read is refused.
// The request and the reply carry the lens model: studies of fisheye, omni and rational cameras
// come back as RunStudy gives them, bit for bit; the parameters of the request read back to the
// same bits; a reply of another model or from a child of another version of the program (another
// version line, or none) is refused with one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "study/study.h"
#include "study/study_json.h"
#include "study/study_worker.h"

namespace {

std::string Drain(std::FILE* f) {
  std::string text;
  std::rewind(f);
  for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) text += static_cast<char>(c);
  std::fclose(f);
  return text;
}

// The child's reply to request, run in this process; status its exit status.
std::string WorkerReply(const std::string& request, int& status) {
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::fputs(request.c_str(), in);
  std::rewind(in);
  status = StudyWorkerMain(in, out);
  std::fclose(in);
  return Drain(out);
}

const CameraIntrinsics kStartUp{300.0, 300.0, 320.0, 240.0, 0.0, 0.0, 0.0, 0.0, 640, 480};

TEST(StudyWorker, TheReplyGivesRunStudysResult) {
  struct Case {
    const char* name;
    CameraIntrinsics camera;
    StudyConfig config;
    StudyOutcome outcome;
    bool bitExact;
  };
  StudyConfig small;
  small.views = 5;
  small.boardWidth = 5;
  small.boardHeight = 4;
  small.noise = 0.3;
  small.seed = 3;
  StudyConfig trials = small;
  trials.trials = 4;
  StudyConfig centre = small;
  centre.centreOnly = true;
  centre.square = 0.05;
  centre.seed = 18446744073709551615u;
  StudyConfig exact;
  exact.noise = 0.0;
  StudyConfig few = small;  // fewer points than parameters: the standard deviations are NaN
  few.views = 2;
  few.boardWidth = 3;
  few.boardHeight = 3;
  StudyConfig refused = small;
  refused.views = 0;
  StudyConfig overflow = small;
  overflow.noise = 1e300;
  // clang-format off
  const Case cases[] = {
      {"small", {500.0, 510.0, 320.5, 239.25, -0.1, 0.02, 0.001, -0.002, 640, 480}, small,
       StudyOutcome::kDone, true},
      {"trials", kStartUp, trials, StudyOutcome::kDone, true},
      {"few_points", kStartUp, few, StudyOutcome::kDone, true},
      {"centre_only", kStartUp, centre, StudyOutcome::kDone, true},
      {"fit_fails", {300.0, 300.0, 320.0, 240.0, -0.6, 0.3, 0.01, 0.02, 640, 480}, exact,
       StudyOutcome::kDone, false},
      {"refused", kStartUp, refused, StudyOutcome::kRefused, true},
      {"unplaceable", {500.0, 500.0, 320.0, 240.0, -50.0, 0.0, 0.0, 0.0, 640, 480}, small,
       StudyOutcome::kRefused, true},
      {"calibration_fails", kStartUp, overflow, StudyOutcome::kCalibrationFailed, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StudyResult expected;
    std::string expectedMessage;
    ASSERT_EQ(RunStudy(c.config, c.camera, expected, expectedMessage), c.outcome);

    int status = -1;
    const std::string reply = WorkerReply(FormatStudyRequest(c.config, c.camera) + "\n", status);
    EXPECT_EQ(status, 0);
    StudyResult got;
    std::string message;
    ASSERT_EQ(ReadStudyReply(c.config, c.camera, reply, got, message), c.outcome) << message;
    if (c.outcome != StudyOutcome::kDone) {
      EXPECT_EQ(message, expectedMessage);
      continue;
    }
    if (c.bitExact) {
      EXPECT_EQ(FormatStudyJson(got), FormatStudyJson(expected));
      EXPECT_EQ(got.calibration.estimate.fx, expected.calibration.estimate.fx);
      EXPECT_EQ(got.calibration.estimate.p2, expected.calibration.estimate.p2);
      EXPECT_EQ(got.lens.max, expected.lens.max);
    } else {
      const auto a = ParameterValues(got.calibration.estimate);
      const auto b = ParameterValues(expected.calibration.estimate);
      for (int i = 0; i < kStudyParameters; ++i) {
        EXPECT_LE(std::fabs(a[i] - b[i]), 1e-6 * std::fabs(b[i])) << kStudyParameterNames[i];
      }
      EXPECT_FALSE(got.fitFailure.empty());
    }
    EXPECT_EQ(got.fitFailure, expected.fitFailure);
    EXPECT_EQ(got.failedFits, expected.failedFits);
    EXPECT_EQ(got.views.size(), expected.views.size());
    EXPECT_EQ(got.calibration.perViewErrors.size(), expected.calibration.perViewErrors.size());
    EXPECT_NE(reply.find("progress " + std::to_string(c.config.trials) + " " +
                         std::to_string(c.config.trials) + "\n"),
              std::string::npos);

    // Cut short anywhere (the child killed): no result, and got untouched.
    for (std::size_t cut = 0; cut < reply.size(); cut += 97) {
      StudyResult partial;
      partial.points = -7;
      ASSERT_EQ(ReadStudyReply(c.config, c.camera, reply.substr(0, cut), partial, message),
                StudyOutcome::kCalibrationFailed)
          << cut;
      EXPECT_EQ(message, "the study's calibration process gave no result");
      EXPECT_EQ(partial.points, -7);
    }
  }
}

StudyCamera Modelled(CameraIntrinsics intrinsics, LensModelId id, std::vector<double> params) {
  LensModel lens;
  lens.id = id;
  lens.count = static_cast<int>(params.size());
  std::copy(params.begin(), params.end(), lens.params);
  return StudyCamera(intrinsics, lens);
}

TEST(StudyWorker, TheReplyCarriesTheLensModel) {
  StudyConfig small;
  small.views = 6;
  small.boardWidth = 5;
  small.boardHeight = 4;
  small.noise = 0.2;
  small.trials = 2;
  struct Case {
    const char* name;
    StudyCamera camera;
  };
  const Case cases[] = {
      {"fisheye", Modelled({220.0, 222.0, 321.0, 239.0, 0.0, 0.0, 0.0, 0.0, 640, 480},
                           LensModelId::kFisheye, {-0.02, 0.004, -0.001, 0.0002})},
      {"omni", Modelled({450.0, 455.0, 321.0, 239.0, 0.0, 0.0, 0.0, 0.0, 640, 480},
                        LensModelId::kOmni, {0.9, -0.2, 0.05, 0.001, -0.0015})},
      {"opencv_8",
       Modelled({300.0, 305.0, 321.0, 239.0, 0.0, 0.0, 0.0, 0.0, 640, 480}, LensModelId::kOpenCV,
                {0.6, -0.1, 0.001, -0.0015, 0.02, 0.9, 0.05, 0.0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StudyResult expected;
    std::string message;
    ASSERT_EQ(RunStudy(small, c.camera, expected, message), StudyOutcome::kDone) << message;
    int status = -1;
    const std::string reply = WorkerReply(FormatStudyRequest(small, c.camera) + "\n", status);
    EXPECT_EQ(status, 0);
    StudyResult got;
    ASSERT_EQ(ReadStudyReply(small, c.camera, reply, got, message), StudyOutcome::kDone) << message;
    EXPECT_EQ(FormatStudyJson(got), FormatStudyJson(expected));
    EXPECT_EQ(got.calibration.estimateLens.params[1], expected.calibration.estimateLens.params[1]);
    EXPECT_EQ(got.truthLens.id, c.camera.lens.id);

    // The same reply read for another lens model, or from a child of another version: refused.
    StudyResult untouched;
    untouched.points = -7;
    const StudyCamera brown4 = c.camera.intrinsics;
    EXPECT_EQ(ReadStudyReply(small, brown4, reply, untouched, message),
              StudyOutcome::kCalibrationFailed);
    EXPECT_EQ(message, "the study's calibration process is another version of the program");
    std::string older = reply;
    older.replace(older.find("version 2\n"), 10, "version 1\n");
    EXPECT_EQ(ReadStudyReply(small, c.camera, older, untouched, message),
              StudyOutcome::kCalibrationFailed);
    EXPECT_EQ(message, "the study's calibration process is another version of the program");
    const std::string unversioned = reply.substr(reply.find('\n') + 1);
    EXPECT_EQ(ReadStudyReply(small, c.camera, unversioned, untouched, message),
              StudyOutcome::kCalibrationFailed);
    EXPECT_EQ(message, "the study's calibration process is another version of the program");
    EXPECT_EQ(untouched.points, -7);
  }
}

TEST(StudyWorker, RequestsCarryTheLensModelExactly) {
  const StudyCamera camera =
      Modelled({300.0, 305.0, 321.0, 239.0, 0.0, 0.0, 0.0, 0.0, 640, 480}, LensModelId::kOpenCV,
               {0.1 + 0.2, -1.0 / 3.0, 5e-324, -0.0, 1e300, 0.9, 0.05, 0.0, 1e-3, 2e-3, 3e-3, 4e-3,
                0.01, -0.02});
  StudyConfig config;
  StudyConfig readConfig;
  StudyCamera read;
  const std::string request = FormatStudyRequest(config, camera);
  ASSERT_TRUE(ReadStudyRequest(request, readConfig, read)) << request;
  EXPECT_EQ(read.lens.id, LensModelId::kOpenCV);
  ASSERT_EQ(read.lens.count, 14);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(read.lens.params[i], camera.lens.params[i]) << i;
  EXPECT_TRUE(std::signbit(read.lens.params[3]));
  EXPECT_EQ(FormatStudyRequest(readConfig, read), request);
  // A brown4 reader takes no other model; a request of another version, a count the model does
  // not take, or parameters outside its range are no request.
  CameraIntrinsics brown4;
  EXPECT_FALSE(ReadStudyRequest(request, readConfig, brown4));
  std::string older = request;
  older.replace(0, 8, "study 1 ");
  const std::string bad[] = {
      older,
      FormatStudyRequest(config, Modelled({300.0, 305.0, 321.0, 239.0, 0, 0, 0, 0, 640, 480},
                                          LensModelId::kOpenCV, {0.1, 0.2, 0.0, 0.0, 0.1, 0.2})),
      FormatStudyRequest(config, Modelled({300.0, 305.0, 321.0, 239.0, 0, 0, 0, 0, 640, 480},
                                          LensModelId::kOmni, {-0.5, 0.0, 0.0, 0.0, 0.0})),
      request.substr(0, request.rfind(' ')),
  };
  for (const std::string& line : bad) {
    SCOPED_TRACE(line.substr(0, 40));
    StudyCamera untouched;
    untouched.intrinsics.fx = -7.0;
    EXPECT_FALSE(ReadStudyRequest(line, readConfig, untouched));
    EXPECT_EQ(untouched.intrinsics.fx, -7.0);
  }
}

TEST(StudyWorker, RequestsReadBackExactlyAndBadOnesAreRefused) {
  StudyConfig config;
  config.views = 17;
  config.noise = 0.1 + 0.2;
  config.boardWidth = 7;
  config.boardHeight = 11;
  config.square = 1.0 / 3.0;
  config.seed = 12345678901234567890u;
  config.trials = 9;
  config.centreOnly = true;
  const CameraIntrinsics camera{1.0 / 7.0, 2e300, -0.0, 5e-324, -0.6, 0.3, 0.01, 0.02, 1, 50000};
  StudyConfig readConfig;
  CameraIntrinsics readCamera;
  ASSERT_TRUE(ReadStudyRequest(FormatStudyRequest(config, camera), readConfig, readCamera));
  EXPECT_EQ(FormatStudyRequest(readConfig, readCamera), FormatStudyRequest(config, camera));
  EXPECT_EQ(readConfig.noise, config.noise);
  EXPECT_EQ(readConfig.square, config.square);
  EXPECT_EQ(readConfig.seed, config.seed);
  EXPECT_TRUE(readConfig.centreOnly);
  EXPECT_EQ(readCamera.fx, camera.fx);
  EXPECT_EQ(readCamera.cy, camera.cy);
  EXPECT_EQ(readCamera.height, 50000);

  const std::string good = FormatStudyRequest(config, camera);
  const std::string bad[] = {"",
                             "study",
                             good + " 1",
                             good.substr(0, good.size() - 1) + "x",
                             "stud" + good.substr(5),
                             std::string(5000, 's')};
  for (const std::string& request : bad) {
    SCOPED_TRACE(request.substr(0, 40));
    EXPECT_FALSE(ReadStudyRequest(request, readConfig, readCamera));
    int status = 0;
    const std::string reply = WorkerReply(request + "\n", status);
    EXPECT_EQ(status, 2);
    StudyResult result;
    std::string message;
    EXPECT_EQ(ReadStudyReply(config, camera, reply, result, message), StudyOutcome::kRefused);
    EXPECT_EQ(message, "the study's calibration process got no study to run");
  }
}

}  // namespace
