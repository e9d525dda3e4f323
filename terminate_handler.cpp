// Linked into the program only with the C++ runtime built in (see
// CMakeLists.txt). The runtime's default handler of std::terminate prints the
// exception's name, and brings with it a demangler: 45 KB of code and five
// more library symbols for the loader to bind at every start. Every exception
// is caught on its way out of the program, so std::terminate means a fault in
// it; then abort() alone, the same status and core dump without the line.

#include <cstdlib>
#include <exception>

#if defined(__GLIBCXX__)
namespace __cxxabiv1 {
std::terminate_handler __terminate_handler = std::abort;
}  // namespace __cxxabiv1
#endif
