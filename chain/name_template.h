#pragma once
// The output files' names, from a template such as "{n}.cif" (--name).

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cifsplit {

inline constexpr std::string_view default_name_template = "{n}.cif";
// A file name's limit on the common file systems.
inline constexpr std::size_t longest_file_name = 255;
// A block's or an input's name in a file name, at the most.
inline constexpr std::size_t longest_name_field = 200;

// A template that cannot name a file in the folder.
class NameTemplateError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// A template of fixed text and fields: {n}, the file's number; {n:W}, the
// number padded with zeros to W digits (1 to 20), a sign before the zeros;
// {block}, the name of the last block that went into the file; {input}, the
// stem of the input's name. The two names are made safe: no folder, no
// hidden file, nothing a shell or another system would take apart.
class NameTemplate {
public:
    // Throws NameTemplateError.
    explicit NameTemplate(std::string_view text = default_name_template);

    bool has_number() const { return has_number_; }
    // Whether the name waits for the file's last block.
    bool needs_block() const { return needs_block_; }
    bool is_default() const { return is_default_; }

    // The name of the file numbered `number`, into `out`; `block` is the data
    // name after "data_", `input` the input's stem (input_stem).
    void name(std::string& out, std::int64_t number, std::string_view block, std::string_view input) const;

private:
    enum class Field : std::uint8_t { text, number, block, input };
    struct Piece {
        Field field;
        std::string text;  // of a text piece
        int width = 0;     // of a number
    };
    std::vector<Piece> pieces_;
    std::size_t fixed_length_ = 0;  // the text pieces, and 20 for each number
    std::size_t name_fields_ = 0;
    bool has_number_ = false;
    bool needs_block_ = false;
    bool is_default_ = false;
};

// An input's name for {input}: without its folders, a compression suffix and
// its last extension ("dir/x.cif.gz" gives "x"); "-" gives "stdin".
std::string input_stem(std::string_view shown_input);

// A data name as {block} takes it: without its "data_".
std::string_view block_of(std::string_view data_name);

// The number of a file as the splitter names it ("12.cif"); 0 when it is not such a name.
std::int64_t number_of(std::string_view numbered_file);

}  // namespace cifsplit
