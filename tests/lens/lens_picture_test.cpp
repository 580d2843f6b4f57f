// The lens picture: it is drawn at the sizes it accepts and refuses the others leaving the picture
// alone; a kept field buffer gives the very same picture as a fresh one (the window's redraw and
// the command line's output must match); the picture follows the lens; the dropped-terms switch
// changes it only when the file has dropped terms; an ideal lens shows no shift (its rounding
// noise of 1e-13 px once got contours and arrows); the default size fits 1024 x 768.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "lens/lens_picture.h"
#include "support/image_support.h"

namespace {

LensPictureInput Input(double k1, double k2 = 0.0) {
  LensPictureInput in;
  in.camera.fx = in.camera.fy = 300.0;
  in.camera.cx = 320.0;
  in.camera.cy = 240.0;
  in.camera.k1 = k1;
  in.camera.k2 = k2;
  in.width = 640;
  in.height = 480;
  return in;
}

TEST(DrawLens, RefusesSizesItCannotDrawAndLeavesThePictureAlone) {
  cv::Mat picture(10, 10, CV_8UC3, cv::Scalar(1, 2, 3));
  const cv::Mat before = picture.clone();
  for (const cv::Size size : {cv::Size(319, 480), cv::Size(640, 239), cv::Size(8193, 480),
                              cv::Size(0, 0), cv::Size(-5, 480)}) {
    EXPECT_FALSE(DrawLens(Input(-0.05), size, picture)) << size;
    EXPECT_TRUE(qvtest::SameImage(picture, before));
  }
  LensPictureInput empty = Input(-0.05);
  empty.width = 0;
  EXPECT_FALSE(DrawLens(empty, {640, 480}, picture));
  EXPECT_TRUE(qvtest::SameImage(picture, before));
  for (const cv::Size size :
       {cv::Size(320, 240), cv::Size(640, 480), cv::Size(1024, 300), cv::Size(333, 700)}) {
    ASSERT_TRUE(DrawLens(Input(-0.25), size, picture)) << size;
    EXPECT_EQ(picture.size(), size);
    EXPECT_EQ(picture.type(), CV_8UC3);
  }
}

TEST(DrawLens, AKeptFieldGivesTheSamePicture) {
  LensField field;
  cv::Mat kept;
  for (const double k1 : {-0.05, 0.1, -0.25, -0.05}) {
    SCOPED_TRACE(k1);
    ASSERT_TRUE(DrawLens(Input(k1), {640, 480}, kept, field));
    cv::Mat fresh;
    ASSERT_TRUE(DrawLens(Input(k1), {640, 480}, fresh));
    EXPECT_TRUE(qvtest::SameImage(kept, fresh));
  }
}

TEST(DrawLens, FollowsTheLensAndTheDroppedTermsSwitch) {
  cv::Mat barrel, pincushion, plain;
  ASSERT_TRUE(DrawLens(Input(-0.05), {640, 480}, barrel));
  ASSERT_TRUE(DrawLens(Input(0.1), {640, 480}, pincushion));
  EXPECT_FALSE(qvtest::SameImage(barrel, pincushion));

  // The switch without dropped terms shows the lens itself.
  LensPictureInput in = Input(-0.05);
  in.fileDistortion = {-0.05, 0.0, 0.0, 0.0, 0.0};
  ASSERT_TRUE(DrawLens(in, {640, 480}, plain));
  in.droppedTerms = true;
  cv::Mat same;
  ASSERT_TRUE(DrawLens(in, {640, 480}, same));
  EXPECT_TRUE(qvtest::SameImage(plain, same));
  // With a k3 it shows the dropped terms.
  in.fileDistortion[4] = 0.01;
  cv::Mat dropped;
  ASSERT_TRUE(DrawLens(in, {640, 480}, dropped));
  EXPECT_FALSE(qvtest::SameImage(plain, dropped));
}

TEST(DrawLens, AnIdealLensShowsNoShiftWhateverItsRoundingNoise) {
  // k1 = 1e-30 shifts no pixel by more than 1e-27 px; the two pictures differ only in the rounding
  // of the rays, which must not show as contours, colours or arrows.
  cv::Mat ideal, almost;
  ASSERT_TRUE(DrawLens(Input(0.0), {640, 480}, ideal));
  ASSERT_TRUE(DrawLens(Input(1e-30), {640, 480}, almost));
  // The heat map and the legend below it (the radial panel at the right names k1).
  const cv::Rect left(0, 0, 440, 480);
  EXPECT_TRUE(qvtest::SameImage(ideal(left), almost(left)));
  LensField field;
  ASSERT_TRUE(DrawLens(Input(0.0), {640, 480}, ideal, field));
  EXPECT_EQ(field.largest, 0.0);
}

TEST(DefaultLensSize, TheImageScaledDownToFit1024x768) {
  struct Case {
    int width, height;
    cv::Size size;
  };
  const Case cases[] = {
      {640, 480, {640, 480}},    {1920, 1080, {1024, 576}}, {1024, 768, {1024, 768}},
      {4000, 3000, {1024, 768}}, {100, 80, {320, 240}},     {16384, 10, {1024, 240}},
      {0, 0, {640, 480}},
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultLensSize(c.width, c.height), c.size);
}

}  // namespace
