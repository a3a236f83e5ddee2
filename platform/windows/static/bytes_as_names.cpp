// libarchive on Windows converts names with the system's own code page functions, not
// with iconv: the static programs there need no stand-in for it. The file is kept so that
// every backend builds the same objects.
namespace platform::windows {}
