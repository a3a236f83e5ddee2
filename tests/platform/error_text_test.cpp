// The program's own texts for error numbers: the words the glibc build always showed, so
// that a program linked against another C library (the musl stub) says the same. These
// tests link glibc, whose strerror is the reference.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/io_status.h"
#include "platform/posix/error_status.h"

namespace {

TEST(ErrorTextTest, EveryNumberReadsAsGlibcWordsIt) {
  // Past the last number Linux has and below zero too: glibc's "Unknown error N".
  for (int code = -2; code <= 140; ++code) {
    EXPECT_EQ(platform::ErrorText(code), std::strerror(code)) << code;
  }
  EXPECT_EQ(platform::SystemErrorText(5), "Input/output error");
}

}  // namespace
