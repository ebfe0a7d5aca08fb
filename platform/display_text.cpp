// SPDX-License-Identifier: MIT
#include "platform/display_text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>

#include <iconv.h>

namespace {

// The Unicode characters of code page 437's bytes 128 to 255.
constexpr std::array<std::uint16_t, 128> cp437_upper = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Windows-1252's bytes 128 to 159 (0: not assigned); from 160 on it is Latin-1, whose code
// points equal the bytes.
constexpr std::array<std::uint16_t, 32> cp1252_80_9f = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x0000, 0x017D, 0x0000, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178,
};

TextEncoding table_encoding = TextEncoding::Cp437;

// A byte that cannot be decoded travels as this base plus the byte: 0x81 becomes 0xDC81. These
// values are low surrogates, which decode_utf8 refuses and the two tables do not contain, so they
// stay apart from real characters.
constexpr char32_t escape_base = 0xDC00;

// Folds only A to Z, so the result does not depend on the locale. Texts of different lengths are
// unequal.
bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// The table starts at byte 128: 0x80 reads index 0 and gives U+00C7. Lower bytes, control codes
// included, stand for themselves.
char32_t cp437_character(unsigned char byte)
{
    return byte < 0x80 ? byte : cp437_upper[byte - 0x80u];
}

// Byte 0x80 gives U+20AC; 0x81 has a 0 in the table and comes out as the escape 0xDC81.
char32_t cp1252_character(unsigned char byte)
{
    if (byte < 0x80 || byte >= 0xA0) {
        return byte;
    }
    const std::uint16_t code_point = cp1252_80_9f[byte - 0x80u];
    return code_point == 0 ? escape_base + byte : code_point;
}

// One converter per direction and code page, opened on first use and kept (iconv_open loads
// a module: far too slow for every cell drawn). Per thread, as an iconv_t holds state.
struct Converter {
    // iconv_open reports failure as -1, not as null, so ok() and the destructor compare with that
    // value.
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (ok()) {
            iconv_close(cd);
        }
    }
    // A copy would close the same descriptor twice.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

// The key is the direction mark and the name, "<CP866" for decoding and ">CP866" for encoding. A
// converter that failed to open is kept as well, so an unknown name costs one attempt per thread
// and direction. The reference stays good while the map grows, as the map owns each converter
// through a pointer.
Converter& converter(std::string_view code_page, bool decoding)
{
    thread_local std::map<std::string, std::unique_ptr<Converter>, std::less<>> converters;
    std::string key = std::string(decoding ? "<" : ">") + std::string(code_page);
    auto it = converters.find(key);
    if (it == converters.end()) {
        const std::string name(code_page);
        // Naming the byte order keeps iconv from writing a byte order mark and fixes the layout
        // that utf32le_at and encode_with_iconv rely on.
        auto made = decoding ? std::make_unique<Converter>("UTF-32LE", name.c_str())
                             : std::make_unique<Converter>(name.c_str(), "UTF-32LE");
        it = converters.emplace(std::move(key), std::move(made)).first;
    }
    return *it->second;
}

char32_t utf32le_at(const char* p)
{
    // Read as unsigned, since a negative char would spread its sign over the higher bits.
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<char32_t>(b[0]) | static_cast<char32_t>(b[1]) << 8 | static_cast<char32_t>(b[2]) << 16 |
           static_cast<char32_t>(b[3]) << 24;
}

