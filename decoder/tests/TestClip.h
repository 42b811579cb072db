#ifndef DECODER_TESTS_TESTCLIP_H
#define DECODER_TESTS_TESTCLIP_H

// A clip for a decoder test: `frames` frames of H.264 at width x height, made
// (or found cached) by the media stand-in's test support. A clip that cannot
// be made fails the test, and the path is then "".

#include <gtest/gtest.h>

#include <string>

#include "media_testing/Clips.h"

inline std::string MakeTestClip(int width, int height, int frames) {
  media_testing::ClipRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.frames = frames;
  std::string error;
  std::string path = media_testing::MakeClip(recipe, &error);
  EXPECT_FALSE(path.empty()) << error;
  return path;
}

#endif  // DECODER_TESTS_TESTCLIP_H
