// The write fast path: lines copied straight into a sink's room, and the
// call taken instead once a line and its LF do not fit.

#include "core/line_sink.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace cifsplit {
namespace {

// A room of `room` bytes, with marked bytes past its end that no write may touch.
class RoomSink final : public LineSink {
public:
    explicit RoomSink(std::size_t room)
    {
        bytes_.fill(mark);
        room_ = bytes_.data();
        room_end_ = bytes_.data() + room;
    }

    void write(std::string_view head, std::string_view tail) override
    {
        called.push_back(std::string(head) + std::string(tail));
    }

    // What went into the room, and whether the room still ends where it did.
    std::string in_room() const { return {bytes_.data(), static_cast<std::size_t>(room_ - bytes_.data())}; }
    std::size_t room_left() const { return static_cast<std::size_t>(room_end_ - room_); }
    bool past_room_untouched(std::size_t room) const
    {
        for (std::size_t i = room; i < bytes_.size(); ++i)
            if (bytes_[i] != mark)
                return false;
        return room_ <= room_end_;
    }

    std::vector<std::string> called;

private:
    static constexpr char mark = '#';
    std::array<char, 2 * line_width> bytes_;
};

// Room for a line and its LF exactly, then one byte less: the line goes into
// the room, or through the call, and never a byte past the room.
TEST(LineSink, ALineGoesIntoTheRoomOnlyWithItsLineEnd)
{
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{7}, line_width}) {
        const std::string text(size, 'x');
        SCOPED_TRACE(size);
        RoomSink fits(size + 1);
        fits.write_line(text);
        EXPECT_EQ(fits.in_room(), text + "\n");
        EXPECT_EQ(fits.room_left(), 0u);
        EXPECT_TRUE(fits.called.empty());
        EXPECT_TRUE(fits.past_room_untouched(size + 1));

        RoomSink short_by_one(size);
        short_by_one.write_line(text);
        EXPECT_EQ(short_by_one.in_room(), "");
        EXPECT_EQ(short_by_one.called, std::vector<std::string>{text});
        EXPECT_TRUE(short_by_one.past_room_untouched(size));
    }
}

// A whole line is copied as all 80 columns, its LF over the first blank: it
// needs 81 bytes of room, however short the line, and a line of 80 columns
// puts its LF on the 81st.
TEST(LineSink, AWholeLineNeedsRoomForEightyColumnsAndItsLineEnd)
{
    for (const std::size_t size : {std::size_t{1}, line_width - 1, line_width}) {
        const Line line(std::string(size, 'y'));
        SCOPED_TRACE(size);
        RoomSink fits(line_width + 1);
        fits.write_whole(line);
        EXPECT_EQ(fits.in_room(), std::string(size, 'y') + "\n");
        EXPECT_EQ(fits.room_left(), line_width - size);
        EXPECT_TRUE(fits.called.empty());
        EXPECT_TRUE(fits.past_room_untouched(line_width + 1));

        RoomSink short_by_one(line_width);
        short_by_one.write_whole(line);
        EXPECT_EQ(short_by_one.in_room(), "");
        EXPECT_EQ(short_by_one.called, std::vector<std::string>{std::string(size, 'y')});
        EXPECT_TRUE(short_by_one.past_room_untouched(line_width));
    }
}

}  // namespace
}  // namespace cifsplit
