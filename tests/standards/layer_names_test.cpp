// The layer table as the standard command reads it (only up to the end of the LAYER table)
// against the scan of START A NEW TEMPLATE, which reads every drawing whole.
#include "dxf/drawing_scan.h"
#include "standards/layer_names.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(LayerNames, TheRealDrawingsGiveTheLayersTheScanGives)
{
    const std::filesystem::path corpus = STRAVIKON_CORPUS_DIR;
    if (!std::filesystem::is_directory(corpus)) {
        GTEST_SKIP() << "no drawings at " << corpus;
    }
    LayerTableReader reader(WayChoice::ByContent);
    int drawings = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (entry.path().extension() != ".dxf") {
            continue;
        }
        ScratchDir scratch;
        auto table = std::make_unique<TemplateTable>();
        class : public ScanObserver {
        } quiet;
        const NewTemplateResult scan = new_template_from_drawing(entry.path(), scratch.path(), *table, quiet);
        const LayerNames read = reader.read(entry.path());
        if (scan.scan.status != ScanStatus::Ok) {
            EXPECT_FALSE(read.error.empty()) << entry.path();
            continue;
        }
        ++drawings;
        ASSERT_TRUE(read.error.empty()) << entry.path() << ": " << read.error;
        std::vector<std::string> scanned;
        for (int k = 0; entry_index(k, LayerRow::ToColour) < table->entry_count; ++k) {
            scanned.emplace_back(table->text(entry_index(k, LayerRow::FromName)));
        }
        std::vector<std::string> names;
        for (const TableLayer& layer : read.layers) {
            names.push_back(layer.name);
        }
        EXPECT_EQ(names, scanned) << entry.path();
    }
    EXPECT_GT(drawings, 10);
}

} // namespace
