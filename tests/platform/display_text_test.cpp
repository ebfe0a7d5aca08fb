// SPDX-License-Identifier: MIT
// The display decoding: a name's bytes as the glyphs of the fonts, by the encoding they were
// written in.
#include "platform/display_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A well-formed character that has no glyph gives one placeholder however many bytes it takes,
// while a malformed sequence gives one for each of its bytes: the three bytes E2 82 AC become one,
// the surrogate's ED A0 80 become three.
TEST(DisplayText, BytesBecomeTheGlyphsOfTheirEncoding)
{
    // A string rather than a char, so that the expected values below can be joined with +.
    const std::string P(1, static_cast<char>(placeholder_glyph));
    struct Case {
        const char* what;
        std::string bytes;
        TextEncoding encoding;
        std::string glyphs;
    };
    // Some literals are split before a letter such as B because a hex escape takes in every hex
    // digit that follows: \x7F and B written together would be read as one escape.
    const Case cases[] = {
        {"ASCII is itself everywhere", "WALL-1", TextEncoding::Cp437, "WALL-1"},
        {"ASCII in UTF-8", "WALL-1", TextEncoding::Utf8, "WALL-1"},
        {"code page 437 bytes are their glyphs", "M\x81LLER \xC9\xCD\xBB", TextEncoding::Cp437,
         "M\x81LLER \xC9\xCD\xBB"},
        {"control bytes and DEL show the placeholder",
         "A\x01\x1F\x7F"
         "B",
         TextEncoding::Cp437, "A" + P + P + P + "B"},
        {"UTF-8 letters: one glyph each", "M\xC3\xBCLLER \xC3\x89T\xC3\x89", TextEncoding::Utf8, "M\x81LLER \x90T\x90"},
        {"UTF-8 Greek and signs", "\xCE\xB1\xCE\xA3 \xC2\xB1\xE2\x89\xA5", TextEncoding::Utf8, "\xE0\xE4 \xF1\xF2"},
        {"UTF-8 box drawing", "\xE2\x95\x94\xE2\x95\x90", TextEncoding::Utf8, "\xC9\xCD"},
        {"UTF-8 without a glyph: one placeholder",
         "A\xE2\x82\xAC"
         "B",
         TextEncoding::Utf8, "A" + P + "B"},
        {"four-byte UTF-8 without a glyph", "\xF0\x9F\x98\x80", TextEncoding::Utf8, P},
        {"a stray continuation byte",
         "A\x80"
         "B",
         TextEncoding::Utf8, "A" + P + "B"},
        {"a sequence cut short, at the end too",
         "\xC3"
         "A\xE2\x82",
         TextEncoding::Utf8, P + "A" + P + P},
        {"an overlong form", "\xC0\xAF", TextEncoding::Utf8, P + P},
        {"a surrogate", "\xED\xA0\x80", TextEncoding::Utf8, P + P + P},
        {"Windows-1252 letters", "M\xFCLLER \xC9T\xC9 \xE9", TextEncoding::Ansi1252, "M\x81LLER \x90T\x90 \x82"},
        {"Windows-1252 without a glyph", "\x80\x81\xC0", TextEncoding::Ansi1252, P + P + P},
        {"Windows-1252 signs", "\xB1\xB0\xA3", TextEncoding::Ansi1252, "\xF1\xF8\x9C"},
        {"an unknown code page shows ASCII only",
         "A\xE9"
         "B",
         TextEncoding::Unknown, "A" + P + "B"},
        {"empty", "", TextEncoding::Utf8, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(glyphs_for_display(c.bytes, c.encoding), c.glyphs) << c.what;
    }
}

// Code pages other than 437, 1252 and UTF-8 are decoded through iconv: one glyph per
// character, double-byte ones included, and every character the font lacks spelled out.
TEST(DisplayText, OtherCodePagesAreDecodedAndSpelledOut)
{
    const TextEncoding cp1251 = encoding_for_code_page("ANSI_1251");
    const TextEncoding cp936 = encoding_for_code_page("ANSI_936");
    // If either name were not recognised, the decoding checks below would mean nothing, so the
    // test stops here.
    ASSERT_EQ(cp1251.kind(), TextEncoding::Kind::CodePage);
    ASSERT_EQ(cp936.kind(), TextEncoding::Kind::CodePage);
    // The bare number names the same code page as the ANSI_ form.
    EXPECT_EQ(encoding_for_code_page("936"), cp936);

    // Each high byte is one character in this code page, and the ASCII after them passes through
    // unchanged.
    EXPECT_EQ(decode_text("\xCF\xEB-1", cp1251), U"\u041F\u043B-1");
    EXPECT_EQ(spelled_out("\xCF\xEB\xE0\xED", cp1251), "<U+041F><U+043B><U+0430><U+043D>");
    // Two names of three Chinese characters: alike as glyphs, apart when spelled out.
    const std::string frame = "\xCD\xBC\xBF\xF2\xB2\xE3";  // 图框层 in GBK
    // Its last two bytes, B2 E3, are the same character that ends the other name; only the first
    // two characters differ.
    const std::string hidden = "\xCF\xFB\xD2\xFE\xB2\xE3"; // 消隐层
    // The font has none of these characters, so both names come out as three placeholders. That is
    // why a second, spelled-out form is needed to tell them apart.
    EXPECT_EQ(glyphs_for_display(frame, cp936), glyphs_for_display(hidden, cp936));
    // Six bytes give three glyphs: the count follows characters, not bytes.
    EXPECT_EQ(glyphs_for_display(frame, cp936).size(), 3u);
    EXPECT_EQ(spelled_out(frame, cp936), "<U+56FE><U+6846><U+5C42>");
    EXPECT_EQ(spelled_out(hidden, cp936), "<U+6D88><U+9690><U+5C42>");
    EXPECT_EQ(spelled_out("\xE5\x9B\xBE\xE6\xA1\x86", TextEncoding::Utf8), "<U+56FE><U+6846>");
    // A byte that starts no character stays a byte of its own, and the rest still decodes.
    EXPECT_EQ(spelled_out("A\xFF"
                          "B\xCD",
                          cp936),
              "A<FF>B<CD>");
    // A byte that cannot be decoded is written as bare hex without U+, so <80> cannot be mistaken
    // for a character's code point.
    EXPECT_EQ(spelled_out("A\x80", TextEncoding::Utf8), "A<80>");
    // What the font has is shown as itself.
    EXPECT_EQ(spelled_out("M\xC3\xBCller", TextEncoding::Utf8), "M\x81ller");
    EXPECT_FALSE(shows_placeholder("M\xC3\xBCller", TextEncoding::Utf8));
    // True as soon as the name cannot be drawn whole, which is when the spelled-out form has
    // something to add.
    EXPECT_TRUE(shows_placeholder(frame, cp936));
}

// A typed character becomes the bytes of the table's encoding, or is refused.
TEST(DisplayText, TypedCharactersAreEncodedOrRefused)
{
    // The bytes are compared only where ok is true; what a refusal leaves in the output is not
    // checked.
    struct Case {
        char32_t c;
        TextEncoding encoding;
        bool ok;
        std::string bytes;
    };
    // One character takes different bytes in each encoding: U+00FC is C3 BC in UTF-8, 81 in code
    // page 437 and FC in Windows-1252, and CP1251 refuses it. With an unknown encoding ASCII is
    // still accepted, but U+00E9 is refused because no byte for it can be known.
    const Case cases[] = {
        {U'\u00FC', TextEncoding::Utf8, true, "\xC3\xBC"},
        {U'\u0416', TextEncoding::Utf8, true, "\xD0\x96"},
        {U'\u00FC', TextEncoding::Cp437, true, "\x81"},
        {U'\u0416', TextEncoding::Cp437, false, ""},
        {U'\u00FC', TextEncoding::Ansi1252, true, "\xFC"},
        {U'\u20AC', TextEncoding::Ansi1252, true, "\x80"},
        {U'\u0416', TextEncoding::Ansi1252, false, ""},
        {U'\u0416', TextEncoding::code_page("CP1251"), true, "\xC6"},
        {U'\u00FC', TextEncoding::code_page("CP1251"), false, ""},
        {U'\u56FE', TextEncoding::code_page("CP936"), true, "\xCD\xBC"},
        {U'\u00E9', TextEncoding::Unknown, false, ""},
        {U'A', TextEncoding::Unknown, true, "A"},
    };
    for (const Case& c : cases) {
        // Filled beforehand so that an encoder which appended to the output instead of replacing
        // it would be caught.
        std::string bytes = "stale";
        // The cast makes a failure print the code point as a number.
        EXPECT_EQ(encode_character(c.c, c.encoding, bytes), c.ok) << static_cast<unsigned>(c.c);
        if (c.ok) {
            EXPECT_EQ(bytes, c.bytes) << static_cast<unsigned>(c.c);
        }
    }
    EXPECT_TRUE(holds_utf8_beyond_ascii("T\xC3\xBCr"));
    // Plain ASCII is valid UTF-8 too, but it says nothing about which encoding a text is in, so it
    // does not count.
    EXPECT_FALSE(holds_utf8_beyond_ascii("plain"));
    // 81 is a continuation byte with no lead byte before it, so this cannot be UTF-8; it is text
    // of code page 437.
    EXPECT_FALSE(holds_utf8_beyond_ascii("M\x81LLER"));
}

TEST(DisplayText, CodePageNames)
{
    EXPECT_EQ(encoding_for_code_page("ANSI_1252"), TextEncoding::Ansi1252);
    // The prefix is matched without regard to case.
    EXPECT_EQ(encoding_for_code_page("ansi_1252"), TextEncoding::Ansi1252);
    EXPECT_EQ(encoding_for_code_page("DOS437"), TextEncoding::Cp437);
    EXPECT_EQ(encoding_for_code_page("ANSI_1251"), TextEncoding::code_page("CP1251"));
    // A well-formed name with a number that belongs to no code page gives Unknown rather than a
    // default.
    EXPECT_EQ(encoding_for_code_page("ANSI_9999"), TextEncoding::Unknown);
    EXPECT_EQ(encoding_for_code_page(""), TextEncoding::Unknown);
}

TEST(DisplayText, DrawingsSayTheirEncoding)
{
    struct Case {
        const char* acadver;
        const char* codepage;
        TextEncoding encoding;
    };
    // The version is looked at first and the code page only below AC1021: with the same ANSI_1252,
    // AC1018 gives Windows-1252 and AC1021 gives UTF-8. AC10 does not count as a version, so there
    // the code page decides.
    const Case cases[] = {
        {"AC1021", "ANSI_1252", TextEncoding::Utf8}, // from 2007 on the code page is not used
        {"AC1032", "", TextEncoding::Utf8},
        {"AC1018", "ANSI_1252", TextEncoding::Ansi1252},
        {"AC1009", "DOS437", TextEncoding::Cp437},
        {"AC1015", "ANSI_1250", TextEncoding::code_page("CP1250")},
        {"", "", TextEncoding::Cp437},                 // no header: an R12 drawing of DOS days
        {"AC10", "ANSI_1252", TextEncoding::Ansi1252}, // a version that is no version
        {"ACX021", "", TextEncoding::Cp437},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encoding_for_drawing(c.acadver, c.codepage), c.encoding) << c.acadver << " " << c.codepage;
    }
}

} // namespace
