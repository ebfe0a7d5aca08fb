#include "dxf/rewrite_status.h"

#include "platform/dos_text.h"

#include <initializer_list>

namespace {

// Each row at the place of its outcome, and the last outcome's row last.
template <class Outcome, std::size_t N>
constexpr bool in_enum_order(const Refusal<Outcome> (&table)[N], Outcome last)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (static_cast<std::size_t>(table[i].outcome) != i) {
            return false;
        }
    }
    return static_cast<std::size_t>(last) == N - 1;
}
static_assert(in_enum_order(rewrite_refusals, RewriteStatus::Changed));
static_assert(in_enum_order(scan_refusals, ScanStatus::NotPairs));
static_assert(in_enum_order(template_file_refusals, TemplateFileStatus::WriteFailed));

// `text` with each "{}" in turn replaced by the next of `parts`.
std::string filled(std::string_view text, std::initializer_list<std::string_view> parts)
{
    std::string out;
    auto part = parts.begin();
    for (std::size_t slot; (slot = text.find("{}")) != std::string_view::npos && part != parts.end(); ++part) {
        out.append(text.substr(0, slot)).append(*part);
        text.remove_prefix(slot + 2);
    }
    return out.append(text);
}

// The row's text filled in, then ": " and the system's reason where the row takes one.
template <class Outcome, std::size_t N>
std::string with_reason(const Refusal<Outcome> (&table)[N], Outcome outcome, std::error_code error,
                        std::initializer_list<std::string_view> parts)
{
    const Refusal<Outcome>& row = refusal_row(table, outcome);
    std::string text = filled(row.message, parts);
    if (row.reason && error) {
        text += ": " + error.message();
    }
    return text;
}

} // namespace

std::string_view rewrite_status_line(RewriteStatus status)
{
    return refusal_row(rewrite_refusals, status).line;
}

std::string rewrite_status_message(const RewriteResult& result)
{
    const Refusal<RewriteStatus>& row = refusal_row(rewrite_refusals, result.status);
    std::string text = filled(row.message, {scratch_file_name, layer_list_file_name});
    if (!row.reason) {
        return text; // done, or changed: the drawing was not left as it was
    }
    if (result.error && result.error.category() != file_refusal_category()) {
        text += " (" + result.error.message() + ")"; // a refusal's reason is the text already
    }
    return text + "; the drawing is unchanged";
}

std::string scan_status_message(ScanStatus status, std::error_code error, std::uint64_t fault_line, int long_line)
{
    const std::string layer = long_line > 0 ? "layer " + std::to_string((long_line - 1) / row_entries + 1) : "a layer";
    return with_reason(scan_refusals, status, error,
                       {status == ScanStatus::NotPairs ? std::to_string(fault_line) : layer});
}

std::string template_file_status_message(const TemplateFileResult& result, const std::string& name)
{
    return with_reason(template_file_refusals, result.status, result.error,
                       {name, std::to_string(result.read.long_line)});
}
