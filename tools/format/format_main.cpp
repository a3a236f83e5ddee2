// FORMAT.COM: formats the diskette of a floppy slot for 1.44 Mb.
#include "format/format_main.h"

int main(int argc, char** argv) { return format::FormatMain(argc, argv); }
