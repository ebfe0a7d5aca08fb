// Where a rewritten drawing goes and who hears of its progress: the sinks and the observer
// both ways of reading write to, the line-by-line engine and the translation by group code.
#pragma once

#include "platform/dos_text.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Told before a given piece (numbered from 1) is handled. The engine asks first_piece() once,
// then calls before_piece(n) when piece n comes up, and before_piece returns the number of the
// next piece it wants to hear of; 0 means none. This keeps the engine's inner loop free of a
// call per piece while the display still advances at exactly the pieces it asks for.
class PieceObserver {
public:
    virtual ~PieceObserver() = default;
    virtual std::uint64_t first_piece() = 0;
    virtual std::uint64_t before_piece(std::uint64_t piece_number) = 0;
};

// Where the rewritten text goes. DosTextWriter-like: write() turns '\n' into CR LF.
class TextSink {
public:
    virtual ~TextSink() = default;
    virtual void write(std::string_view text) = 0;
    // Bytes whose line ends are already CR LF, as the engine builds them in its own buffer.
    // The default hands them to write() with the CR of each CR LF taken out again.
    virtual void write_dos(std::string_view bytes);
    // Where the sink has a buffer of its own: room to build such bytes in place (at least
    // `at_least` where it can), counted by wrote(n). Empty by default: they come through
    // write_dos then.
    virtual std::span<char> space(std::size_t at_least)
    {
        (void)at_least;
        return {};
    }
    virtual void wrote(std::size_t n) { (void)n; }
};

// A sink into an open DosTextWriter (the scratch file); its errors stay in the writer.
class WriterSink : public TextSink {
public:
    explicit WriterSink(DosTextWriter& writer) : writer_(writer) {}
    void write(std::string_view text) override { writer_.write(text); }
    void write_dos(std::string_view bytes) override { writer_.write_raw(bytes); }
    std::span<char> space(std::size_t at_least) override { return writer_.space(at_least); }
    void wrote(std::size_t n) override { writer_.wrote(n); }

private:
    DosTextWriter& writer_;
};

// A sink that keeps the bytes as they would reach the file (tests, small outputs).
class StringSink : public TextSink {
public:
    void write(std::string_view text) override;
    void write_dos(std::string_view bytes) override { bytes_.append(bytes); }
    const std::string& bytes() const { return bytes_; }
    std::string take() { return std::move(bytes_); }
    void reserve(std::size_t n) { bytes_.reserve(n); }
    // Writes into `buffer` from its start, keeping its memory (a part's output taken back).
    void use(std::string&& buffer)
    {
        bytes_ = std::move(buffer);
        bytes_.clear();
    }

private:
    std::string bytes_;
};
