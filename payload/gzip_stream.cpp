// Inflating a payload's archive in a second thread: the producer parses each gzip
// member's header, inflates its raw deflate data into a ring of large blocks and checks
// the member's CRC-32 and length; the reader (the tar reader) takes the blocks in order.
// A diskette's archive (one member, a few megabytes at most) goes through libdeflate's
// whole-buffer decompressor instead, which is faster than zlib's stream and needs no
// ring; a stream it does not take whole is streamed from its start, so that damaged
// and odd streams fail exactly as they always have.
#include "payload/gzip_stream.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>

#include "bytes/little_endian.h"
#include "payload/payload_format.h"
#include "platform/side_thread.h"

namespace payload {
namespace {

constexpr std::size_t kSlotCount = 4;
constexpr std::size_t kSlotBytes = 1 << 20;
// The largest stream inflated whole, and the most it may inflate to. Below 4 MB of
// input deflate cannot reach 4 GB of output, so the member's length field (the size
// modulo 2^32) is the size itself unless the member is damaged.
constexpr std::size_t kWholeInputLimit = std::size_t{4} << 20;
constexpr std::size_t kWholeOutputLimit = std::size_t{32} << 20;
constexpr std::size_t kGzipTrailerBytes = 8;

// The size of the gzip member header at the start of `in`: 0 when `in` does not start
// with one, -1 when it ends inside it.
std::ptrdiff_t GzipHeaderSize(std::span<const std::uint8_t> in) {
  if (in.size() < 10) return in.size() >= 2 && in[0] == 0x1f && in[1] == 0x8b ? -1 : 0;
  if (in[0] != 0x1f || in[1] != 0x8b || in[2] != 8) return 0;
  const std::uint8_t flags = in[3];
  if ((flags & 0xe0) != 0) return 0;  // reserved bits
  std::size_t at = 10;
  if (flags & 0x04) {  // FEXTRA
    if (in.size() < at + 2) return -1;
    at += 2 + bytes::ReadLE16(&in[at]);
  }
  for (const std::uint8_t text_flag : {std::uint8_t{0x08}, std::uint8_t{0x10}}) {  // name, comment
    if (flags & text_flag) {
      while (at < in.size() && in[at] != 0) ++at;
      ++at;
    }
  }
  if (flags & 0x02) at += 2;  // FHCRC
  if (at > in.size()) return -1;
  return static_cast<std::ptrdiff_t>(at);
}

std::uint32_t Le32(const std::uint8_t* p) { return bytes::ReadLE32(p); }

}  // namespace

GzipStream::GzipStream(std::span<const std::uint8_t> input, Where where) : input_(input) {
  if (where == Where::kInThread) StartThread();
}

void GzipStream::StartThread() {
  // Signals go to the reader's thread, whose system calls they interrupt.
  start_error_ = thread_.Start([](void* self) { static_cast<GzipStream*>(self)->Inflate(); }, this);
  if (!start_error_.Ok()) Fail(kExitWriteFailed, "cannot start the decompressing thread");
}

void GzipStream::InflateHere() {
  if (thread_.Started() || !TryWhole()) StartThread();
}

GzipStream::~GzipStream() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.Join();
}

void GzipStream::Fail(int status, std::string reason) {
  std::lock_guard lock(mutex_);
  failure_status_ = status;
  failure_reason_ = std::move(reason);
  end_ = End::kFailed;
  changed_.notify_all();
}

bool GzipStream::Publish(std::size_t size) {
  std::unique_lock lock(mutex_);
  slots_[produced_ % kSlotCount].size = size;
  ++produced_;
  changed_.notify_all();
  // The next slot is free once the reader has taken it and moved past it.
  changed_.wait(lock, [&] {
    const std::size_t released = consumed_ - (held_ ? 1 : 0);
    return stop_ || produced_ - released < kSlotCount;
  });
  return !stop_;
}

void GzipStream::Inflate() {
  if (!TryWhole()) InflateStreaming();
}

bool GzipStream::TryWhole() {
  // The length field of the last member: the whole size when there is only one.
  if (input_.size() <= kWholeInputLimit && input_.size() > kGzipTrailerBytes) {
    const std::size_t size = Le32(input_.data() + input_.size() - 4);
    if (size > 0 && size <= kWholeOutputLimit && InflateWhole(size)) return true;
  }
  return false;
}

