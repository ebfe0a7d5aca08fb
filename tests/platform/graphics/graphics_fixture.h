// Opens graphics on a fresh headless screen for each test.
#pragma once

#include "platform/graphics/framebuffer.h"
#include "platform/graphics/graphics.h"
#include "platform/headless/headless_backend.h"

#include "platform/graphics/png_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

class GraphicsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        backend_ = std::make_unique<HeadlessBackend>();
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
    static int area(int left, int top, int right, int bottom) { return (right - left + 1) * (bottom - top + 1); }

    // The screen against the golden picture NAME.png of tests/platform/graphics/golden.
    // STRAVIKON_UPDATE_GOLDEN=1 writes it anew from the current drawing (look at it before
    // committing it).
    static void expect_golden(const std::string& name)
    {
        const std::string golden_path = std::string(STRAVIKON_GOLDEN_DIR) + "/" + name + ".png";
        const char* update = std::getenv("STRAVIKON_UPDATE_GOLDEN");
        std::string error;
        if (update && std::strcmp(update, "1") == 0) {
            ASSERT_TRUE(write_png(screen_pixels(), golden_path, error)) << error;
        }
        Framebuffer golden;
        ASSERT_TRUE(read_png(golden_path, golden, error)) << error;
        int differences = 0;
        int first_x = -1;
        int first_y = -1;
        for (int y = 0; y < Framebuffer::height; ++y) {
            for (int x = 0; x < Framebuffer::width; ++x) {
                if (golden.at(x, y) != px(x, y) && differences++ == 0) {
                    first_x = x;
                    first_y = y;
                }
            }
        }
        if (differences != 0) {
            // Leave the picture drawn beside the test's temp files for a look.
            const std::string actual = ::testing::TempDir() + name + ".actual.png";
            write_png(screen_pixels(), actual, error);
            ADD_FAILURE() << differences << " pixels differ from " << golden_path << ", the first at " << first_x << ","
                          << first_y << "; the drawing is in " << actual
                          << " (STRAVIKON_UPDATE_GOLDEN=1 makes it the golden picture)";
        }
    }

    std::unique_ptr<HeadlessBackend> backend_;
};
