// cifsplit: splits a file of many CIF data blocks into cleaned, numbered files.

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "splitter/dialogue.h"
#include "splitter/errors.h"
#include "splitter/line_reader.h"
#include "splitter/output_files.h"
#include "splitter/splitter.h"

int main()
{
    using namespace cifsplit;
    // A file-size limit then fails the write, which is reported, instead of killing the run.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        const auto answers = run_dialogue(stdin, stdout);
        if (!answers)
            return 0;
        const int fd = ::open(answers->input_file_name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw io_error("open", answers->input_file_name, errno);
        LineReader input(fd, answers->input_file_name);
        DiskFiles output;
        Splitter splitter(input, output, stdout, answers->first_number, answers->insert_lines);
        splitter.run();
        ::close(fd);
        return 0;
    } catch (const RunError& error) {
        std::fprintf(stderr, "cifsplit: %s\n", error.what());
    } catch (const HeaderOverflow&) {
        std::fputs("cifsplit: the publication header of a block has more than 500 lines;"
                   " the rest of the input was not processed\n",
                   stderr);
    }
    return 1;
}
