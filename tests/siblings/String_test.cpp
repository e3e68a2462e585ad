/*
 * Tests String's life cycle: an unconstructed shell, Construct, Append, Clear, CompareTo,
 * code-point length, bounded copying with GetUTF8, and repeated Token splitting. Most tests are
 * tables: each case builds a fresh String, applies one operation, then checks both the returned
 * flag and the resulting text, and SCOPED_TRACE names the failing case. A shell reports size 0 and
 * fails most operations, while an empty text reports size 1 for its terminator. Text turns a
 * String into std::string so contents compare as ordinary strings.
 */
#include "platform/String.h"

#include <gtest/gtest.h>

#include "base/BaseTestHooks.h"

#include <climits>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace Kelvo {
namespace {

// Reads the String's bytes through the test hook; a shell reads as "", so callers that need to
// tell a shell from an empty text check GetUTF8Size instead.
std::string Text(const String& s) { return KelvoStandIn::Utf8Text(s); }

TEST(StringTest, ShellUntilConstructed) {
    String shell;
    EXPECT_EQ(shell.GetUTF8Size(), 0);
    EXPECT_EQ(shell.GetLength(), 0);
    EXPECT_EQ(Text(shell), "");

    String copy;
    // Constructing from a shell, a null char pointer or a null String pointer each fails, and the
    // target keeps its previous state.
    EXPECT_FALSE(copy.Construct(shell));
    EXPECT_FALSE(copy.Construct(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(copy.Construct(static_cast<const String*>(nullptr)));
    EXPECT_EQ(copy.GetUTF8Size(), 0) << "a failed Construct keeps the shell";

    ASSERT_TRUE(shell.Construct());
    EXPECT_EQ(shell.GetUTF8Size(), 1);
    EXPECT_EQ(shell.GetLength(), 0);

    ASSERT_TRUE(shell.Construct("abc"));
    EXPECT_FALSE(shell.Construct(static_cast<const char*>(nullptr)));
    EXPECT_EQ(Text(shell), "abc") << "a failed Construct keeps the text";
    ASSERT_TRUE(copy.Construct(&shell));
    EXPECT_EQ(Text(copy), "abc");
    // Changing the source after the copy is what shows the copy does not share storage with it.
    ASSERT_TRUE(shell.Append("d"));
    EXPECT_EQ(Text(copy), "abc") << "a copy owns its own text";

    // Clear leaves an empty text of size 1 whether the string held text or was still a shell.
    copy.Clear();
    EXPECT_EQ(copy.GetUTF8Size(), 1);
    String cleared;
    cleared.Clear();
    EXPECT_EQ(cleared.GetUTF8Size(), 1) << "clearing a shell leaves an empty text";
}

// One row of the append table: the operation run on a string that starts as "a", the flag it must
// return, and the full text expected afterwards.
struct AppendCase {
    const char* name;
    std::function<bool(String&)> append;
    bool result;
    const char* expected;
};

TEST(StringTest, AppendForms) {
    String other;
    ASSERT_TRUE(other.Construct("日"));
    String shell;
    // The failing rows (null pointer, shell, '\0') must leave "a" unchanged; "Itself" doubles the
    // text, and INT_MIN must print all its digits even though it has no positive counterpart.
    const std::vector<AppendCase> cases = {
        {"Text", [](String& s) { return s.Append("bc"); }, true, "abc"},
        {"EmptyText", [](String& s) { return s.Append(""); }, true, "a"},
        {"NullText", [](String& s) { return s.Append(static_cast<const char*>(nullptr)); }, false, "a"},
        {"OtherString", [&](String& s) { return s.Append(other); }, true, "a日"},
        {"ShellString", [&](String& s) { return s.Append(shell); }, false, "a"},
        {"Itself", [](String& s) { return s.Append(s); }, true, "aa"},
        {"Char", [](String& s) { return s.Append('z'); }, true, "az"},
        {"ZeroChar", [](String& s) { return s.Append('\0'); }, false, "a"},
        {"Int", [](String& s) { return s.Append(42); }, true, "a42"},
        {"NegativeInt", [](String& s) { return s.Append(-7); }, true, "a-7"},
        {"MinInt", [](String& s) { return s.Append(INT_MIN); }, true, "a-2147483648"},
    };
    for (const AppendCase& c : cases) {
        SCOPED_TRACE(c.name);
        String s;
        ASSERT_TRUE(s.Construct("a"));
        EXPECT_EQ(c.append(s), c.result);
        EXPECT_EQ(Text(s), c.expected);
        // The size must equal the bytes plus one terminator, e.g. "a-2147483648" is 12 bytes, so
        // 13; this also catches a failed append that still changed the size.
        EXPECT_EQ(s.GetUTF8Size(), static_cast<int>(std::strlen(c.expected)) + 1);
    }

    String fresh;
    // Unlike Append(shell), appending an int to a shell succeeds and constructs it first.
    EXPECT_TRUE(fresh.Append(5));
    EXPECT_EQ(Text(fresh), "5") << "appending to a shell constructs it";
}

// Only the sign of CompareTo is checked, since its magnitude is not fixed. Bytes compare as
// unsigned, so "\xC3\xA9" sorts after "z"; a shell sorts before any text, even "".
TEST(StringTest, CompareTo) {
    struct Case {
        const char* name;
        const char* a;  // null: a shell
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"Equal", "abc", "abc", 0},
        {"BothEmpty", "", "", 0},
        {"Less", "abc", "abd", -1},
        {"Greater", "b", "abc", 1},
        {"PrefixFirst", "ab", "abc", -1},
        {"LongerAfter", "abc", "ab", 1},
        {"BytesUnsigned", "\xC3\xA9", "z", 1},
        {"ShellBeforeEmpty", nullptr, "", -1},
        {"TextAfterShell", "a", nullptr, 1},
        {"BothShells", nullptr, nullptr, 0},
    };
    // Maps any int to -1, 0 or 1: v = 5 gives 1 - 0 = 1, v = -3 gives 0 - 1 = -1.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        String a, b;
        if (c.a) {
            ASSERT_TRUE(a.Construct(c.a));
        }
        if (c.b) {
            ASSERT_TRUE(b.Construct(c.b));
        }
        EXPECT_EQ(sign(a.CompareTo(b)), c.sign);
        // The pointer overload with the operands swapped must give the opposite sign.
        EXPECT_EQ(sign(b.CompareTo(&a)), -c.sign);
    }
    String text;
    ASSERT_TRUE(text.Construct(""));
    // A null String pointer compares like a shell, so any constructed text, even "", is greater.
    EXPECT_GT(text.CompareTo(nullptr), 0);
}

// GetLength counts code points, and each byte outside a well-formed sequence counts as one: a cut
// three-byte sequence gives 2, an overlong pair gives 2, and an encoded surrogate gives 3.
// Malformed input is still stored whole, as the size check shows.
TEST(StringTest, LengthCountsCodePoints) {
    struct Case {
        const char* name;
        const char* text;
        int length;
    };
    const Case cases[] = {
        {"Empty", "", 0},
        {"Ascii", "abc", 3},
        {"TwoByte", "\xC3\xA9t\xC3\xA9", 3},              // été
        {"ThreeByte", "\xE6\x97\xA5\xE6\x9C\xAC", 2},      // 日本
        {"FourByte", "a\xF0\x9F\x98\x80", 2},              // a + U+1F600
        {"StrayContinuation", "\x80" "a", 2},
        {"InvalidLead", "\xFF\xFE", 2},
        {"CutSequence", "\xE6\x97", 2},
        {"Overlong", "\xC0\xAF", 2},
        {"Surrogate", "\xED\xA0\x80", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        String s;
        ASSERT_TRUE(s.Construct(c.text));
        EXPECT_EQ(s.GetLength(), c.length);
        EXPECT_EQ(s.GetUTF8Size(), static_cast<int>(std::strlen(c.text)) + 1);
    }
}

// GetUTF8 writes at most size bytes including the terminator and returns false when text was
// dropped. It never splits a character: "a日" with size 3 has room for two bytes, but 日 needs
// three, so only "a" is written. With size 5, "a日" fills four bytes and "b" is dropped.
TEST(StringTest, GetUTF8TerminatesAndReportsTruncation) {
    struct Case {
        const char* name;
        const char* text;
        int size;
        bool fitted;
        const char* written;
    };
    const Case cases[] = {
        {"Exact", "abc", 4, true, "abc"},
        {"Roomy", "abc", 10, true, "abc"},
        {"OneShort", "abc", 3, false, "ab"},
        {"OnlyZero", "abc", 1, false, ""},
        {"EmptyText", "", 1, true, ""},
        {"NotInsideCharacter", "a\xE6\x97\xA5", 3, false, "a"},
        {"WholeCharacter", "a\xE6\x97\xA5" "b", 5, false, "a\xE6\x97\xA5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        String s;
        ASSERT_TRUE(s.Construct(c.text));
        char buf[16];
        // The 'x' fill makes buf[size] detect any write past the given size.
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(s.GetUTF8(buf, c.size), c.fitted);
        EXPECT_STREQ(buf, c.written);
        EXPECT_EQ(buf[c.size], 'x') << "wrote past size";
    }

    String s;
    ASSERT_TRUE(s.Construct("abc"));
    char untouched = 'x';
    // Size 0 leaves no room even for the terminator, so nothing is written; a null buffer is
    // refused.
    EXPECT_FALSE(s.GetUTF8(&untouched, 0));
    EXPECT_EQ(untouched, 'x');
    EXPECT_FALSE(s.GetUTF8(nullptr, 4));
}

// One Token case: the input, the set of delimiter characters, and the tokens expected in order.
struct TokenCase {
    const char* name;
    const char* text;
    const char* delimiters;
    std::vector<std::string> tokens;
};

// Lets gtest print a failing parameter by its case name rather than as raw bytes.
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

class StringTokenTest : public testing::TestWithParam<TokenCase> {};

// The loop the pen's settings parser runs: it must end, and see every token.
TEST_P(StringTokenTest, SplitsUntilEmpty) {
    const TokenCase& c = GetParam();
    String s;
    ASSERT_TRUE(s.Construct(c.text));
    String token;
    // "stale" shows that each call overwrites out rather than appending to it.
    ASSERT_TRUE(token.Construct("stale"));
    std::vector<std::string> seen;
    // The loop stops when the string is empty; the guard fails the test after 20 calls instead of
    // looping forever if Token stops consuming input.
    for (int guard = 0; s.GetLength() > 0; ++guard) {
        ASSERT_LT(guard, 20) << "Token does not shorten the string";
        ASSERT_TRUE(s.Token(c.delimiters, &token));
        seen.push_back(Text(token));
    }
    // Per the table: a trailing delimiter adds no empty final token ("5;" gives {"5"}), while
    // leading or adjacent delimiters give empty tokens, and an empty delimiter set returns the
    // whole text.
    EXPECT_EQ(seen, c.tokens);
    EXPECT_EQ(s.GetUTF8Size(), 1);

    // Once the source is empty, Token fails but still empties out.
    EXPECT_FALSE(s.Token(c.delimiters, &token)) << "an empty string has no token";
    EXPECT_EQ(token.GetUTF8Size(), 1) << "out is emptied";
}

// The case names become test-name suffixes, so a failure names its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringTokenTest,
    testing::Values(TokenCase{"VersionAndMore", "2;abc;5", ";", {"2", "abc", "5"}},
                    TokenCase{"LeadingDelimiter", ";7", ";", {"", "7"}},
                    TokenCase{"NoDelimiter", "abc", ";", {"abc"}},
                    TokenCase{"Empty", "", ";", {}},
                    TokenCase{"TrailingDelimiter", "5;", ";", {"5"}},
                    TokenCase{"OnlyDelimiter", ";", ";", {""}},
                    TokenCase{"AdjacentDelimiters", "a;;b", ";", {"a", "", "b"}},
                    TokenCase{"AnyOfSeveral", "a,b;c", ",;", {"a", "b", "c"}},
                    TokenCase{"NoDelimiters", "a;b", "", {"a;b"}},
                    TokenCase{"MultibyteText", "\xE6\x97\xA5;b", ";", {"\xE6\x97\xA5", "b"}}),
    [](const testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.name); });

// Token refuses a null out and an out that is the source itself, and leaves the source as it was.
// On a shell it fails but still empties out to size 1.
TEST(StringTest, TokenRefusesWithoutOut) {
    String s;
    ASSERT_TRUE(s.Construct("a;b"));
    EXPECT_FALSE(s.Token(";", nullptr));
    EXPECT_FALSE(s.Token(";", &s));
    EXPECT_EQ(Text(s), "a;b");

    String shell, out;
    ASSERT_TRUE(out.Construct("x"));
    EXPECT_FALSE(shell.Token(";", &out));
    EXPECT_EQ(out.GetUTF8Size(), 1);
}

}  // namespace
}  // namespace Kelvo
