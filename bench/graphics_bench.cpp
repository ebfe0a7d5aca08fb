// Drawing speed on the headless screen. Run by hand: build-x/graphics_bench
#include "app/main_screen.h"
#include "platform/graphics/graphics.h"
#include "platform/headless/headless_backend.h"

#include <benchmark/benchmark.h>

namespace {

void open_headless(HeadlessBackend& backend)
{
    registerbgidriver(&backend);
    int driver = DETECT;
    int mode = 0;
    initgraph(&driver, &mode, nullptr);
}

void BM_MainScreen(benchmark::State& state)
{
    HeadlessBackend backend;
    open_headless(backend);
    for (auto _ : state) {
        draw_main_screen();
        benchmark::DoNotOptimize(screen_pixels().pixels.data());
    }
    closegraph();
}
BENCHMARK(BM_MainScreen)->Unit(benchmark::kMicrosecond);

// One full-screen bar in each fill: the background of the main screen is the dotted one.
void BM_FullScreenBar(benchmark::State& state)
{
    HeadlessBackend backend;
    open_headless(backend);
    setfillstyle(static_cast<int>(state.range(0)), BLUE);
    for (auto _ : state) {
        bar3d(0, 0, 639, 479, 0, 1);
        benchmark::DoNotOptimize(screen_pixels().pixels.data());
    }
    closegraph();
}
BENCHMARK(BM_FullScreenBar)->Arg(SOLID_FILL)->Arg(CLOSE_DOT_FILL)->Unit(benchmark::kMicrosecond);

// A page of the grid: 144 texts of 16 characters.
void BM_GridPageText(benchmark::State& state)
{
    HeadlessBackend backend;
    open_headless(backend);
    setcolor(BLACK);
    for (auto _ : state) {
        for (int row = 0; row < 24; ++row) {
            for (int column = 0; column < 6; ++column) {
                moveto(17 + column * 100, 87 + row * 15);
                outtext("CONTINUOUS-LINES");
            }
        }
        benchmark::DoNotOptimize(screen_pixels().pixels.data());
    }
    closegraph();
}
BENCHMARK(BM_GridPageText)->Unit(benchmark::kMicrosecond);

// Saving and restoring the centre of the screen, as every dialog does.
void BM_PopupSaveRestore(benchmark::State& state)
{
    HeadlessBackend backend;
    open_headless(backend);
    draw_main_screen();
    std::vector<unsigned char> buffer(imagesize(122, 142, 519, 339));
    for (auto _ : state) {
        getimage(122, 142, 519, 339, buffer.data());
        putimage(122, 142, buffer.data(), COPY_PUT);
        benchmark::DoNotOptimize(buffer.data());
    }
    closegraph();
}
BENCHMARK(BM_PopupSaveRestore)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
