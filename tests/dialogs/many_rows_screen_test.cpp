// EDIT A DXF FILE with a pattern row that takes 2,000 layers of the drawing: the drawing is
// translated whole, though its rows are five times the 400 the grid's template holds, and the
// grid keeps the pattern row as it was typed.
#include "table/template_table.h"
#include "tests/dialogs/probe.h"
#include "tests/support/session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace probe;

namespace {

constexpr int layer_count = 2000;

std::string numbered(const char* head, int k)
{
    char name[16];
    std::snprintf(name, sizeof name, "%s%04d", head, k);
    return name;
}

// Layer table and entities, line feeds only; `head` begins every layer name.
std::string drawing(const char* head, const char* line_end)
{
    const std::string n = line_end;
    std::string text = "  0" + n + "SECTION" + n + "  2" + n + "TABLES" + n + "  0" + n + "TABLE" + n + "  2" + n +
                       "LAYER" + n + " 70" + n + std::to_string(layer_count) + n;
    for (int k = 0; k < layer_count; ++k) {
        text += "  0" + n + "LAYER" + n + "  2" + n + numbered(head, k) + n + " 70" + n + "     0" + n + " 62" + n +
                "     7" + n + "  6" + n + "CONTINUOUS" + n;
    }
    text +=
        "  0" + n + "ENDTAB" + n + "  0" + n + "ENDSEC" + n + "  0" + n + "SECTION" + n + "  2" + n + "ENTITIES" + n;
    for (int k = 0; k < layer_count; ++k) {
        text += "  0" + n + "LINE" + n + "  8" + n + numbered(head, k) + n + " 10" + n + "0.0" + n;
    }
    return text + "  0" + n + "ENDSEC" + n + "  0" + n + "EOF" + n;
}

TEST(RewriteDxf, APatternRowThatTakesTwoThousandLayersTranslatesThemAll)
{
    const std::vector<std::string> rows = {"L-*", "*", "*", "N-*", "*", "*"};
    session::Session s;
    s.write_file("MANY.DXF", drawing("L-", "\n"));
    const session::Result r = s.run_grid("F1 2xDown Enter \"many\" Enter", [&] {
        TemplateTable& table = template_table();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            table.store(static_cast<int>(i), rows[i]);
        }
        table.entry_count = static_cast<std::int32_t>(rows.size());
    });
    ASSERT_TRUE(r.script_ran_out);
    EXPECT_TRUE(s.read_file("MANY.DXF") == drawing("N-", "\r\n")) << "every layer goes to its N- name";
    EXPECT_FALSE(s.exists("TESTER.CT2"));
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(template_table().text(i), rows[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(template_table().entry_count, 6);
    EXPECT_TRUE(centred_line(text_row(r.screen, WHITE, 43, 119), 14)) << "!!!  DONE  !!!";
}

} // namespace