void decode_with_iconv(std::string_view bytes, std::string_view code_page, std::u32string& out)
{
    Converter& c = converter(code_page, true);
    // Without a converter the ASCII bytes still read as themselves and the others become escapes,
    // so the text keeps one character per byte.
    if (!c.ok()) {
        for (char byte : bytes) {
            const auto b = static_cast<unsigned char>(byte);
            out.push_back(b < 0x80 ? b : escape_base + b);
        }
        return;
    }
    // The converter is shared by all calls on this thread; this puts it back in its initial state,
    // so that nothing left from an earlier text colours this one.
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    // iconv wants a pointer to non-const input, hence the copy.
    std::string input(bytes);
    char* in = input.data();
    std::size_t in_left = input.size();
    // Room for 64 characters a round. A longer text makes iconv stop with E2BIG, and the loop goes
    // on from where it stopped.
    char buffer[256];
    while (in_left > 0) {
        char* produced = buffer;
        std::size_t out_left = sizeof buffer;
        const std::size_t r = iconv(c.cd, &in, &in_left, &produced, &out_left);
        // Saved at once, because push_back below may allocate and change errno.
        const int failure = errno;
        // What was converted before a failure is valid and must go out before the escape for the
        // byte that failed, or the order of the text would change.
        for (const char* p = buffer; p + 4 <= produced; p += 4) {
            out.push_back(utf32le_at(p));
        }
        if (r == static_cast<std::size_t>(-1) && failure != E2BIG && in_left > 0) {
            // A byte that starts no character of the code page (or a character cut short at
            // the end): kept as itself, and the decoding goes on after it.
            out.push_back(escape_base + static_cast<unsigned char>(*in));
            ++in;
            --in_left;
            // The bad byte was stepped over by hand, so the converter starts afresh on the next
            // one.
            iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
}

// Converts one character on its own and returns false where the code page lacks it. The output is
// assigned only after the conversion has succeeded.
bool encode_with_iconv(char32_t code_point, std::string_view code_page, std::string& bytes)
{
    Converter& c = converter(code_page, false);
    if (!c.ok()) {
        return false;
    }
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    // Lowest byte first, to match UTF-32LE on any processor: U+0416 goes in as 16 04 00 00.
    char input[4] = {static_cast<char>(code_point & 0xFF), static_cast<char>((code_point >> 8) & 0xFF),
                     static_cast<char>((code_point >> 16) & 0xFF), static_cast<char>((code_point >> 24) & 0xFF)};
    char* in = input;
    std::size_t in_left = sizeof input;
    char buffer[16];
    char* produced = buffer;
    std::size_t out_left = sizeof buffer;
    if (iconv(c.cd, &in, &in_left, &produced, &out_left) == static_cast<std::size_t>(-1)) {
        return false;
    }
    // A stateful code page ends in its initial shift state.
    iconv(c.cd, nullptr, nullptr, &produced, &out_left);
    // The pointer has moved past the character and any closing shift sequence, so both are taken.
    bytes.assign(buffer, produced);
    return !bytes.empty();
}

} // namespace

TextEncoding TextEncoding::code_page(std::string_view iconv_name)
{
    // The length is tested before the copy below, and the strict limit leaves at least one element
    // of the name array after the text. Both directions must open, so a code page that could be
    // read but not written is refused here and gives Unknown.
    if (iconv_name.empty() || iconv_name.size() >= sizeof(TextEncoding::name_) || !converter(iconv_name, true).ok() ||
        !converter(iconv_name, false).ok()) {
        return TextEncoding::Unknown;
    }
    TextEncoding encoding(Kind::CodePage);
    std::copy(iconv_name.begin(), iconv_name.end(), encoding.name_.begin());
    return encoding;
}

// Reads one character from the front and returns how many bytes it took, or 0 for an empty,
// malformed or cut-short sequence. On 0 the caller's code_point is left as it was.
std::size_t decode_utf8(std::string_view bytes, char32_t& code_point)
{
    if (bytes.empty()) {
        return 0;
    }
    const auto lead = static_cast<unsigned char>(bytes[0]);
    std::size_t length = 0;
    char32_t value = 0;
    // The smallest value that needs this many bytes. A lower one is an overlong form: C0 80 would
    // give 0, below 0x80, and is refused.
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
    // Each following byte adds six bits: C3 A9 starts with 3, and 3 shifted by six with 0x29 added
    // gives 0xE9.
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (next & 0x3Fu);
    }
    // Refusing surrogates also keeps a text from producing the values used as escapes.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    code_point = value;
    return length;
}

// Does no checking of its own: the caller must pass a real code point, as encode_character does
// after its range test. U+20AC comes out as E2 82 AC.
void append_utf8(std::string& out, char32_t c)
{
    auto put = [&out](char32_t bits) { out.push_back(static_cast<char>(bits)); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xC0 | (c >> 6));
        put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        put(0xE0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | (c >> 18));
        put(0x80 | ((c >> 12) & 0x3F));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
}

// True only if the whole text is well-formed UTF-8 and has at least one character from 0x80 up.
// Empty and pure ASCII texts give false, as they say nothing about the encoding.
bool holds_utf8_beyond_ascii(std::string_view bytes)
{
    bool beyond = false;
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t c = 0;
        const std::size_t length = decode_utf8(bytes.substr(i), c);
        if (length == 0) {
            // One bad sequence decides against the whole text, even after good ones; that is why
            // the loop does not return at the first character beyond ASCII.
            return false;
        }
        beyond = beyond || c >= 0x80;
        i += length;
    }
    return beyond;
}

