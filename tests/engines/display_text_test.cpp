// SPDX-License-Identifier: MIT
// The display decoding: a name's bytes as the glyphs of the fonts, by the encoding they were
// written in.
#include "platform/display_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DisplayText, BytesBecomeTheGlyphsOfTheirEncoding)
{
    // A string of one placeholder, so that an expected text can be put together with `+`, one P
    // for each glyph that cannot be shown.
    const std::string P(1, static_cast<char>(placeholder_glyph));
    struct Case {
        const char* what;
        std::string bytes;
        TextEncoding encoding;
        std::string glyphs;
    };
    // Some literals are split, as in "\x7F" "B", because a hex escape takes in every hex digit
    // after it and B is one. Well-formed UTF-8 gives one glyph a character: C3 BC is U+00FC, glyph
    // 81. Without a glyph it is still one placeholder, as E2 82 AC shows. Malformed bytes give one
    // placeholder each: in C3 41 E2 82 the C3 lacks its second byte, the A survives, and E2 and 82
    // count separately, so P A P P.
    const Case cases[] = {
        {"ASCII is itself everywhere", "WALL-1", TextEncoding::Cp437, "WALL-1"},
        {"ASCII in UTF-8", "WALL-1", TextEncoding::Utf8, "WALL-1"},
        {"code page 437 bytes are their glyphs", "M\x81LLER \xC9\xCD\xBB", TextEncoding::Cp437,
         "M\x81LLER \xC9\xCD\xBB"},
        {"control bytes and DEL show the placeholder", "A\x01\x1F\x7F" "B", TextEncoding::Cp437,
         "A" + P + P + P + "B"},
        {"UTF-8 letters: one glyph each", "M\xC3\xBCLLER \xC3\x89T\xC3\x89", TextEncoding::Utf8,
         "M\x81LLER \x90T\x90"},
        {"UTF-8 Greek and signs", "\xCE\xB1\xCE\xA3 \xC2\xB1\xE2\x89\xA5", TextEncoding::Utf8,
         "\xE0\xE4 \xF1\xF2"},
        {"UTF-8 box drawing", "\xE2\x95\x94\xE2\x95\x90", TextEncoding::Utf8, "\xC9\xCD"},
        {"UTF-8 without a glyph: one placeholder", "A\xE2\x82\xAC" "B", TextEncoding::Utf8, "A" + P + "B"},
        {"four-byte UTF-8 without a glyph", "\xF0\x9F\x98\x80", TextEncoding::Utf8, P},
        {"a stray continuation byte", "A\x80" "B", TextEncoding::Utf8, "A" + P + "B"},
        {"a sequence cut short, at the end too", "\xC3" "A\xE2\x82", TextEncoding::Utf8, P + "A" + P + P},
        {"an overlong form", "\xC0\xAF", TextEncoding::Utf8, P + P},
        {"a surrogate", "\xED\xA0\x80", TextEncoding::Utf8, P + P + P},
        {"Windows-1252 letters", "M\xFCLLER \xC9T\xC9 \xE9", TextEncoding::Ansi1252, "M\x81LLER \x90T\x90 \x82"},
        {"Windows-1252 without a glyph", "\x80\x81\xC0", TextEncoding::Ansi1252, P + P + P},
        {"Windows-1252 signs", "\xB1\xB0\xA3", TextEncoding::Ansi1252, "\xF1\xF8\x9C"},
        {"an unknown code page shows ASCII only", "A\xE9" "B", TextEncoding::Unknown, "A" + P + "B"},
        {"empty", "", TextEncoding::Utf8, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(glyphs_for_display(c.bytes, c.encoding), c.glyphs) << c.what;
    }
}

// Names match without regard to case. One that is not recognised, the empty name included, gives
// Unknown and not a default.
TEST(DisplayText, CodePageNames)
{
    EXPECT_EQ(encoding_for_code_page("ANSI_1252"), TextEncoding::Ansi1252);
    EXPECT_EQ(encoding_for_code_page("ansi_1252"), TextEncoding::Ansi1252);
    EXPECT_EQ(encoding_for_code_page("DOS437"), TextEncoding::Cp437);
    EXPECT_EQ(encoding_for_code_page("ANSI_1251"), TextEncoding::Unknown);
    EXPECT_EQ(encoding_for_code_page(""), TextEncoding::Unknown);
}

TEST(DisplayText, DrawingsSayTheirEncoding)
{
    struct Case {
        const char* acadver;
        const char* codepage;
        TextEncoding encoding;
    };
    // The version is looked at first: AC1021 is UTF-8 even with ANSI_1252 beside it, while AC1018
    // goes by its code page. A version that does not parse is passed over and the code page
    // decides. An empty code page then means Cp437 here, although encoding_for_code_page gives
    // Unknown for the same empty name.
    const Case cases[] = {
        {"AC1021", "ANSI_1252", TextEncoding::Utf8}, // from 2007 on the code page is not used
        {"AC1032", "", TextEncoding::Utf8},
        {"AC1018", "ANSI_1252", TextEncoding::Ansi1252},
        {"AC1009", "DOS437", TextEncoding::Cp437},
        {"AC1015", "ANSI_1250", TextEncoding::Unknown},
        {"", "", TextEncoding::Cp437},                 // no header: an R12 drawing of DOS days
        {"AC10", "ANSI_1252", TextEncoding::Ansi1252}, // a version that is no version
        {"ACX021", "", TextEncoding::Cp437},
    };
    // EXPECT lets the remaining cases run after a failure, and the two inputs are printed because
    // the cases have no names.
    for (const Case& c : cases) {
        EXPECT_EQ(encoding_for_drawing(c.acadver, c.codepage), c.encoding) << c.acadver << " " << c.codepage;
    }
}

} // namespace
