// Normalising a tag in place: which names are upper-cased, how white space collapses and
// which double quotes open a value, case by case.
#include <gtest/gtest.h>

#include <string>

#include "markup/markup.hpp"

namespace tagfold {
namespace {

// Runs a table of tags through normalise_tag and checks both the rewritten text and the returned
// verdict on quotes. Each row becomes one test: the body copies the row's tag, lets the call
// rewrite the copy and shorten its length, then compares what is left with the row. Rows are
// filled by position, so the order of the fields matters, and a row of four values leaves the last
// at its default.
struct NormaliseCase {
  const char* what;
  // A std::string rather than a C string, because one row holds a NUL byte and gives its length,
  // 13, explicitly.
  std::string tag;
  std::string normalised;
  // False when a quoted value is left open, which is not a matter of counting quotes: <a b"c="d>
  // has two double quotes and expects false, while <a t='x"y' n=z> has one and expects true.
  bool quotes_balanced;
  bool keep_quoted_values = false;  ///< as with -p
};

class NormaliseTable : public testing::TestWithParam<NormaliseCase> {};

TEST_P(NormaliseTable, NormalisesAsExpected) {
  const NormaliseCase& c = GetParam();
  // The rewrite is done in place and the parameter is const, so it works on a copy.
  std::string text = c.tag;
  std::size_t length = text.size();
  // The call updates length but cannot resize the string: <a \t\n b=c> goes in as 10 bytes and
  // comes out as the 7 of <A B=c>.
  const bool balanced = normalise_tag(text.data(), length, c.keep_quoted_values);
  // Only the first length bytes are the result; those after them are left over. The label
  // identifies the row, since the generated test names carry just an index.
  EXPECT_EQ(text.substr(0, length), c.normalised) << c.what;
  EXPECT_EQ(balanced, c.quotes_balanced) << c.what;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(TagText, NormaliseTable, testing::Values(
    NormaliseCase{"quoted value keeps its = and case", "<a href=\"x?n=v\">", "<A HREF=\"x?n=v\">", true},
    NormaliseCase{"unquoted value runs to white space", "<a href=x?n=v title=y>", "<A HREF=x?n=v TITLE=y>", true},
    NormaliseCase{"a quote after white space opens the value", "<a href=\n \"x?s=y\">", "<A HREF= \"x?s=y\">", true},
    NormaliseCase{"kept: a value quoted after white space", "<a t = \"x  y=z\">", "<A t = \"x  y=z\">", true, true},
    NormaliseCase{"white space before = leaves the name", "<img src = \"a\">", "<IMG src = \"a\">", true},
    NormaliseCase{"name after a collapsed run", "<a \t\n b=c>", "<A B=c>", true},
    NormaliseCase{"collapsed run before =", "<a b\n\t=x>", "<A b =x>", true},
    NormaliseCase{"name just after a closing quote", "<a href=\"x\"name=y>", "<A HREF=\"x\"NAME=y>", true},
    NormaliseCase{"= inside a single-quoted value", "<a b='x=y' c=d>", "<A B='x=y' C=d>", true},
    NormaliseCase{"a double quote inside single quotes opens nothing", "<a t='x\"y' n=z>", "<A T='x\"y' N=z>", true},
    NormaliseCase{"a double quote in a name or an unquoted value opens nothing", "<a b\"c=d e=f\">", "<A b\"C=d E=f\">", true},
    NormaliseCase{"a value left open after a quote in a name", "<a b\"c=\"d>", "<A b\"C=\"d>", false},
    NormaliseCase{"an unclosed single-quoted value needs its own quote", "<a t='x \"y>", "<A T='x \"y>", false},
    NormaliseCase{"unclosed quote ends the name scan", "<a t=\"x n=y>", "<A T=\"x n=y>", false},
    NormaliseCase{"== starts an unquoted value", "<a x==y z=1>", "<A X==y Z=1>", true},
    NormaliseCase{"= right after the element name", "<a=\"b\" c=d>", "<A=\"b\" C=d>", true},
    NormaliseCase{"letters back to the last non-letter", "<a data-x=1 t\xe9st=2>", "<A data-X=1 t\xe9ST=2>", true},
    NormaliseCase{"the name ends at its first non-letter", "<h1x class=y>", "<H1x CLASS=y>", true},
    NormaliseCase{"white space inside a quoted value", "<a t=\"a  \r\nb\" x>", "<A T=\"a b\" x>", true},
    NormaliseCase{"kept: white space inside a quoted value", "<a t=\"a  \r\nb\"\n x='\tc '>", "<A T=\"a  \r\nb\" X='\tc '>", true, true},
    NormaliseCase{"kept: an unclosed value to the end", "<a t=\"x  n=y>", "<A T=\"x  n=y>", false, true},
    NormaliseCase{"kept: unquoted values still end at white space", "<a t=x  n=y>", "<A T=x N=y>", true, true},
    NormaliseCase{"run at the very end goes", "<a b \n", "<A b", true},
    NormaliseCase{"end tag", "</a\v\f>", "</A >", true},
    NormaliseCase{"NUL is an ordinary byte", std::string("<a x=\"\0\" y=z>", 13), std::string("<A X=\"\0\" Y=z>", 13), true},
    NormaliseCase{"comment untouched", "<!-- a=b  \"c -->", "<!-- a=b  \"c -->", true},
    NormaliseCase{"processing instruction untouched", "<?xml a=\"b  ?>", "<?xml a=\"b  ?>", true},
    NormaliseCase{"not a tag", "a=b  c", "a=b  c", true}));
// clang-format on

}  // namespace
}  // namespace tagfold