namespace {

// Calls `each` with every character of the text in turn, without building a string for the
// encodings decoded here (the grid decodes every cell it draws).
template <typename Each>
void for_each_character(std::string_view bytes, TextEncoding encoding, Each&& each)
{
    // iconv gets the whole text at once, because a character may span several bytes or depend on a
    // shift sequence before it.
    if (encoding.kind() == TextEncoding::Kind::CodePage) {
        std::u32string decoded;
        decode_with_iconv(bytes, encoding.iconv_name(), decoded);
        for (char32_t c : decoded) {
            each(c);
        }
        return;
    }
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // The fallback for every case below: one byte used, shown as an escape. A case changes
        // this only when it can decode the byte.
        std::size_t used = 1;
        char32_t c = escape_base + byte;
        switch (encoding.kind()) {
        case TextEncoding::Kind::Cp437:
            c = cp437_character(byte);
            break;
        case TextEncoding::Kind::Utf8: {
            char32_t code_point = 0;
            const std::size_t length = decode_utf8(bytes.substr(i), code_point);
            // After a bad sequence only its first byte is escaped and reading resumes at the next:
            // C3 41 gives 0xDCC3, then the letter A.
            if (length > 0) {
                c = code_point;
                used = length;
            }
            break;
        }
        case TextEncoding::Kind::Ansi1252:
            c = cp1252_character(byte);
            break;
        // With no known encoding, only ASCII can be read; higher bytes keep their escape.
        default:
            if (byte < 0x80) {
                c = byte;
            }
            break;
        }
        each(c);
        i += used;
    }
}

} // namespace

std::u32string decode_text(std::string_view bytes, TextEncoding encoding)
{
    std::u32string out;
    out.reserve(bytes.size());
    for_each_character(bytes, encoding, [&out](char32_t c) { out.push_back(c); });
    return out;
}

// Printable ASCII is its own glyph, and the rest is looked up backwards in the code page 437
// table: U+00E9 stands at index 2, so its glyph is 130. Control codes and escapes end as the
// placeholder.
unsigned char glyph_for_code_point(char32_t code_point)
{
    if (code_point >= 32 && code_point <= 126) {
        return static_cast<unsigned char>(code_point);
    }
    // The table has nothing below 0xA0, so the search can be skipped.
    if (code_point < 0xA0) {
        return placeholder_glyph;
    }
    for (std::size_t i = 0; i < cp437_upper.size(); ++i) {
        if (cp437_upper[i] == code_point) {
            return static_cast<unsigned char>(128 + i);
        }
    }
    return placeholder_glyph;
}

// A character whose own glyph is the placeholder's would count as lacking too.
bool font_has(char32_t code_point)
{
    return glyph_for_code_point(code_point) != placeholder_glyph;
}

// Gives one glyph per character, not per byte, so the result's length is the number of cells
// drawn: the UTF-8 bytes C3 A9 become the single glyph 130.
std::string glyphs_for_display(std::string_view bytes, TextEncoding encoding)
{
    std::string glyphs;
    glyphs.reserve(bytes.size());
    for_each_character(bytes, encoding,
                       [&glyphs](char32_t c) { glyphs.push_back(static_cast<char>(glyph_for_code_point(c))); });
    return glyphs;
}

std::string spelled_out(std::string_view bytes, TextEncoding encoding)
{
    std::string out;
    // The longest form, <U+10FFFF>, takes ten characters and the terminator.
    char hex[16];
    for (char32_t c : decode_text(bytes, encoding)) {
        // Has to come before the font test: an escape has no glyph either and would be written as
        // a code point instead of its byte. Byte 0x81 shows as <81>, while a lacking U+0416 shows
        // as <U+0416>.
        if (is_undecodable(c)) {
            std::snprintf(hex, sizeof hex, "<%02X>", static_cast<unsigned>(c - escape_base));
            out += hex;
        } else if (font_has(c)) {
            out.push_back(static_cast<char>(glyph_for_code_point(c)));
        } else {
            std::snprintf(hex, sizeof hex, "<U+%04X>", static_cast<unsigned>(c));
            out += hex;
        }
    }
    return out;
}

bool shows_placeholder(std::string_view bytes, TextEncoding encoding)
{
    // Printable ASCII is itself in every encoding but those iconv decodes, and has a glyph:
    // the grid asks this of two cells at every key.
    if (encoding.kind() != TextEncoding::Kind::CodePage &&
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 32 && c <= 126; })) {
        // An empty text ends here too, except under an iconv code page, where the loop below gives
        // the same answer.
        return false;
    }
    bool lacking = false;
    for_each_character(bytes, encoding, [&lacking](char32_t c) { lacking = lacking || !font_has(c); });
    return lacking;
}

