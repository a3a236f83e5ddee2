/* The size anchor for the payload stub: the smallest useful tar.gz extractor over the
 * same static libarchive and zlib, linked the same way. Usage: minimal_targz_extract
 * ARCHIVE DEST */
#include <archive.h>
#include <archive_entry.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3 || chdir(argv[2]) != 0) return 10;
  struct archive* in = archive_read_new();
  struct archive* out = archive_write_disk_new();
  archive_read_support_filter_gzip(in);
  archive_read_support_format_tar(in);
  archive_write_disk_set_options(out, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                          ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                          ARCHIVE_EXTRACT_SECURE_SYMLINKS);
  if (archive_read_open_filename(in, argv[1], 1 << 20) != ARCHIVE_OK) return 9;
  struct archive_entry* entry;
  int r;
  while ((r = archive_read_next_header(in, &entry)) == ARCHIVE_OK) {
    if (archive_write_header(out, entry) != ARCHIVE_OK) return 12;
    const void* block;
    size_t size;
    la_int64_t offset;
    while ((r = archive_read_data_block(in, &block, &size, &offset)) == ARCHIVE_OK) {
      if (archive_write_data_block(out, block, size, offset) != ARCHIVE_OK) return 12;
    }
    if (r != ARCHIVE_EOF || archive_write_finish_entry(out) != ARCHIVE_OK) return 3;
  }
  archive_write_close(out);
  return r == ARCHIVE_EOF ? 0 : 3;
}
