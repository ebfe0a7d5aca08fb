// SPDX-License-Identifier: MIT
#include "platform/display_text.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// The Unicode characters of code page 437's bytes 128 to 255.
constexpr std::array<std::uint16_t, 128> cp437_upper = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Windows-1252's bytes 128 to 159 (0: not assigned); from 160 on it is Latin-1, whose code
// points equal the bytes.
constexpr std::array<std::uint16_t, 32> cp1252_80_9f = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0000, 0x017D, 0x0000,
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178,
};

TextEncoding table_encoding = TextEncoding::Cp437;

unsigned char glyph_for_byte_cp437(unsigned char byte)
{
    return (byte < 32 || byte == 127) ? placeholder_glyph : byte;
}

// One UTF-8 sequence at the front of `bytes`: its code point and length, or a length of 0
// when it is not a valid, shortest-form sequence.
std::size_t decode_utf8(std::string_view bytes, char32_t& code_point)
{
    const auto lead = static_cast<unsigned char>(bytes[0]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1Fu, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0Fu, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (next & 0x3Fu);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    code_point = value;
    return length;
}

bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

} // namespace

unsigned char glyph_for_code_point(char32_t code_point)
{
    if (code_point >= 32 && code_point <= 126) {
        return static_cast<unsigned char>(code_point);
    }
    for (std::size_t i = 0; i < cp437_upper.size(); ++i) {
        if (cp437_upper[i] == code_point) {
            return static_cast<unsigned char>(128 + i);
        }
    }
    return placeholder_glyph;
}

std::string glyphs_for_display(std::string_view bytes, TextEncoding encoding)
{
    std::string glyphs;
    glyphs.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        unsigned char glyph = placeholder_glyph;
        std::size_t used = 1;
        switch (encoding) {
        case TextEncoding::Cp437:
            glyph = glyph_for_byte_cp437(byte);
            break;
        case TextEncoding::Utf8: {
            char32_t code_point = 0;
            const std::size_t length = decode_utf8(bytes.substr(i), code_point);
            if (length > 0) {
                glyph = glyph_for_code_point(code_point);
                used = length;
            }
            break;
        }
        case TextEncoding::Ansi1252:
            if (byte < 0x80) {
                glyph = glyph_for_code_point(byte);
            } else if (byte < 0xA0) {
                const std::uint16_t code_point = cp1252_80_9f[byte - 0x80u];
                glyph = code_point == 0 ? placeholder_glyph : glyph_for_code_point(code_point);
            } else {
                glyph = glyph_for_code_point(byte);
            }
            break;
        case TextEncoding::Unknown:
            glyph = byte < 0x80 ? glyph_for_code_point(byte) : placeholder_glyph;
            break;
        }
        glyphs.push_back(static_cast<char>(glyph));
        i += used;
    }
    return glyphs;
}

TextEncoding encoding_for_code_page(std::string_view code_page)
{
    struct Name {
        std::string_view name;
        TextEncoding encoding;
    };
    constexpr Name names[] = {
        {"ANSI_1252", TextEncoding::Ansi1252}, {"ISO8859-1", TextEncoding::Ansi1252},
        {"DOS437", TextEncoding::Cp437},       {"UTF8", TextEncoding::Utf8},
        {"UTF-8", TextEncoding::Utf8},
    };
    for (const Name& known : names) {
        if (equal_ignoring_case(code_page, known.name)) {
            return known.encoding;
        }
    }
    return TextEncoding::Unknown;
}

TextEncoding encoding_for_drawing(std::string_view acadver, std::string_view dwgcodepage)
{
    // "AC" and four digits; anything else says nothing about the version.
    if (acadver.size() == 6 && (acadver[0] == 'A' || acadver[0] == 'a') &&
        (acadver[1] == 'C' || acadver[1] == 'c') &&
        std::all_of(acadver.begin() + 2, acadver.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        acadver.substr(2) >= "1021") {
        return TextEncoding::Utf8;
    }
    if (dwgcodepage.empty()) {
        return TextEncoding::Cp437;
    }
    return encoding_for_code_page(dwgcodepage);
}

TextEncoding table_text_encoding()
{
    return table_encoding;
}

void set_table_text_encoding(TextEncoding encoding)
{
    table_encoding = encoding;
}
