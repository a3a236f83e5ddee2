// The payload's gzip reader: members with every optional header field, several members
// one after the other, and each way a stream can be damaged or cut short.
// zlib takes its input as const bytes.
#define ZLIB_CONST
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "payload/gzip_stream.h"
#include "payload/payload_format.h"
#include "tests/support/test_bytes.h"

namespace {

// One gzip member of `data`; `fields` adds a name, a comment, extra bytes and a header CRC.
std::string Member(const std::string& data, bool fields = false) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  gz_header header{};
  char name[] = "NAME.TAR";
  char comment[] = "a comment";
  unsigned char extra[] = {'A', 'B', 2, 0, 'x', 'y'};
  if (fields) {
    header.name = reinterpret_cast<Bytef*>(name);
    header.comment = reinterpret_cast<Bytef*>(comment);
    header.extra = extra;
    header.extra_len = sizeof extra;
    header.hcrc = 1;
    EXPECT_EQ(deflateSetHeader(&z, &header), Z_OK);
  }
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_in = reinterpret_cast<const Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Everything the stream hands out, and how it ended: 0, or the failure status.
int Inflate(const std::string& input, std::string& output) {
  payload::GzipStream stream(
      std::span(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()));
  output.clear();
  for (;;) {
    const void* block = nullptr;
    const std::ptrdiff_t n = stream.Next(&block);
    if (n < 0) return stream.FailureStatus();
    if (n == 0) return stream.Finished() ? 0 : -1;
    output.append(static_cast<const char*>(block), static_cast<std::size_t>(n));
  }
}

TEST(GzipStream, InflatesWhatEveryGzipWriterMayProduce) {
  const std::string large =
      testsupport::NoiseBytes(5 * 1024 * 1024 + 3, 1);  // more blocks than the ring holds
  const std::string text(3 * 1024 * 1024, 'a');
  struct Case {
    const char* what;
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"one member", Member("hello"), "hello"},
      {"an empty member", Member(""), ""},
      {"every optional header field", Member("fields", true), "fields"},
      {"two members", Member("first ") + Member("second", true), "first second"},
      {"large members", Member(large) + Member(text), large + text},
      {"zeros after the last member", Member("padded") + std::string(512, '\0'), "padded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string output;
    EXPECT_EQ(Inflate(c.input, output), 0);
    EXPECT_TRUE(output == c.expected) << output.size() << " bytes instead of " << c.expected.size();
  }
}

TEST(GzipStream, DamageAndEarlyEndsAreToldApart) {
  const std::string good = Member(testsupport::NoiseBytes(100000, 2));
  std::string bad_crc = good;
  bad_crc[bad_crc.size() - 6] ^= 1;
  std::string bad_length = good;
  bad_length[bad_length.size() - 1] ^= 1;
  std::string bad_data = good;
  bad_data[12] = static_cast<char>(0xff);  // an invalid block type right after the header
  struct Case {
    const char* what;
    std::string input;
    int status;
  };
  const std::vector<Case> cases = {
      {"not gzip at all", "plain text, not compressed", payload::kExitDamaged},
      {"empty input", "", payload::kExitDamaged},
      {"a header cut short", good.substr(0, 6), payload::kExitTruncated},
      {"deflate data cut short", good.substr(0, good.size() / 2), payload::kExitTruncated},
      {"the member trailer missing", good.substr(0, good.size() - 4), payload::kExitTruncated},
      {"a wrong CRC-32", bad_crc, payload::kExitDamaged},
      {"a wrong length", bad_length, payload::kExitDamaged},
      {"invalid deflate data", bad_data, payload::kExitDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string output;
    EXPECT_EQ(Inflate(c.input, output), c.status);
  }
}

TEST(GzipStream, AReaderThatStopsEarlyEndsTheInflatingThread) {
  const std::string input = Member(testsupport::NoiseBytes(8 * 1024 * 1024, 3));
  payload::GzipStream stream(
      std::span(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()));
  const void* block = nullptr;
  EXPECT_GT(stream.Next(&block), 0);
  // The destructor must not wait for a reader that has gone.
}

}  // namespace
