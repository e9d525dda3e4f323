#include "front/front.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "front/dialogue.h"
#include "io/errors.h"
#include "io/line_reader.h"
#include "io/run.h"

namespace cifsplit {

int run_program(int, char**)
{
    // A file-size limit then fails the write, which is reported, instead of
    // killing the run; a console that went away does not lose the files either.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    try {
        const auto answers = run_dialogue(stdin, stdout);
        if (!answers)
            return 0;
        const int fd = open_input(answers->input_file_name);
        LineReader input(fd, answers->input_file_name);
        const int status = split_into_files(input, answers->settings, stdout, stderr);
        ::close(fd);
        return status;
    } catch (const RunError& error) {
        report(stderr, error.what());
        return 1;
    }
}

}  // namespace cifsplit
