#include "io/module.h"

#include <climits>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

#include "io/errors.h"

namespace cifsplit {

namespace {

// The folder the program was started from, with a '/' at its end; empty
// when the system does not tell (no /proc).
std::string program_folder()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
    if (n <= 0 || static_cast<std::size_t>(n) == sizeof path || path[0] != '/')
        return {};
    const std::string_view exe(path, static_cast<std::size_t>(n));
    return std::string(exe.substr(0, exe.rfind('/') + 1));
}

// The module beside the program (a build folder), else where it is installed.
// Only paths from the program's own folder, never from the working one: no
// setting, variable or folder of the user's chooses the code that is loaded.
std::string module_path(const char* file, std::string_view what)
{
    const std::string folder = program_folder();
    if (folder.empty())
        throw RunError("cannot load " + std::string(what) +
                       ": the program's own folder is unknown ('/proc/self/exe' cannot be read)");
    std::string beside = folder + file;
    if (::access(beside.c_str(), F_OK) == 0)
        return beside;
    return folder + CIFSPLIT_CIF_READER_DIR + '/' + file;
}

}  // namespace

void* load_module_function(const char* file, const char* function, std::string_view what)
{
    const std::string path = module_path(file, what);
    // Never closed: the writer's thread calls into it until the last file is closed.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* found = module ? ::dlsym(module, function) : nullptr;
    if (!found) {
        const char* reason = ::dlerror();
        std::string_view why = reason ? reason : "no such function in it";
        // dlerror begins with the path, which the message names already.
        if (why.starts_with(path) && why.substr(path.size()).starts_with(": "))
            why.remove_prefix(path.size() + 2);
        throw RunError("cannot load " + std::string(what) + " '" + shown_name(path) + "': " + shown_name(why));
    }
    return found;
}

}  // namespace cifsplit
