#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "builder/qim_builder.h"
#include "builder/schema_field.h"
#include "case_table_test_support.h"

namespace qiml {
namespace {

const std::vector<SchemaField> kTwoFields = {SchemaField::required("x", "i32"), SchemaField::optional("y", "string")};

struct BuildCase {
    const char* name;
    std::function<void(QIMBuilder&)> build;
    std::string_view expected;
};

void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }

class BuilderText : public ::testing::TestWithParam<BuildCase> {};

TEST_P(BuilderText, WritesExactText) {
    QIMBuilder builder;
    GetParam().build(builder);
    EXPECT_EQ(builder.as_string(), GetParam().expected);
    EXPECT_EQ(builder.view(), GetParam().expected);
}

std::vector<std::string_view> names(std::initializer_list<std::string_view> list) { return list; }

INSTANTIATE_TEST_SUITE_P(
    Items, BuilderText,
    ::testing::Values(
        BuildCase{"nothing", [](QIMBuilder&) {}, ""},
        BuildCase{"comment", [](QIMBuilder& b) { b.comment("note"); }, "# note"},
        BuildCase{"empty_comment", [](QIMBuilder& b) { b.comment(""); }, "# "},
        BuildCase{"add_line", [](QIMBuilder& b) { b.add_line("a", "1"); }, "a = 1"},
        BuildCase{"add_line_empty_key_and_value", [](QIMBuilder& b) { b.add_line("", ""); }, " = "},
        BuildCase{"import", [](QIMBuilder& b) { b.import_("other.qiml"); }, "@import other.qiml"},
        BuildCase{"type_alias", [](QIMBuilder& b) { b.type_alias("Speed", "physics::velocity"); },
                  "@type Speed = physics::velocity"},
        BuildCase{"derive_path_only", [](QIMBuilder& b) { b.derive("p", {}); }, "@derive p"},
        BuildCase{"derive_two_schemas",
                  [](QIMBuilder& b) {
                      auto list = names({"A", "B"});
                      b.derive("p", list);
                  },
                  "@derive p::A::B"},
        BuildCase{"schema_no_fields", [](QIMBuilder& b) { b.schema("S", {}); }, "@schema S {  }"},
        BuildCase{"schema_one_field",
                  [](QIMBuilder& b) {
                      std::vector<SchemaField> fields = {SchemaField::required("n", "i32")};
                      b.schema("S", fields);
                  },
                  "@schema S { n: i32 }"},
        BuildCase{"schema_two_fields", [](QIMBuilder& b) { b.schema("S", kTwoFields); },
                  "@schema S { x: i32, y*: string }"},
        BuildCase{"schema_multiline_no_fields", [](QIMBuilder& b) { b.schema_multiline("S", {}); },
                  "@schema S {\n}"},
        BuildCase{"schema_multiline_two_fields", [](QIMBuilder& b) { b.schema_multiline("S", kTwoFields); },
                  "@schema S {\n    x: i32\n    y*: string\n}"},
        BuildCase{"assignment_then_schema",
                  [](QIMBuilder& b) { b.add_line("a", "1").schema("S", kTwoFields); },
                  "a = 1\n@schema S { x: i32, y*: string }"},
        BuildCase{"assignment_then_schema_multiline",
                  [](QIMBuilder& b) { b.add_line("a", "1").schema_multiline("S", kTwoFields); },
                  "a = 1\n@schema S {\n    x: i32\n    y*: string\n}"},
        BuildCase{"every_item_chained",
                  [](QIMBuilder& b) {
                      auto list = names({"Base"});
                      b.comment("c").import_("i.qiml").type_alias("T", "i32").derive("d.qiml", list).add_line("k", "v");
                  },
                  "# c\n@import i.qiml\n@type T = i32\n@derive d.qiml::Base\nk = v"},
        // Nothing is quoted or escaped: a line break in a value splits the line.
        BuildCase{"value_with_line_break", [](QIMBuilder& b) { b.add_line("k", "a\nb"); }, "k = a\nb"},
        BuildCase{"texts_kept_verbatim", [](QIMBuilder& b) { b.add_line(" k= ", "\"q\" # x"); },
                  " k=  = \"q\" # x"},
        BuildCase{"empty_texts_everywhere",
                  [](QIMBuilder& b) {
                      auto list = names({"", ""});
                      std::vector<SchemaField> fields = {SchemaField::required("", "")};
                      b.import_("").type_alias("", "").derive("", list).schema("", fields);
                  },
                  "@import \n@type  = \n@derive ::::\n@schema  { :  }"},
        BuildCase{"nul_and_invalid_utf8_bytes_kept",
                  [](QIMBuilder& b) { b.add_line(std::string_view("a\0b", 3), "\xff\xfe"); },
                  std::string_view("a\0b = \xff\xfe", 8)}),
    test::CaseName());

TEST(QIMBuilder, SeparatesItemsWithOneLineBreakAndNoneAtTheEnd) {
    QIMBuilder builder;
    builder.add_line("a", "1");
    EXPECT_EQ(builder.as_string(), "a = 1");
    builder.add_line("b", "2");
    EXPECT_EQ(builder.as_string(), "a = 1\nb = 2");
    EXPECT_EQ(builder.as_string(), builder.as_string());
    builder.comment("end");
    EXPECT_EQ(builder.as_string(), "a = 1\nb = 2\n# end");
}

// A first item that is empty text after its prefix still counts: the next
// item is separated from it.
TEST(QIMBuilder, SeparatorDependsOnBufferNotOnItemText) {
    QIMBuilder builder;
    builder.add_line("", "").add_line("", "");
    EXPECT_EQ(builder.as_string(), " = \n = ");
}

TEST(QIMBuilder, ManyItemsKeepExactText) {
    QIMBuilder builder;
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        const std::string key = "key" + std::to_string(i);
        builder.add_line(key, std::string(static_cast<std::size_t>(i % 40), 'v'));
        if (i > 0) expected += '\n';
        expected += key + " = " + std::string(static_cast<std::size_t>(i % 40), 'v');
    }
    EXPECT_EQ(builder.as_string(), expected);
}

