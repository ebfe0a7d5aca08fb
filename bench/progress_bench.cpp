// Run by hand: build/progress_bench [pieces]
// The rewrite of one drawing three ways, side by side: without a progress display, with the
// display told only of the pieces where its bar grows, and with a display called for every
// piece. Prints the median of each and their ratios to the first.
#include "app/program_state.h"
#include "dialogs/rewrite_progress.h"
#include "dxf/drawing_job.h"
#include "platform/graphics/backend.h"
#include "platform/graphics/graphics.h"
#include "table/template_table.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class QuietBackend final : public Backend {
public:
    bool open(std::string&) override { return true; }
    void close() override {}
    void present(const Framebuffer&) override {}
    KeyBytes wait_key() override { throw InputClosed("no keys"); }
};

// The display as a naive engine would drive it: a call for every piece.
class EveryPiece final : public PieceObserver {
public:
    std::uint64_t first_piece() override { return 1; }
    std::uint64_t before_piece(std::uint64_t n) override
    {
        advance_progress();
        return n + 1;
    }
};

double run_once(const std::filesystem::path& drawing, int how)
{
    DrawingRewrite job(drawing);
    if (!job.open()) {
        std::fprintf(stderr, "cannot open the drawing\n");
        std::exit(1);
    }
    reset_progress();
    set_line_count(job.count());
    draw_progress_scale();
    ProgressObserver sparse;
    EveryPiece every;
    PieceObserver* observer = how == 0 ? nullptr : how == 1 ? static_cast<PieceObserver*>(&sparse) : &every;
    const auto start = std::chrono::steady_clock::now();
    const RewriteResult result = job.run(template_table(), observer);
    const auto stop = std::chrono::steady_clock::now();
    if (result.status != RewriteStatus::Ok) {
        std::fprintf(stderr, "rewrite failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(stop - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    const long pieces = argc > 1 ? std::atol(argv[1]) : 2'000'000;
    const auto dir = std::filesystem::temp_directory_path() / "stravikon-progress-bench";
    std::filesystem::create_directories(dir);
    const auto drawing = dir / "BENCH.DXF";
    {
        std::ofstream out(drawing, std::ios::binary | std::ios::trunc);
        for (long i = 0; i < pieces / 4; ++i) {
            out << "  0\r\nLINE\r\n  8\r\nWALLS\r\n";
        }
    }
    TemplateTable& table = template_table();
    const char* row[] = {"WALLS", "CONTINUOUS", "7", "NEW", "DASHED", "3"};
    for (int i = 0; i < 6; ++i) {
        table.store(i, row[i]);
    }
    table.entry_count = 6;

    QuietBackend backend;
    registerbgidriver(&backend);
    int driver = DETECT;
    int mode = 0;
    initgraph(&driver, &mode, nullptr);

    run_once(drawing, 0); // warm the cache; the drawing is in capitals from here on
    std::vector<double> times[3];
    for (int round = 0; round < 7; ++round) {
        for (int how = 0; how < 3; ++how) {
            times[how].push_back(run_once(drawing, how));
        }
    }
    const char* names[] = {"no display", "bar told at its advances", "a call per piece"};
    double median[3];
    for (int how = 0; how < 3; ++how) {
        std::sort(times[how].begin(), times[how].end());
        median[how] = times[how][times[how].size() / 2];
    }
    std::printf("%ld pieces, median of 7 runs each, interleaved\n", pieces);
    for (int how = 0; how < 3; ++how) {
        std::printf("%-26s %9.2f ms  ratio %.3f\n", names[how], median[how], median[how] / median[0]);
    }
    closegraph();
    std::filesystem::remove_all(dir);
    return 0;
}
