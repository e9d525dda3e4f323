#pragma once
// The program's modules (the CIF reader of --check; the reader of compressed
// inputs and archives with the tar writer of --tar): each loaded only when a
// run needs it, for the rest of the run.

#include <string_view>

namespace cifsplit {

// The function `function` of the module `file`, found beside the program (a
// build folder), else where it is installed: CIFSPLIT_CIF_READER_DIR from the
// program's folder. `what` names the module in the RunError of one that
// cannot be loaded ("the CIF reader of --check").
void* load_module_function(const char* file, const char* function, std::string_view what);

}  // namespace cifsplit
