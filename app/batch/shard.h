// --shard K/N: of all the drawings of a run, the ones whose name, as the report gives it,
// hashes to K - 1 modulo N. The hash is FNV-1a of 64 bits over the name's bytes (offset basis
// 14695981039346656037, prime 1099511628211), so that N runs over the same drawings, given in
// any order and on any machine, share them out with each drawing in exactly one run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct Shard {
    std::uint64_t index = 0; // K - 1
    std::uint64_t count = 0; // N; 0: no --shard, every drawing is this run's

    bool takes(std::string_view name) const;
};

std::uint64_t fnv1a_64(std::string_view bytes);

// "K/N" with 1 <= K <= N; an error text where it is not.
std::string parse_shard(std::string_view text, Shard& shard);