TEST(QIMBuilder, WithCapacityStartsEmptyAndCapsTheReservation) {
    const std::uint64_t requests[] = {0, 1, 100, QIMBuilder::kMaxReservedCapacity,
                                      std::uint64_t{1} << 40, UINT64_MAX};
    for (std::uint64_t request : requests) {
        SCOPED_TRACE(request);
        QIMBuilder builder = QIMBuilder::with_capacity(request);
        EXPECT_EQ(builder.as_string(), "");
        EXPECT_LE(builder.capacity(), QIMBuilder::kMaxReservedCapacity + 64);
        if (request <= QIMBuilder::kMaxReservedCapacity) {
            EXPECT_GE(builder.capacity(), request);
        }
        builder.comment("note");
        EXPECT_EQ(builder.as_string(), "# note");
    }
}

TEST(QIMBuilder, WithCapacityZeroBehavesLikeNew) {
    QIMBuilder reserved = QIMBuilder::with_capacity(0);
    QIMBuilder fresh;
    reserved.add_line("a", "1").comment("x");
    fresh.add_line("a", "1").comment("x");
    EXPECT_EQ(reserved.as_string(), fresh.as_string());
}

TEST(QIMBuilder, FieldsAreReadNotConsumedBeyondTheCall) {
    const std::vector<SchemaField> fields = {SchemaField::optional("f", "bool")};
    QIMBuilder builder;
    builder.schema("A", fields).schema("B", fields);
    EXPECT_EQ(builder.as_string(), "@schema A { f*: bool }\n@schema B { f*: bool }");
    EXPECT_EQ(fields[0].to_qiml(), "f*: bool");
}

struct FieldCase {
    SchemaField field;
    std::string_view text;
};

TEST(SchemaField, Text) {
    const FieldCase cases[] = {
        {SchemaField::required("n", "i32"), "n: i32"},
        {SchemaField::optional("n", "i32"), "n*: i32"},
        {SchemaField::required("", ""), ": "},
        {SchemaField::optional("", ""), "*: "},
        {SchemaField::required("long_field_name_over_fifteen", "list<math::vec3>"),
         "long_field_name_over_fifteen: list<math::vec3>"},
    };
    for (const FieldCase& c : cases) {
        EXPECT_EQ(c.field.to_qiml(), c.text);
        EXPECT_EQ(c.field.qiml_size(), c.text.size());
        std::string sink = "prefix|";
        c.field.to_qiml_writer(sink);
        EXPECT_EQ(sink, "prefix|" + std::string(c.text));
    }
}

TEST(SchemaField, ConstructorsCopyTheirTextsAndCopiesAreIndependent) {
    std::string name = "a_name_longer_than_inline";
    std::string type = "string";
    SchemaField field = SchemaField::required(name, type);
    name.assign("changed");
    type.assign("changed");
    SchemaField copy = field;
    EXPECT_EQ(field.to_qiml(), "a_name_longer_than_inline: string");
    EXPECT_EQ(copy.to_qiml(), field.to_qiml());
    EXPECT_FALSE(copy.is_optional);
    EXPECT_TRUE(SchemaField::optional("a", "b").is_optional);
}

}  // namespace
}  // namespace qiml
