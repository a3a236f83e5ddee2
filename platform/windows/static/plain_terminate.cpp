// The stub and the runtime throw no exceptions. Should the C++ runtime ever have to end
// one of them, it ends plainly: this replaces the verbose terminate handler, whose name
// demangler would otherwise be linked into every static program (about 47 KB).
#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler();  // the C++ runtime's own declaration of it
void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