bool encode_character(char32_t code_point, TextEncoding encoding, std::string& bytes)
{
    // Cleared first, so that a refused character leaves no bytes from an earlier call.
    bytes.clear();
    if (code_point < 32 || code_point == 127 || (code_point >= 0xD800 && code_point <= 0xDFFF) ||
        code_point > 0x10FFFF) {
        // Control codes are refused, and so are surrogates, which means an escape from decoding
        // cannot be written back as if it were a character.
        return false;
    }
    // ASCII is written as its own byte whatever the encoding, iconv code pages and Unknown
    // included.
    if (code_point < 0x80) {
        bytes.push_back(static_cast<char>(code_point));
        return true;
    }
    switch (encoding.kind()) {
    case TextEncoding::Kind::Utf8:
        append_utf8(bytes, code_point);
        return true;
    case TextEncoding::Kind::Cp437:
    case TextEncoding::Kind::Ansi1252:
        // Searches with the same functions that decode, so both directions agree. Unassigned bytes
        // of 1252 decode to surrogates, which were refused above and so cannot match.
        for (unsigned b = 0x80; b <= 0xFF; ++b) {
            const auto byte = static_cast<unsigned char>(b);
            const char32_t c =
                encoding.kind() == TextEncoding::Kind::Cp437 ? cp437_character(byte) : cp1252_character(byte);
            if (c == code_point) {
                bytes.push_back(static_cast<char>(byte));
                return true;
            }
        }
        return false;
    case TextEncoding::Kind::CodePage:
        return encode_with_iconv(code_point, encoding.iconv_name(), bytes);
    default:
        return false;
    }
}

// Tries the encodings handled here, then the special names, then the numbered patterns. Case is
// ignored throughout, and a name that fits nothing, or that iconv cannot open, gives Unknown.
TextEncoding encoding_for_code_page(std::string_view code_page)
{
    struct Name {
        std::string_view name;
        TextEncoding encoding;
    };
    // ISO8859-1 is caught here, before the numbered pattern below, and so reads bytes 0x80 to 0x9F
    // as Windows-1252 does.
    constexpr Name names[] = {
        {"ANSI_1252", TextEncoding::Ansi1252}, {"ISO8859-1", TextEncoding::Ansi1252}, {"DOS437", TextEncoding::Cp437},
        {"UTF8", TextEncoding::Utf8},          {"UTF-8", TextEncoding::Utf8},
    };
    for (const Name& known : names) {
        if (equal_ignoring_case(code_page, known.name)) {
            return known.encoding;
        }
    }
    // The other names a drawing's header gives, as iconv names them: ANSI_1251 and DOS866 are
    // CP1251 and CP866, ISO8859-5 is ISO-8859-5, a bare 936 is CP936; a few have names of
    // their own.
    struct Alias {
        std::string_view name;
        std::string_view iconv;
    };
    constexpr Alias aliases[] = {
        {"MACINTOSH", "MACINTOSH"}, {"KSC5601", "EUC-KR"}, {"JOHAB", "JOHAB"}, {"BIG5", "BIG5"}, {"GB2312", "GB2312"},
    };
    for (const Alias& alias : aliases) {
        if (equal_ignoring_case(code_page, alias.name)) {
            return TextEncoding::code_page(alias.iconv);
        }
    }
    std::string upper;
    for (char c : code_page) {
        upper.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
    }
    const std::string_view name = upper;
    // Returns the digits after the prefix, or an empty string unless one to five digits are all
    // that follows: with "DOS", DOS866 gives 866, while DOS and DOS866X give nothing.
    auto number_after = [name](std::string_view prefix) -> std::string {
        if (!name.starts_with(prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 5) {
            return {};
        }
        const std::string_view rest = name.substr(prefix.size());
        return std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }) ? std::string(rest)
                                                                                                  : std::string();
    };
    if (const std::string number = number_after("ISO8859-"); !number.empty()) {
        return TextEncoding::code_page("ISO-8859-" + number);
    }
    // The empty prefix matches any name, but the digits test lets only a bare number through. The
    // first pattern that fits decides, even if iconv then refuses the name.
    for (std::string_view prefix : {"ANSI_", "DOS", "CP", ""}) {
        if (const std::string number = number_after(prefix); !number.empty()) {
            return TextEncoding::code_page("CP" + number);
        }
    }
    return TextEncoding::Unknown;
}

TextEncoding encoding_for_drawing(std::string_view acadver, std::string_view dwgcodepage)
{
    // "AC" and four digits; anything else says nothing about the version.
    if (acadver.size() == 6 && (acadver[0] == 'A' || acadver[0] == 'a') && (acadver[1] == 'C' || acadver[1] == 'c') &&
        std::all_of(acadver.begin() + 2, acadver.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        acadver.substr(2) >= "1021") {
        // The version is compared as text, which orders it correctly because both sides have four
        // digits: 1015 falls below 1021, 1032 above. From 1021 on, the code page given by the
        // drawing is not looked at.
        return TextEncoding::Utf8;
    }
    // A missing code page means 437, whereas one that is given but not recognised becomes Unknown.
    if (dwgcodepage.empty()) {
        return TextEncoding::Cp437;
    }
    return encoding_for_code_page(dwgcodepage);
}

TextEncoding table_text_encoding()
{
    return table_encoding;
}

// Changes only how table bytes are read from now on; texts already stored are not converted.
void set_table_text_encoding(TextEncoding encoding)
{
    table_encoding = encoding;
}
