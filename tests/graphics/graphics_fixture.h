// Opens graphics on a fresh headless screen for each test.
#pragma once

#include "platform/framebuffer.h"
#include "platform/graphics.h"
#include "platform/headless/headless_backend.h"

#include <gtest/gtest.h>

#include <memory>

// Drawing goes through the global graphics functions, and the static helpers read the result back
// from screen_pixels, so a test needs backend_ only for scripts, frames and counts.
class GraphicsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        backend_ = std::make_unique<HeadlessBackend>();
        // Registration comes before initgraph and passes a raw pointer. The fixture keeps
        // ownership, so the backend still exists when TearDown closes graphics.
        ASSERT_GE(registerbgidriver(backend_.get()), 0);
        int driver = DETECT;
        int mode = 0;
        initgraph(&driver, &mode, nullptr);
        ASSERT_EQ(graphresult(), grOk);
    }
    void TearDown() override { closegraph(); }

    static int px(int x, int y) { return screen_pixels().at(x, y); }

    // Counts the pixels of colour c in the inclusive rectangle.
    static int count(int c, int left, int top, int right, int bottom)
    {
        int n = 0;
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                n += px(x, y) == c ? 1 : 0;
            }
        }
        return n;
    }
    // Both edges belong to the rectangle, as in count, so area(0, 0, 0, 0) is 1.
    static int area(int left, int top, int right, int bottom) { return (right - left + 1) * (bottom - top + 1); }

    std::unique_ptr<HeadlessBackend> backend_;
};
