/*
 * Settles each input in one of two ways: input_ended forgets the names of its files and plays the
 * journal out to the console and the tables, while input_failed drops the journal and removes the
 * files by those names. The constructor and destructor switch the tables and the files over to the
 * two journals and back. run_ended chooses between these outcomes for an input cut short.
 */
#include "front/keep_going.h"

#include "io/disk_files.h"
#include "io/errors.h"
#include "io/interrupt.h"
#include "io/manifest.h"
#include "io/removed_log.h"

namespace cifsplit {

KeptGoing::KeptGoing(DiskFiles& files, Manifest* manifest, RemovedLog* removed, int folder,
                     const std::string& shown_folder, int errors)
    : files_(files), manifest_(manifest), removed_(removed), errors_(errors), journal_(folder, shown_folder),
      names_(folder, shown_folder)
{
    // Flushed before the switch, so that rows added earlier are not held in a journal that a
    // failed input drops.
    if (manifest_) {
        manifest_->flush();
        manifest_->hold_in(&journal_, manifest_stream);
    }
    if (removed_) {
        removed_->flush();
        removed_->hold_in(&journal_, removed_stream);
    }
    files_.keep_names(&names_);
}

KeptGoing::~KeptGoing()
{
    // The files and tables outlive this object and must not keep pointers to its journals.
    files_.keep_names(nullptr);
    if (manifest_)
        manifest_->hold_in(nullptr, 0);
    if (removed_)
        removed_->hold_in(nullptr, 0);
}

void KeptGoing::write_out()
{
    journal_.play([&](std::uint8_t stream, std::string_view bytes) {
        switch (stream) {
        case console_stream:
            show(errors_, bytes, standard_error_report);
            break;
        case manifest_stream:
            manifest_->write_out(bytes);
            break;
        default:
            removed_->write_out(bytes);
            break;
        }
    });
}

void KeptGoing::input_ended()
{
    // Forgotten before the writing: should write_out throw, run_ended then finds no names of this
    // input to remove.
    files_.forget_names();
    write_out();
}

void KeptGoing::input_failed(const std::string& error, const std::string& unfinished)
{
    ++failed_;
    journal_.drop();
    DiskFiles::Removed removed;
    try {
        removed = files_.remove_named();
    } catch (const RunError&) {
        // The run ends for that; the input's own failure is told first.
        report(errors_, error);
        throw;
    }
    removed_named_ += removed.count;
    removed_whole_ += removed.whole;
    // Counted for the message only, after the totals are taken: two files removed and one
    // unfinished read as the first "to" the unfinished one.
    if (!unfinished.empty()) {
        if (removed.count++ == 0)
            removed.first = unfinished;
        removed.last = unfinished;
    }
    std::string line = error;
    if (removed.count == 1)
        line += "; removed its file " + shown_name(removed.first);
    else if (removed.count > 1)
        line += "; removed its files " + shown_name(removed.first) + " to " + shown_name(removed.last);
    report(errors_, line);
}

void KeptGoing::run_ended()
{
    try {
        // Members held back never reach the archive, nor what they made known.
        if (files_.into_members()) {
            journal_.drop();
            files_.remove_named();
            return;
        }
        files_.forget_names();
        write_out();
    } catch (const RunError&) {
    } catch (const Interrupted&) {
    }
}

}  // namespace cifsplit
