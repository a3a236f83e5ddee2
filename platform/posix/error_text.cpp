// The program's own texts for the system's error numbers. The C libraries word them
// differently ("I/O error" in one, "Input/output error" in another), and the messages of
// the runtime, the builder and the stub must not change with the library a program is
// linked against: these are the wordings of glibc on Linux, which the programs always
// showed.
#include <array>
#include <string>

#include "platform/posix/error_status.h"

namespace platform {
namespace {

// The position in the array is the error number, so the order is the data and the trailing numbers
// only help the reader. The two nullptr entries hold the places of 41 and 58: with the first one
// gone, "No message of desired type" would answer for 41 and each later text would move down by
// one. The size is written out, so a 135th text does not compile, but a dropped line does: the
// array then ends in a nullptr, and the last number loses its text without any warning. A new text
// goes at the end, with the size raised to match.
constexpr std::array<const char*, 134> kTexts = {
    "Success",                                            // 0
    "Operation not permitted",                            // 1
    "No such file or directory",                          // 2
    "No such process",                                    // 3
    "Interrupted system call",                            // 4
    "Input/output error",                                 // 5
    "No such device or address",                          // 6
    "Argument list too long",                             // 7
    "Exec format error",                                  // 8
    "Bad file descriptor",                                // 9
    "No child processes",                                 // 10
    "Resource temporarily unavailable",                   // 11
    "Cannot allocate memory",                             // 12
    "Permission denied",                                  // 13
    "Bad address",                                        // 14
    "Block device required",                              // 15
    "Device or resource busy",                            // 16
    "File exists",                                        // 17
    "Invalid cross-device link",                          // 18
    "No such device",                                     // 19
    "Not a directory",                                    // 20
    "Is a directory",                                     // 21
    "Invalid argument",                                   // 22
    "Too many open files in system",                      // 23
    "Too many open files",                                // 24
    "Inappropriate ioctl for device",                     // 25
    "Text file busy",                                     // 26
    "File too large",                                     // 27
    "No space left on device",                            // 28
    "Illegal seek",                                       // 29
    "Read-only file system",                              // 30
    "Too many links",                                     // 31
    "Broken pipe",                                        // 32
    "Numerical argument out of domain",                   // 33
    "Numerical result out of range",                      // 34
    "Resource deadlock avoided",                          // 35
    "File name too long",                                 // 36
    "No locks available",                                 // 37
    "Function not implemented",                           // 38
    "Directory not empty",                                // 39
    "Too many levels of symbolic links",                  // 40
    nullptr,                                              // 41: no error has this number on Linux
    "No message of desired type",                         // 42
    "Identifier removed",                                 // 43
    "Channel number out of range",                        // 44
    "Level 2 not synchronized",                           // 45
    "Level 3 halted",                                     // 46
    "Level 3 reset",                                      // 47
    "Link number out of range",                           // 48
    "Protocol driver not attached",                       // 49
    "No CSI structure available",                         // 50
    "Level 2 halted",                                     // 51
    "Invalid exchange",                                   // 52
    "Invalid request descriptor",                         // 53
    "Exchange full",                                      // 54
    "No anode",                                           // 55
    "Invalid request code",                               // 56
    "Invalid slot",                                       // 57
    nullptr,                                              // 58: no error has this number on Linux
    "Bad font file format",                               // 59
    "Device not a stream",                                // 60
    "No data available",                                  // 61
    "Timer expired",                                      // 62
    "Out of streams resources",                           // 63
    "Machine is not on the network",                      // 64
    "Package not installed",                              // 65
    "Object is remote",                                   // 66
    "Link has been severed",                              // 67
    "Advertise error",                                    // 68
    "Srmount error",                                      // 69
    "Communication error on send",                        // 70
    "Protocol error",                                     // 71
    "Multihop attempted",                                 // 72
    "RFS specific error",                                 // 73
    "Bad message",                                        // 74
    "Value too large for defined data type",              // 75
    "Name not unique on network",                         // 76
    "File descriptor in bad state",                       // 77
    "Remote address changed",                             // 78
    "Can not access a needed shared library",             // 79
    "Accessing a corrupted shared library",               // 80
    ".lib section in a.out corrupted",                    // 81
    "Attempting to link in too many shared libraries",    // 82
    "Cannot exec a shared library directly",              // 83
    "Invalid or incomplete multibyte or wide character",  // 84
    "Interrupted system call should be restarted",        // 85
    "Streams pipe error",                                 // 86
    "Too many users",                                     // 87
    "Socket operation on non-socket",                     // 88
    "Destination address required",                       // 89
    "Message too long",                                   // 90
    "Protocol wrong type for socket",                     // 91
    "Protocol not available",                             // 92
    "Protocol not supported",                             // 93
    "Socket type not supported",                          // 94
    "Operation not supported",                            // 95
    "Protocol family not supported",                      // 96
    "Address family not supported by protocol",           // 97
    "Address already in use",                             // 98
    "Cannot assign requested address",                    // 99
    "Network is down",                                    // 100
    "Network is unreachable",                             // 101
    "Network dropped connection on reset",                // 102
    "Software caused connection abort",                   // 103
    "Connection reset by peer",                           // 104
    "No buffer space available",                          // 105
    "Transport endpoint is already connected",            // 106
    "Transport endpoint is not connected",                // 107
    "Cannot send after transport endpoint shutdown",      // 108
    "Too many references: cannot splice",                 // 109
    "Connection timed out",                               // 110
    "Connection refused",                                 // 111
    "Host is down",                                       // 112
    "No route to host",                                   // 113
    "Operation already in progress",                      // 114
    "Operation now in progress",                          // 115
    "Stale file handle",                                  // 116
    "Structure needs cleaning",                           // 117
    "Not a XENIX named type file",                        // 118
    "No XENIX semaphores available",                      // 119
    "Is a named type file",                               // 120
    "Remote I/O error",                                   // 121
    "Disk quota exceeded",                                // 122
    "No medium found",                                    // 123
    "Wrong medium type",                                  // 124
    "Operation canceled",                                 // 125
    "Required key not available",                         // 126
    "Key has expired",                                    // 127
    "Key has been revoked",                               // 128
    "Key was rejected by service",                        // 129
    "Owner died",                                         // 130
    "State not recoverable",                              // 131
    "Operation not possible due to RF-kill",              // 132
    "Memory page has hardware error",                     // 133
};

}  // namespace

// Works from the number it is given and never reads errno, so a caller has to take errno before
// another call can change it, as LastLibraryFailure does by copying it first. SystemErrorText
// passes straight through to here, and Reason in fat12_file.cpp puts the path in front: for a path
// a.img and error 2 the message becomes "a.img: No such file or directory". Zero is an ordinary
// entry and gives "Success"; LastLibraryFailure keeps that text and changes only the kind of its
// result. The table is constant, so concurrent calls share no buffer, unlike with strerror.
std::string ErrorText(int code) {
  // The tests run from left to right, and the order matters: the entry is read only once the
  // number is known to lie from 0 to 133. So 133 passes and finds its text, while 134 stops at the
  // size test before the array is touched. The sign is tested before the cast, since -1 as a
  // size_t would turn into a huge positive value. The last test catches the gaps: 41 is in range
  // but its entry is nullptr, and building a std::string from a null pointer is undefined
  // behaviour.
  if (code >= 0 && static_cast<std::size_t>(code) < kTexts.size() && kTexts[code] != nullptr) {
    // The return type turns the entry into a std::string, so the caller receives its own copy and
    // can add to it or move it into a Result without touching the table. For 5 this gives
    // "Input/output error". Where Linux gives two names to one number, both get the same text:
    // EAGAIN and EWOULDBLOCK are both 11 and read "Resource temporarily unavailable". The texts
    // carry no path and no final full stop, which lets callers place them after a colon.
    return kTexts[code];
  }
  // Reached by negative numbers, by numbers past the end of the table and by the two gaps inside
  // it. The number is kept in the text as signed decimal, so an unexpected code can still be
  // identified from the message alone: 41 gives "Unknown error 41", 134 gives "Unknown error 134"
  // and -1 gives "Unknown error -1". This is also the form glibc uses for numbers it does not
  // know. The result is therefore never empty, and a message built as a path, a colon and this
  // text always has something after the colon.
  return "Unknown error " + std::to_string(code);
}

}  // namespace platform
