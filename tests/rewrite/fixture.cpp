#include "tests/rewrite/fixture.h"

#include "dxf/layer_rewrite.h"
#include "platform/dos_text.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "rewrite-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::names() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void write_file(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TemplateTable make_table(std::initializer_list<Row> rows)
{
    TemplateTable table;
    int i = 0;
    for (const Row& row : rows) {
        for (std::string_view entry : row) {
            table.store(i++, entry);
        }
    }
    table.entry_count = static_cast<std::int16_t>(i);
    return table;
}

std::string dos_lines(std::initializer_list<std::string_view> lines)
{
    std::string out;
    for (std::string_view line : lines) {
        out.append(line);
        out.append("\r\n");
    }
    return out;
}

std::string engine_rewrite(std::string_view text, TemplateTable& table,
                           const std::vector<std::size_t>& cuts)
{
    StringSink sink;
    BlockRewriter engine(sink, table, nullptr);
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
        cut = std::min(cut, text.size());
        if (cut > at) {
            engine.feed(text.substr(at, cut - at));
            at = cut;
        }
    }
    engine.feed(text.substr(at));
    engine.finish();
    return sink.bytes();
}

std::string as_text(std::string_view bytes)
{
    DosTextReader reader = DosTextReader::from_bytes(std::string(bytes));
    std::string text;
    std::string_view block;
    while (reader.read_block(block)) {
        text.append(block);
    }
    return text;
}
