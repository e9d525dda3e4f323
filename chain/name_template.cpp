/*
 * Parses a template once into a list of text and field pieces, then builds file names by walking
 * that list. The constructor refuses a malformed template and sets aside the bytes that text and
 * numbers may take, so name() stays within longest_file_name by shortening the block and input
 * names alone. The free functions at the end prepare the strings for those two fields and read the
 * number back from a numbered file name.
 */
#include "chain/name_template.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "chain/block_name.h"

namespace cifsplit {

namespace {

// The suffixes of compressed files, dropped before the extension.
constexpr std::array<std::string_view, 8> compression_suffixes = {".gz", ".bz2", ".xz", ".zst", ".lz", ".lzma", ".Z", ".lz4"};
constexpr std::size_t longest_number = 20;  // -9223372036854775808, or 20 zero-padded digits

// Spelled out as ASCII ranges, so the answer depends neither on the locale nor on the sign of
// char; each byte of a UTF-8 letter fails the test.
bool is_safe(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '+' || c == '-';
}

// `name` as a part of a file name, at most `limit` bytes.
void append_safe(std::string& out, std::string_view name, std::size_t limit)
{
    // An empty name still takes one byte, the least that name() counts on for a field.
    if (name.empty()) {
        out += '_';
        return;
    }
    name = name.substr(0, limit);
    const std::size_t start = out.size();
    // One byte gives one byte, so the cut above also bounds what is written.
    for (const char c : name)
        out += is_safe(c) ? c : '_';
    // Needs a limit of at least 1, which name() ensures; otherwise no character would stand at
    // `start`.
    if (out[start] == '.')
        out[start] = '_';
}

// The sign counts towards the width: -42 at width 5 gives "-0042", so even width 20 never passes
// longest_number.
void append_number(std::string& out, std::int64_t number, int width)
{
    std::array<char, 24> digits;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
    std::string_view shown(digits.data(), static_cast<std::size_t>(end - digits.data()));
    if (shown.front() == '-') {
        out += '-';
        shown.remove_prefix(1);
        --width;
    }
    // Compared as signed: without a width, a negative number has brought it to -1, which must mean
    // no padding.
    if (static_cast<int>(shown.size()) < width)
        out.append(static_cast<std::size_t>(width) - shown.size(), '0');
    out += shown;
}

}  // namespace

NameTemplate::NameTemplate(std::string_view text)
{
    is_default_ = text == default_name_template;
    if (text.empty())
        throw NameTemplateError("an empty name");
    if (text.find('/') != std::string_view::npos)
        throw NameTemplateError("a name cannot hold '/'");
    std::string fixed;
    // Ends the run of fixed text before a field or at the template's end; an empty run makes no
    // piece.
    const auto end_text = [&] {
        if (!fixed.empty())
            pieces_.push_back({Field::text, std::move(fixed), 0});
        fixed.clear();
    };
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        // Only a brace outside a field gets here, since a field is skipped whole; braces have no
        // escape.
        if (c == '}')
            throw NameTemplateError("a '}' without its '{'");
        if (c != '{') {
            fixed += c;
            fixed_length_ += 1;
            ++at;
            continue;
        }
        const std::size_t close = text.find('}', at);
        if (close == std::string_view::npos)
            throw NameTemplateError("a '{' without its '}'");
        const std::string_view field = text.substr(at + 1, close - at - 1);
        end_text();
        if (field == "n") {
            pieces_.push_back({Field::number, {}, 0});
        } else if (field.starts_with("n:")) {
            const std::string_view digits = field.substr(2);
            int width = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), width);
            // The whole text after "n:" must be a number: "05" gives 5, while "", "3x", "0" and
            // "21" are refused. The empty test comes first because front() needs a character.
            if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || width < 1 ||
                width > static_cast<int>(longest_number) || digits.front() == '+')
                throw NameTemplateError("in {n:W}, W is a width of 1 to 20");
            pieces_.push_back({Field::number, {}, width});
        } else if (field == "block") {
            pieces_.push_back({Field::block, {}, 0});
            needs_block_ = true;
        } else if (field == "input") {
            pieces_.push_back({Field::input, {}, 0});
        } else {
            throw NameTemplateError("unknown field '{" + std::string(field) +
                                    "}': the fields are {n}, {n:W}, {block} and {input}");
        }
        if (pieces_.back().field == Field::number) {
            has_number_ = true;
            // The most a number can take, whatever its width: "{n}.cif" counts 20 + 4 = 24.
            fixed_length_ += longest_number;
        } else {
            ++name_fields_;
        }
        at = close + 1;
    }
    end_text();
    // Each name field keeps one byte at least.
    if (fixed_length_ + name_fields_ > longest_file_name)
        throw NameTemplateError("the names would pass 255 bytes");
}

void NameTemplate::name(std::string& out, std::int64_t number, std::string_view block, std::string_view input) const
{
    out.clear();
    // The fields' room: what the fixed parts leave of 255 bytes, the first field first.
    std::size_t room = longest_file_name - fixed_length_;
    std::size_t fields_left = name_fields_;
    for (const Piece& piece : pieces_) {
        switch (piece.field) {
        case Field::text:
            out += piece.text;
            break;
        case Field::number:
            append_number(out, number, piece.width);
            break;
        case Field::block:
        case Field::input: {
            // Leaves one byte for each name field still to come. With "{block}_{input}.cif" the
            // room is 255 - 5 = 250: a long block gets min(200, 249) = 200, and the input then the
            // remaining 50.
            const std::size_t limit = std::min(longest_name_field, room - (fields_left - 1));
            const std::size_t before = out.size();
            append_safe(out, piece.field == Field::block ? block : input, limit);
            // Only the bytes written are taken off, so a short name leaves its unused room to the
            // next.
            room -= out.size() - before;
            --fields_left;
            break;
        }
        }
    }
}

std::string input_stem(std::string_view shown_input)
{
    if (shown_input == "-")
        return "stdin";
    // Without a '/', rfind gives npos, and npos + 1 wraps to 0: the whole name is kept.
    std::string_view stem = shown_input.substr(shown_input.rfind('/') + 1);
    // A name that is nothing but a suffix, such as ".gz", is left alone, and one suffix at most is
    // dropped.
    for (const std::string_view suffix : compression_suffixes)
        if (stem.size() > suffix.size() && stem.ends_with(suffix)) {
            stem.remove_suffix(suffix.size());
            break;
        }
    // A leading dot begins a hidden name, not an extension.
    if (const std::size_t dot = stem.rfind('.'); dot != std::string_view::npos && dot > 0)
        stem = stem.substr(0, dot);
    return std::string(stem);
}

// The result views the caller's characters, so it lasts only as long as they do.
std::string_view block_of(std::string_view data_name)
{
    // A block starts only at a "data_" line, as it stands.
    if (data_name.starts_with(block_keyword))
        data_name.remove_prefix(block_keyword.size());
    return data_name;
}

std::int64_t number_of(std::string_view numbered_file)
{
    std::int64_t number = 0;
    if (numbered_file.ends_with(cif_extension))
        numbered_file.remove_suffix(cif_extension.size());
    // Without leading digits, or when they overflow, from_chars leaves `number` at its 0.
    std::from_chars(numbered_file.data(), numbered_file.data() + numbered_file.size(), number);
    return number;
}

}  // namespace cifsplit
