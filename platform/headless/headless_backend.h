// The headless screen: the 640 x 480 screen kept in memory and keys taken from a key script
// (platform/headless/key_script.h). Tests and the headless program run on it; screenshots and,
// on request, every presented frame are written as PNG files.
#pragma once

#include "platform/graphics/backend.h"
#include "platform/graphics/framebuffer.h"
#include "platform/headless/key_script.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class HeadlessBackend final : public Backend {
public:
    HeadlessBackend() = default;
    explicit HeadlessBackend(std::vector<KeyStep> script);

    // Replaces the keys still to come.
    void set_script(std::vector<KeyStep> script);
    // Where shot:NAME writes NAME.png. Without a folder, shots are counted but not written.
    void set_screenshot_dir(std::filesystem::path dir);
    // When set, every present also writes the frame as frame-NNNNN.png (from 00001) there.
    void set_frame_dir(std::filesystem::path dir);
    // Makes the next open fail with `reason`, as a display that cannot be reached does.
    void fail_open(std::string reason);

    bool open(std::string& error) override;
    void close() override;
    void present(const Framebuffer& screen) override;
    // Gives the next key of the script, taking screenshots on the way. When the script has
    // run out, records it and throws InputClosed("key script ended").
    KeyBytes wait_key() override;

    bool is_open() const { return open_; }
    int open_count() const { return opens_; }
    int close_count() const { return closes_; }
    // Presents so far, over the backend's whole life.
    int present_count() const { return presents_; }
    // The last frame presented: what a user would see now.
    const Framebuffer& shown() const { return *shown_; }
    std::size_t keys_read() const { return keys_read_; }
    std::size_t keys_left() const;
    // True once wait_key has found the script empty: the run ended for want of keys rather
    // than by the program's own quit.
    bool script_exhausted() const { return exhausted_; }
    // The paths of the screenshots written, and the reasons of those that could not be.
    const std::vector<std::filesystem::path>& shots_written() const { return shots_; }
    const std::vector<std::string>& shot_errors() const { return shot_errors_; }

private:
    void take_shot(const std::string& name);

    std::vector<KeyStep> script_;
    std::size_t next_ = 0;
    std::filesystem::path shot_dir_;
    std::filesystem::path frame_dir_;
    std::string open_failure_;
    bool fail_next_open_ = false;
    bool open_ = false;
    bool exhausted_ = false;
    int opens_ = 0;
    int closes_ = 0;
    int presents_ = 0;
    std::size_t keys_read_ = 0;
    std::unique_ptr<Framebuffer> shown_ = std::make_unique<Framebuffer>();
    std::vector<std::filesystem::path> shots_;
    std::vector<std::string> shot_errors_;
};
