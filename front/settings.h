#pragma once
// The one place where what was typed on the command line becomes the run's settings.

#include "front/command_line.h"
#include "front/run.h"

namespace cifsplit {

// The settings of a run of the command line, with the folder of -C open for
// the run and closed with it.
class RunSettings {
public:
    // Throws UsageError for a value the program cannot take (-n, -C), and
    // RunError for an insert file that cannot be read.
    explicit RunSettings(const CommandLine& command);
    RunSettings(const RunSettings&) = delete;
    RunSettings& operator=(const RunSettings&) = delete;
    ~RunSettings();

    const SplitSettings& split() const { return split_; }

private:
    SplitSettings split_;
};

}  // namespace cifsplit
