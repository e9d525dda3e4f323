// The writer seen from the thread that runs the rules: the files it makes, in
// the order asked, the first failure reported, and nothing after it.

#include "io/disk_files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "io/errors.h"

namespace cifsplit {
namespace {

namespace fs = std::filesystem;

// A fresh folder made the working directory for one test, and the files
// written by the rules' thread at first, or by the writer thread from the start.
class DiskFilesTest : public ::testing::TestWithParam<DiskFiles::Writer> {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "cifsplit-disk-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        back_ = fs::current_path();
        fs::current_path(folder_);
    }
    void TearDown() override
    {
        fs::current_path(back_);
        fs::remove_all(folder_);
    }

    std::map<std::string, std::string> on_disk() const
    {
        std::map<std::string, std::string> all;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            std::ifstream in(entry.path(), std::ios::binary);
            all[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
        }
        return all;
    }
    std::vector<std::string> hidden_names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_))
            if (entry.path().filename().string().starts_with(".cifsplit-"))
                names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path folder_;
    fs::path back_;
};

std::string failure_of(void (*action)(DiskFiles&), DiskFiles& files)
{
    try {
        action(files);
    } catch (const RunError& error) {
        return error.what();
    }
    return "";
}

TEST_P(DiskFilesTest, FilesHoldTheirLinesInOrder)
{
    DiskFiles files(AT_FDCWD, "", GetParam());
    files.write_line("before any file: discarded");
    files.create("1.cif");
    files.write_line("a");
    files.write("b", "c");
    files.create("2.cif");  // closes 1.cif
    const std::string long_line(200'000, 'x');  // longer than a buffer
    files.write_line(long_line);
    files.close();
    files.write_line("after the close: discarded");
    files.finish();
    EXPECT_EQ(on_disk(), (std::map<std::string, std::string>{{"1.cif", "a\nbc\n"}, {"2.cif", long_line + "\n"}}));
}

// The files a hand-over gives the writer reach the disk without a finish.
TEST_P(DiskFilesTest, AHandOverHoldsNothingBack)
{
    DiskFiles files(AT_FDCWD, "", GetParam());
    for (int i = 1; i <= 50; ++i) {
        files.create(std::to_string(i) + ".cif");
        files.write_line("line");
    }
    files.close();
    files.hand_over();
    for (int i = 0; i < 500 && on_disk().size() < 50; ++i)
        usleep(10'000);
    ASSERT_EQ(on_disk().size(), 50u);
    for (const auto& [name, text] : on_disk())
        EXPECT_EQ(text, "line\n") << name;
}

// A taken name ends the writing: the files before stay whole, no later file
// is made, and the first failure is the one every later call reports.
TEST_P(DiskFilesTest, TheFirstFailureStopsEverythingAfterIt)
{
    { std::ofstream("2.cif") << "taken"; }
    DiskFiles files(AT_FDCWD, "", GetParam());
    files.create("1.cif");
    files.write_line("one");
    files.create("2.cif");
    files.write_line("two");
    files.create("3.cif");
    const std::string expected = "cannot create '2.cif': File exists";
    EXPECT_EQ(failure_of([](DiskFiles& f) { f.wait_for_writes(); }, files), expected);
    EXPECT_EQ(failure_of([](DiskFiles& f) { f.create("4.cif"); }, files), expected);
    EXPECT_EQ(failure_of([](DiskFiles& f) { f.finish(); }, files), expected);
    EXPECT_EQ(on_disk(), (std::map<std::string, std::string>{{"1.cif", "one\n"}, {"2.cif", "taken"}}));
}

TEST_P(DiskFilesTest, DiscardRemovesOnlyTheFileBeingWritten)
{
    DiskFiles files(AT_FDCWD, "", GetParam());
    files.create("1.cif");
    files.write_line("one");
    files.create("2.cif");
    files.write_line("half");
    EXPECT_EQ(files.discard(), "2.cif");
    EXPECT_EQ(on_disk(), (std::map<std::string, std::string>{{"1.cif", "one\n"}}));
    EXPECT_EQ(files.discard(), "");  // none open
}

// A file that has taken the hidden name since is not ours to remove.
TEST_P(DiskFilesTest, DiscardLeavesAFileThatTookTheName)
{
    DiskFiles files(AT_FDCWD, "", GetParam());
    files.create("1.cif");
    files.write_line("one");
    files.wait_for_writes();
    const std::string hidden = hidden_names().at(0);
    fs::rename(hidden, "moved.cif");
    { std::ofstream(hidden) << "someone else's"; }
    EXPECT_EQ(files.discard(), "");
    EXPECT_EQ(on_disk(), (std::map<std::string, std::string>{{hidden, "someone else's"}, {"moved.cif", "one\n"}}));
}

// A file is under its own name only once it is whole: before, it is under a
// hidden name of this process, and a hidden name already there is passed over.
TEST_P(DiskFilesTest, AFileGetsItsNameOnlyWhenWhole)
{
    const std::string prefix = ".cifsplit-" + std::to_string(getpid()) + "-";
    { std::ofstream(prefix + "1") << "left by a run that died"; }
    DiskFiles files(AT_FDCWD, "", GetParam());
    files.create("1.cif");
    files.write_line("one");
    files.wait_for_writes();
    EXPECT_EQ(on_disk(), (std::map<std::string, std::string>{{prefix + "1", "left by a run that died"},
                                                             {prefix + "2", "one\n"}}));
    files.finish();
    EXPECT_EQ(on_disk(), (std::map<std::string, std::string>{{prefix + "1", "left by a run that died"},
                                                             {"1.cif", "one\n"}}));
}

// A name taken while the file was written: nothing is replaced, the file goes,
// and it is not counted as closed.
TEST_P(DiskFilesTest, ANameTakenMeanwhileIsNeverReplaced)
{
    DiskFiles files(AT_FDCWD, "", GetParam());
    files.create("1.cif");
    files.write_line("one");
    files.wait_for_writes();
    { std::ofstream("1.cif") << "taken"; }
    EXPECT_EQ(failure_of([](DiskFiles& f) { f.finish(); }, files), "cannot create '1.cif': File exists");
    EXPECT_EQ(files.files_closed(), 0u);
    EXPECT_EQ(on_disk(), (std::map<std::string, std::string>{{"1.cif", "taken"}}));
}

// A run that ends by any error, its own or not, keeps what it wrote.
TEST_P(DiskFilesTest, UnwindingFromAnyErrorKeepsWhatWasGathered)
{
    const auto gather_then = [this](auto error) {
        try {
            DiskFiles files(AT_FDCWD, "", GetParam());
            files.create("1.cif");
            files.write_line("one");
            files.create("2.cif");
            files.write_line("half");
            throw error;
        } catch (const std::exception&) {
        }
        EXPECT_EQ(on_disk(), (std::map<std::string, std::string>{{"1.cif", "one\n"}, {"2.cif", "half\n"}}));
        fs::remove("1.cif");
        fs::remove("2.cif");
    };
    gather_then(RunError("the input ended"));
    gather_then(std::bad_alloc());
    gather_then(std::logic_error("a fault of the program"));
}

// What the writer gives an archive, as one line of events.
class RecordedMembers final : public Members {
public:
    void begin() override { held_ = 0; }
    void write(std::string_view bytes) override { held_ += bytes.size(); }
    int held() const override { return -1; }
    void end(std::string_view name) override
    {
        if (name == "taken.cif")
            throw RunError("cannot create 'taken.cif': File exists");
        events += std::string(name) + " " + std::to_string(held_) + ", ";
    }
    void drop() noexcept override { events += "dropped " + std::to_string(held_) + ", "; }
    void hold_back() override { events += "held back, "; }
    void let_go() override { events += "let go, "; }
    void take_back() override { events += "taken back, "; }
    std::string events;

private:
    std::size_t held_ = 0;
};

// In members the files touch no folder: each whole one is ended under its
// name, one cut short or discarded is dropped, and only members count as made.
TEST_P(DiskFilesTest, MembersGetTheWholeFilesAndNoFolder)
{
    RecordedMembers members;
    {
        DiskFiles files(AT_FDCWD, "", GetParam());
        files.into(members);
        files.create("1.cif");
        files.write_line("one");
        files.create("2.cif");
        files.write_line("two");
        files.close_unfinished();
        files.create("3.cif");
        files.write_line(std::string(100'000, 'x'));  // past a buffer
        files.hand_over();
        EXPECT_EQ(files.discard(), "");
        EXPECT_EQ(files.unfinished(), "");
        EXPECT_EQ(files.files_closed(), 1u);
        EXPECT_EQ(files.files_created(), 1u);
        files.create("taken.cif");
        files.write_line("four");
        EXPECT_THROW(files.finish(), RunError);
        EXPECT_EQ(files.files_created(), 1u);
    }
    EXPECT_EQ(members.events, "1.cif 4, dropped 4, dropped 100001, dropped 5, ");
    EXPECT_EQ(on_disk(), (std::map<std::string, std::string>{}));
}

INSTANTIATE_TEST_SUITE_P(Writers, DiskFilesTest,
                         ::testing::Values(DiskFiles::Writer::when_input_grows, DiskFiles::Writer::from_the_start),
                         [](const auto& info) {
                             return info.param == DiskFiles::Writer::from_the_start ? "writer_thread" : "first_direct";
                         });

}  // namespace
}  // namespace cifsplit
