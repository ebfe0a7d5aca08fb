#include "table/template_table.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <utility>

namespace {

char* zeroed(std::size_t bytes)
{
    void* p = std::calloc(bytes, 1);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return static_cast<char*>(p);
}

} // namespace

std::uint64_t TemplateTable::next_generation()
{
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

TemplateTable::TemplateTable() : TemplateTable(table_slots) {}

TemplateTable::TemplateTable(int slots)
    : slot_count_(std::max(slots, 1)), slots_(zeroed(bytes_for(slot_count_))), generation_(next_generation())
{
}

TemplateTable::TemplateTable(const TemplateTable& other)
    : entry_count(other.entry_count), slot_count_(other.slot_count_), slots_(zeroed(other.all_bytes())),
      generation_(other.generation_)
{
    std::memcpy(slots_.get(), other.slots_.get(), all_bytes());
}

TemplateTable& TemplateTable::operator=(const TemplateTable& other)
{
    if (this != &other) {
        if (slot_count_ != other.slot_count_) {
            slots_.reset(zeroed(other.all_bytes()));
            slot_count_ = other.slot_count_;
        }
        std::memcpy(slots_.get(), other.slots_.get(), all_bytes());
        entry_count = other.entry_count;
        generation_ = other.generation_;
    }
    return *this;
}

TemplateTable::TemplateTable(TemplateTable&& other) : TemplateTable()
{
    *this = std::move(other);
}

TemplateTable& TemplateTable::operator=(TemplateTable&& other) noexcept
{
    std::swap(slots_, other.slots_);
    std::swap(slot_count_, other.slot_count_);
    std::swap(entry_count, other.entry_count);
    std::swap(generation_, other.generation_);
    return *this;
}

int TemplateTable::rows() const
{
    return (std::clamp<int>(entry_count, 0, slot_count_) + row_entries - 1) / row_entries;
}

std::string_view TemplateTable::text(int i) const
{
    const char* bytes = slot(i);
    return std::string_view(bytes, ::strnlen(bytes, entry_capacity));
}

void TemplateTable::store(int i, std::string_view text)
{
    // Every byte of a slot past its text is zero (a new table, clear, store and upper_case keep
    // it so): only what is left of a longer earlier text needs clearing.
    char* bytes = slot(i);
    const std::size_t earlier = ::strnlen(bytes, entry_capacity);
    // A text is what comes before its first NUL byte, as text() reads it back; nothing past
    // that byte is stored, so the slot's tail stays zero.
    const std::size_t n = std::min({text.size(), text.find('\0'), static_cast<std::size_t>(entry_capacity)});
    generation_ = next_generation();
    std::memcpy(bytes, text.data(), n);
    if (earlier > n) {
        std::memset(bytes + n, 0, earlier - n); // nothing of a longer earlier text survives
    }
}

void TemplateTable::upper_case(int i)
{
    generation_ = next_generation();
    char* bytes = slot(i);
    for (std::size_t k = 0; k < entry_capacity && bytes[k] != '\0'; ++k) {
        const char c = bytes[k];
        if (c >= 'a' && c <= 'z') {
            bytes[k] = static_cast<char>(c - 'a' + 'A');
        }
    }
}

void TemplateTable::clear()
{
    std::memset(slots_.get(), 0, all_bytes());
    entry_count = 0;
    generation_ = next_generation();
}

TemplateTable& template_table()
{
    static TemplateTable table;
    return table;
}
