// The distribution program: everything it does runs from quenby::Main.
#include "flow/quenby.h"
#include "platform/dos.h"

int main() { return quenby::Main(platform::ProgramPath()); }
