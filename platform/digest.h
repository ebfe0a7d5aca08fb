// SHA-256 of the bytes a run reads and writes, through the system's libgcrypt (which uses the
// processor's SHA instructions where it has them), for the digests of stravikon-batch's report.
// Measured side by side: libcrypto's pages took 3.4 MiB of a run's peak and its start-up 3 ms
// of every run, libgcrypt's 0.9 MiB; Nettle's took 0.1 MiB but hashed at 1.80 GB/s where
// libgcrypt hashes at 2.03, and on a large drawing by group code the digest sets the pace.
#pragma once

#include "platform/dos_text.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

class Sha256 : public ByteObserver {
public:
    Sha256();
    ~Sha256() override;
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void bytes(std::string_view data) override { update(data); }
    void update(std::string_view data);
    // Starts again from no bytes.
    void reset() override;
    // The digest of every byte given since the start, as 64 lower-case hex digits. The digest
    // starts again afterwards.
    std::string hex();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// Bytes as lower-case hex digits, two a byte.
std::string hex_text(const unsigned char* bytes, std::size_t size);

// The digest of the whole file open on `fd`, read from its first byte with pread (the
// descriptor's offset and any lock on it are left alone). Empty, with `error`, where a read fails.
std::string sha256_of_descriptor(int fd, std::error_code& error);
// The digest of the file at `path`; empty, with `error`, where it cannot be read.
std::string sha256_of_file(const std::filesystem::path& path, std::error_code& error);

// Bytes handed over as they come, given to `take` in blocks of `block` bytes on a helper thread
// of its own where `threaded` (at most `waiting` blocks waiting), in the caller's thread as they
// come otherwise: the caller then pays a copy of the bytes, not what `take` does with them.
class BackgroundBytes : public ByteObserver {
public:
    BackgroundBytes(std::function<void(std::string_view)> take, bool threaded, std::size_t block, std::size_t waiting);
    ~BackgroundBytes() override;
    BackgroundBytes(const BackgroundBytes&) = delete;
    BackgroundBytes& operator=(const BackgroundBytes&) = delete;

    void bytes(std::string_view data) override;
    void reset() override { wait(); }
    // Returns once every byte handed over has been taken.
    void wait();

private:
    struct Helper;
    void hand_over();
    std::function<void(std::string_view)> take_;
    std::size_t block_size_;
    std::size_t most_waiting_;
    std::string block_;
    std::unique_ptr<Helper> helper_;
};

// SHA-256 of bytes handed over as they are written, made on a helper thread where `threaded`
// (the bytes copied in blocks of 256 KiB, at most two waiting), in the caller's thread otherwise:
// the digest of a large output then costs its writer a copy, not the hashing.
class BackgroundSha256 : public ByteObserver {
public:
    explicit BackgroundSha256(bool threaded);
    BackgroundSha256(const BackgroundSha256&) = delete;
    BackgroundSha256& operator=(const BackgroundSha256&) = delete;

    void bytes(std::string_view data) override;
    void reset() override;
    // The digest of every byte given since the start (or the last reset).
    std::string hex();

private:
    Sha256 digest_;
    BackgroundBytes feed_; // after the digest it feeds: joined before it goes
};
