/*
 * Steps through a key script as wait_key is called, and keeps a copy of each frame given to
 * present. Shot steps cost the caller no key: wait_key carries them out on its way to the next Key
 * step. Screenshots are taken from screen_pixels(), not from the copy in shown_, while frame files
 * hold the screen passed to present. Failed writes of either kind land in shot_errors_ and stop
 * nothing.
 */
#include "platform/headless/headless_backend.h"

#include "platform/graphics/graphics.h"
#include "platform/graphics/png_writer.h"

#include <cstdio>

HeadlessBackend::HeadlessBackend(std::vector<KeyStep> script) : script_(std::move(script)) {}

void HeadlessBackend::set_script(std::vector<KeyStep> script)
{
    script_ = std::move(script);
    next_ = 0;
    exhausted_ = false;
}

void HeadlessBackend::set_screenshot_dir(std::filesystem::path dir)
{
    shot_dir_ = std::move(dir);
}
void HeadlessBackend::set_frame_dir(std::filesystem::path dir)
{
    frame_dir_ = std::move(dir);
}

void HeadlessBackend::fail_open(std::string reason)
{
    fail_next_open_ = true;
    open_failure_ = std::move(reason);
}

bool HeadlessBackend::open(std::string& error)
{
    // The failure is used up by one attempt, so a second open succeeds, and a failed one does not
    // count in opens_.
    if (fail_next_open_) {
        fail_next_open_ = false;
        error = open_failure_;
        return false;
    }
    open_ = true;
    ++opens_;
    return true;
}

void HeadlessBackend::close()
{
    // Closing twice counts once, so closes_ never exceeds opens_.
    if (open_) {
        open_ = false;
        ++closes_;
    }
}

void HeadlessBackend::present(const Framebuffer& screen)
{
    *shown_ = screen;
    ++presents_;
    if (!frame_dir_.empty()) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%05d.png", presents_);
        std::string error;
        if (!write_png(screen, frame_dir_ / name, error)) {
            shot_errors_.push_back(error);
        }
    }
}

// Shot steps still to come are left out, so this can be 0 while script steps remain.
std::size_t HeadlessBackend::keys_left() const
{
    std::size_t keys = 0;
    for (std::size_t i = next_; i < script_.size(); ++i) {
        keys += script_[i].kind == KeyStep::Kind::Key ? 1U : 0U;
    }
    return keys;
}

void HeadlessBackend::take_shot(const std::string& name)
{
    if (shot_dir_.empty()) {
        return;
    }
    // The screen as it stands: the keyboard presents before it waits, so this is also what a
    // user would be looking at.
    std::filesystem::path path = shot_dir_ / (name + ".png");
    std::string error;
    if (write_png(screen_pixels(), path, error)) {
        shots_.push_back(path);
    } else {
        shot_errors_.push_back(error); // the caller reports them; the run goes on
    }
}

KeyBytes HeadlessBackend::wait_key()
{
    while (next_ < script_.size()) {
        // next_ moves on before the step is handled, so a shot is never taken twice.
        const KeyStep& step = script_[next_++];
        if (step.kind == KeyStep::Kind::Shot) {
            take_shot(step.shot);
            continue;
        }
        ++keys_read_;
        return step.key;
    }
    exhausted_ = true;
    throw InputClosed("key script ended");
}
