// The names a template gives, where the end-to-end runs cannot reach easily:
// the input's stem, the widest numbers, and the cut to 255 bytes.

#include "chain/name_template.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace cifsplit {
namespace {

TEST(NameTemplate, InputStems)
{
    const struct {
        const char* shown;
        const char* stem;
    } cases[] = {
        {"x.cif", "x"},           {"dir/sub/x.cif", "x"}, {"x.cif.gz", "x"},   {"x.cif.Z", "x"},
        {"x.tar.gz", "x"},        {"x", "x"},             {"x.gz", "x"},       {"a.b.cif", "a.b"},
        {".cif", ".cif"},         {"dir/.x.cif", ".x"},   {"-", "stdin"},      {"./-", "-"},
        {"dir/", ""},             {".gz", ".gz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(input_stem(c.shown), c.stem) << c.shown;
}

TEST(NameTemplate, NumbersAtTheirLimits)
{
    std::string name;
    NameTemplate(std::string("{n:20}")).name(name, std::numeric_limits<std::int64_t>::min(), {}, {});
    EXPECT_EQ(name, "-9223372036854775808");
    NameTemplate(std::string("{n:20}")).name(name, 5, {}, {});
    EXPECT_EQ(name, "00000000000000000005");
    NameTemplate(std::string("{n:1}")).name(name, -5, {}, {});
    EXPECT_EQ(name, "-5");
    NameTemplate(std::string("{n}")).name(name, 0, {}, {});
    EXPECT_EQ(name, "0");
}

// The fixed text and the numbers first; the fields share what is left, the
// first up to 200 bytes, and each keeps one byte at least.
TEST(NameTemplate, NamesAreCutTo255Bytes)
{
    const std::string long_name(300, 'y');
    std::string name;
    NameTemplate(std::string("{input}-{n}-{block}.cif")).name(name, 12, long_name, long_name);
    EXPECT_EQ(name.size(), 255u - 18u);  // room kept for the widest number
    EXPECT_EQ(name, std::string(200, 'y') + "-12-" + std::string(255 - 20 - 6 - 200, 'y') + ".cif");
    const NameTemplate crowded(std::string(250, 'z') + "{block}{input}");
    crowded.name(name, 1, long_name, "");
    EXPECT_EQ(name, std::string(250, 'z') + "yyyy_");
    EXPECT_THROW(NameTemplate(std::string(254, 'z') + "{block}{input}"), NameTemplateError);
}

}  // namespace
}  // namespace cifsplit
