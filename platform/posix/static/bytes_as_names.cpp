// The character set conversion that libarchive's tar reader asks for, given to it by the
// stub itself. The stub sets no locale and takes every name as the bytes it is stored as,
// so the only conversion it needs copies bytes. Defining these here keeps the C library's
// iconv (and the loading of conversion modules at run time that comes with it in a static
// program) out of the stub.
#include <iconv.h>

#include <cerrno>
#include <cstring>

extern "C" {

iconv_t iconv_open(const char* /*to*/, const char* /*from*/) {
  static char copy_bytes;
  return static_cast<iconv_t>(&copy_bytes);
}

size_t iconv(iconv_t /*cd*/, char** in, size_t* in_left, char** out, size_t* out_left) {
  if (in == nullptr || *in == nullptr) return 0;  // a reset: there is no state
  const size_t n = *in_left < *out_left ? *in_left : *out_left;
  std::memcpy(*out, *in, n);
  *in += n;
  *in_left -= n;
  *out += n;
  *out_left -= n;
  if (*in_left > 0) {
    errno = E2BIG;
    return static_cast<size_t>(-1);
  }
  return 0;
}

int iconv_close(iconv_t /*cd*/) { return 0; }

}  // extern "C"