bool GzipStream::InflateWhole(std::size_t size) {
  const std::ptrdiff_t header = GzipHeaderSize(input_);
  if (header <= 0) return false;
  platform::PageBuffer out =
      platform::PageBuffer::Zeroed(size, platform::PageBuffer::Use::kFilledWhole);
  if (out.size() != size) return false;
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  if (d == nullptr) return false;
  std::size_t in_used = 0;
  std::size_t made = 0;
  // libdeflate checks the member's CRC-32 and length itself.
  const libdeflate_result r = libdeflate_gzip_decompress_ex(
      d, input_.data(), input_.size(), out.data(), out.size(), &in_used, &made);
  libdeflate_free_decompressor(d);
  // Whatever follows the member must be no further member: a stream of several members
  // (the length field then belongs to the last) streams.
  if (r != LIBDEFLATE_SUCCESS || made != size || GzipHeaderSize(input_.subspan(in_used)) != 0) {
    return false;
  }
  out.Shrink(made);
  std::lock_guard lock(mutex_);
  whole_ = std::move(out);
  produced_ = 1;
  end_ = End::kDone;
  changed_.notify_all();
  return true;
}

void GzipStream::InflateStreaming() {
  slots_.resize(kSlotCount);
  for (Slot& slot : slots_) {
    slot.bytes = platform::PageBuffer::Zeroed(kSlotBytes, platform::PageBuffer::Use::kSparse);
    if (slot.bytes.size() != kSlotBytes) {
      Fail(kExitWriteFailed, "out of memory for the decompressed data");
      return;
    }
  }
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
    Fail(kExitDamaged, "cannot start the decompressor");
    return;
  }
  std::span<const std::uint8_t> rest = input_;
  Slot* slot = &slots_[0];
  std::size_t filled = 0;
  bool first = true;
  for (;;) {
    const std::ptrdiff_t header = GzipHeaderSize(rest);
    if (header == 0) {
      if (first) {
        inflateEnd(&z);
        Fail(kExitDamaged, "not in gzip format");
        return;
      }
      break;  // what follows the last member is not a member: the stream ends there
    }
    if (header < 0) {
      inflateEnd(&z);
      Fail(kExitTruncated, "truncated gzip header");
      return;
    }
    first = false;
    rest = rest.subspan(static_cast<std::size_t>(header));
    inflateReset(&z);
    std::uint32_t crc = 0;
    std::uint64_t length = 0;
    int r = Z_OK;
    while (r != Z_STREAM_END) {
      z.next_in = const_cast<Bytef*>(rest.data());
      z.avail_in = static_cast<uInt>(std::min<std::size_t>(rest.size(), 1u << 30));
      z.next_out = slot->bytes.data() + filled;
      z.avail_out = static_cast<uInt>(kSlotBytes - filled);
      const uInt in_before = z.avail_in;
      r = inflate(&z, Z_NO_FLUSH);
      rest = rest.subspan(in_before - z.avail_in);
      const std::size_t made = kSlotBytes - filled - z.avail_out;
      crc = static_cast<std::uint32_t>(libdeflate_crc32(crc, slot->bytes.data() + filled, made));
      length += made;
      filled += made;
      if (r == Z_DATA_ERROR || r == Z_NEED_DICT || r == Z_MEM_ERROR || r == Z_STREAM_ERROR) {
        const std::string why = z.msg != nullptr ? z.msg : "invalid deflate data";
        inflateEnd(&z);
        Fail(kExitDamaged, why);
        return;
      }
      if (r == Z_BUF_ERROR && rest.empty()) {
        inflateEnd(&z);
        Fail(kExitTruncated, "truncated gzip input");
        return;
      }
      if (filled == kSlotBytes) {
        if (!Publish(filled)) {
          inflateEnd(&z);
          return;
        }
        slot = &slots_[produced_ % kSlotCount];
        filled = 0;
      }
    }
    if (rest.size() < 8) {
      inflateEnd(&z);
      Fail(kExitTruncated, "truncated gzip input: the member's trailer is missing");
      return;
    }
    if (Le32(rest.data()) != crc || Le32(rest.data() + 4) != static_cast<std::uint32_t>(length)) {
      inflateEnd(&z);
      Fail(kExitDamaged, "gzip member CRC-32 or length mismatch");
      return;
    }
    rest = rest.subspan(8);
  }
  inflateEnd(&z);
  if (filled > 0 && !Publish(filled)) return;
  std::lock_guard lock(mutex_);
  end_ = End::kDone;
  changed_.notify_all();
}

bool GzipStream::InflatedWhole() {
  std::lock_guard lock(mutex_);
  return !whole_.empty();
}

std::ptrdiff_t GzipStream::Next(const void** block) {
  std::unique_lock lock(mutex_);
  if (held_) {
    held_ = false;
    changed_.notify_all();
  }
  changed_.wait(lock, [&] { return consumed_ < produced_ || end_ != End::kNone; });
  if (consumed_ < produced_ && !whole_.empty()) {
    ++consumed_;
    *block = whole_.data();
    return static_cast<std::ptrdiff_t>(whole_.size());
  }
  if (consumed_ < produced_) {
    Slot& slot = slots_[consumed_ % kSlotCount];
    ++consumed_;
    held_ = true;
    *block = slot.bytes.data();
    return static_cast<std::ptrdiff_t>(slot.size);
  }
  if (end_ == End::kFailed) return -1;
  finished_ = true;
  return 0;
}

}  // namespace payload
