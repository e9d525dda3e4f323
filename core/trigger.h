#pragma once
// The lines a step of the chain can act on: those beginning with one of some
// characters, and those that may hold one of some texts anywhere. Each rule
// states its own beside it, so that a rule and the lines it acts on change
// together; the chain leaves a step out for a line its trigger cannot match.

#include <array>
#include <cstddef>
#include <string_view>

#include "core/line.h"

namespace cifsplit {

struct Trigger {
    // The lines' first columns that a trigger looks at, each on its own: a line
    // may begin with one of the texts only if each of these columns holds a
    // character that one of them has there.
    static constexpr std::size_t leading_columns = 2;
    std::array<std::array<bool, 256>, leading_columns> leading{};
    std::array<std::string_view, 32> texts{};
    std::size_t text_count = 0;

    // A step that tests every line, whatever it holds.
    static constexpr Trigger any_line()
    {
        Trigger t;
        for (auto& column : t.leading)
            column.fill(true);
        return t;
    }
    // A step that tests lines beginning with one of these texts, characters
    // or tables of texts.
    template <typename... Texts>
    static constexpr Trigger beginning(const Texts&... texts)
    {
        Trigger t;
        (t.add_first(texts), ...);
        return t;
    }
    // A step that looks for the texts of these tables anywhere in the line.
    template <typename... Tables>
    static constexpr Trigger holding(const Tables&... tables)
    {
        Trigger t;
        (t.add_texts(tables), ...);
        return t;
    }

    constexpr bool every_line() const
    {
        for (const auto& column : leading)
            for (const bool b : column)
                if (!b)
                    return false;
        return true;
    }

private:
    constexpr void add_first(char c) { add_first(std::string_view(&c, 1)); }
    constexpr void add_first(std::string_view text)
    {
        for (std::size_t i = 0; i < leading_columns; ++i) {
            if (i < text.size())
                leading[i][static_cast<unsigned char>(text[i])] = true;
            else
                leading[i].fill(true);  // a shorter text: any character there
        }
    }
    template <typename Entry, std::size_t N>
    constexpr void add_first(const std::array<Entry, N>& table)
    {
        for (const Entry& entry : table)
            add_first(text_of(entry));
    }
    template <typename Entry, std::size_t N>
    constexpr void add_texts(const std::array<Entry, N>& table)
    {
        for (const Entry& entry : table)
            texts[text_count++] = text_of(entry);
    }
};

}  // namespace cifsplit
