// Where the translation by group code reads its pairs: any source that gives the next
// group-code/value pair with its place in the file (GroupPair: the code, its code line and
// value as written, the offsets of both lines), says why it stopped, and keeps the bytes from a
// mark on so that what the translation leaves alone is copied byte for byte. The text reader
// over a descriptor or over bytes in memory (GroupCodeReader) is one; a reader of binary DXF
// would be another. It is a compile-time interface: the translation's loop over the pairs
// calls the source directly, with no indirect call per pair.
#pragma once

#include "dxf/group_code/group_code_reader.h"

#include <concepts>
#include <cstdint>
#include <string_view>
#include <system_error>

template <typename Source>
concept PairSource = requires(Source& source, const Source& given, GroupPair& pair, std::uint64_t offset,
                              std::string_view& block)
{
    // The next pair; false at the end of the text or at the first fault (status() says which).
    {
        source.next(pair)
        } -> std::same_as<bool>;
    {
        given.status()
        } -> std::same_as<PairStatus>;
    {
        given.error()
        } -> std::same_as<std::error_code>;
    // Pieces as the DOS text reader would cut them (reads of at most 24 characters), so far.
    {
        given.pieces()
        } -> std::same_as<std::uint64_t>;
    // Bytes at or after `offset` stay to be looked at with bytes(from, to).
    source.keep_from(offset);
    {
        given.bytes(offset, offset)
        } -> std::same_as<std::string_view>;
    // After the last pair: where the text ends, and the bytes from there to the end of the
    // file, block by block.
    {
        given.text_end()
        } -> std::same_as<std::uint64_t>;
    {
        source.read_rest(block)
        } -> std::same_as<bool>;
};

static_assert(PairSource<GroupCodeReader>);
