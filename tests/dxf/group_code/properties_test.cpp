// The translation by group code beyond the six entries of a row: properties of the TO
// layers, --bylayer on the moved entities, in parts as in one pass, and the purge.
#include "dxf/group_code/group_code_scan.h"
#include "dxf/group_code/group_code_translate.h"
#include "dxf/group_code/purge.h"
#include "tests/dxf/group_code/fixture.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

std::string translated(const std::string& text, const std::vector<std::vector<std::string>>& rows,
                       const TranslationExtras& extras)
{
    auto table = std::make_unique<TemplateTable>();
    fill_template(*table, rows);
    const TranslatedBytes out = translate_bytes(text, *table, extras);
    EXPECT_FALSE(out.refused) << out.refusal.message;
    return out.bytes;
}

int count_of(const Tags& tags, int code)
{
    int n = 0;
    for (const Tag& tag : tags) {
        n += tag.code == code;
    }
    return n;
}

// The R2000 drawing with many lines on WALLS and DOORS, each with its own lineweight,
// transparency, plot style and material, and the same codes in a later subclass, where they
// mean something else and stay.
std::string styled_r2000(int entities)
{
    Tags tags = r2000_drawing();
    const int at = find_tag(tags, 0, "MTEXT");
    Tags more;
    for (int i = 0; i < entities; ++i) {
        const bool walls = i % 2 == 0;
        more.insert(more.end(), {{0, "LINE"},
                                 {5, std::to_string(2000 + i)},
                                 {330, "1F"},
                                 {100, "AcDbEntity"},
                                 {8, walls ? "WALLS" : "DOORS"},
                                 {370, "25"},
                                 {440, "33554560"},
                                 {380, "1"},
                                 {390, "F0"},
                                 {347, "F1"},
                                 {100, "AcDbLine"},
                                 {10, "1.0"},
                                 {370, "7"}});
    }
    tags.insert(tags.begin() + at, more.begin(), more.end());
    return dxf_text(tags);
}

TEST(Properties, ByLayerTakesOnlyWhatItNamesFromTheMovedEntitiesInPartsAsInOnePass)
{
    ScratchDir dir;
    const std::string text = styled_r2000(3000);
    {
        std::ofstream(dir / "BIG.DXF", std::ios::binary) << text;
    }
    const std::vector<std::vector<std::string>> rows = {{"WALLS", "DASHED", "1", "Walls-New", "DASHED", "1"}};
    struct Case {
        unsigned bylayer;
        int lineweights, transparencies, plot_styles, materials; // left in the 3000 lines
    } cases[] = {
        {0, 6000, 3000, 3000, 3000},
        {ByLayerLineweight, 4500, 3000, 3000, 3000}, // the AcDbLine 370s stay
        {ByLayerTransparency | ByLayerMaterial, 6000, 1500, 3000, 1500},
        {ByLayerAll, 4500, 1500, 1500, 1500},
    };
    DrawingSurvey survey;
    ASSERT_TRUE(survey_drawing(dir / "BIG.DXF", survey));
    PartsSetup setup;
    setup.from_bytes = 0;
    setup.helpers = 3;
    setup.part_bytes = 4096;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bylayer);
        TranslationExtras extras;
        extras.bylayer = c.bylayer;
        const std::string one_pass = translated(text, rows, extras);
        const Tags out = tags_of(one_pass);
        // Beyond those the drawing has without the lines (in its layer entries).
        const auto added = [&out](int code) { return count_of(out, code) - count_of(r2000_drawing(), code); };
        EXPECT_EQ(added(370), c.lineweights);
        EXPECT_EQ(added(440), c.transparencies);
        EXPECT_EQ(added(380), c.plot_styles);
        EXPECT_EQ(added(390), c.plot_styles);
        EXPECT_EQ(added(347), c.materials);

        auto table = std::make_unique<TemplateTable>();
        fill_template(*table, rows);
        const PlanOutcome planned = plan_translation(survey, *table, extras);
        ASSERT_TRUE(planned.plan);
        StringSink sink;
        const TranslationPassResult pass = translate_drawing(dir / "BIG.DXF", *planned.plan, sink, nullptr, setup);
        EXPECT_EQ(pass.pairs, PairStatus::Pairs);
        EXPECT_GT(pass.parts_taken, 0u);
        EXPECT_TRUE(sink.bytes() == one_pass);
    }
}

// WALLS used by nothing but its own entry and extension dictionary (and a layer index, which
// is no use): the purge removes it with its dictionary and xrecord.
TEST(Properties, ThePurgeRemovesAnUnusedEntryWithWhatItOwns)
{
    Tags in = r2000_drawing();
    const int index = find_tag(in, 0, "LAYER_INDEX");
    for (int i = 0; i < index; ++i) {
        Tag& tag = in[static_cast<std::size_t>(i)];
        if ((tag.code == 8 || tag.code == 1003 || tag.code == 302) && (tag.value == "WALLS" || tag.value == "walls")) {
            tag.value = "DOORS";
        }
    }
    TranslationExtras extras;
    extras.purge = true;
    const Tags out = tags_of(translated(dxf_text(in), {}, extras));
    EXPECT_EQ(find_tag(out, 2, "WALLS"), -1);
    EXPECT_EQ(find_tag(out, 5, "20"), -1);   // its entry
    EXPECT_EQ(find_tag(out, 5, "30"), -1);   // its extension dictionary
    EXPECT_EQ(find_tag(out, 5, "32"), -1);   // and what that owns
    EXPECT_EQ(find_tag(out, 330, "20"), -1); // nothing points at it
    EXPECT_EQ(out[static_cast<std::size_t>(find_tag(out, 2, "LAYER") + 4)], (Tag{70, "4"}));
    for (const char* kept : {"WALL2", "DOORS", "0", "Defpoints"}) {
        EXPECT_GE(find_tag(out, 2, kept), 0) << kept;
    }
    // Used as it stands, nothing goes and no byte changes.
    EXPECT_EQ(translated(dxf_text(r2000_drawing()), {}, extras), dxf_text(r2000_drawing()));
}

TEST(Properties, APropertyTheVersionCannotHoldRefusesTheDrawingNamingTheRow)
{
    Tags in = r2000_drawing(); // AC1015
    auto table = std::make_unique<TemplateTable>();
    fill_template(*table, {{"DOORS", "Continuous", "4", "DOORS", "Continuous", "4"},
                           {"WALLS", "DASHED", "1", "WALLS", "DASHED", "1"}});
    for (const auto& [column, held] : std::initializer_list<std::pair<const char*, bool>>{
             {"to true colour", false}, {"to transparency", false}, {"to lineweight", true}, {"to plot", true}}) {
        SCOPED_TRACE(column);
        LayerProperties p;
        const std::string name = column;
        if (name == "to true colour") {
            p.true_colour = 0x102030;
        } else if (name == "to transparency") {
            p.transparency = 40;
        } else if (name == "to lineweight") {
            p.lineweight = 50;
        } else {
            p.plot = false;
        }
        TranslationExtras extras;
        extras.properties = std::make_shared<RowProperties>(RowProperties{{}, p});
        const TranslatedBytes out = translate_bytes(dxf_text(in), *table, extras);
        EXPECT_EQ(out.refused, !held);
        if (!held) {
            EXPECT_EQ(out.refusal.row, 2);
            EXPECT_NE(out.refusal.message.find(column), std::string::npos) << out.refusal.message;
        }
    }
}

} // namespace
