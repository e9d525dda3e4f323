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
    std::array<bool, 256> first{};
    std::array<std::string_view, 32> texts{};
    std::size_t text_count = 0;

    // A step that tests every line, whatever it holds.
    static constexpr Trigger any_line()
    {
        Trigger t;
        t.first.fill(true);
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
        for (const bool b : first)
            if (!b)
                return false;
        return true;
    }

private:
    constexpr void add_first(char c) { first[static_cast<unsigned char>(c)] = true; }
    constexpr void add_first(std::string_view text) { add_first(text[0]); }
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
