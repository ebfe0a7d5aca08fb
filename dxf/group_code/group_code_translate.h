// Applying a template to a drawing read by group code. Only what the rows ask for changes;
// every other byte of the drawing, line ends included, is copied as it was:
//
// - a LAYER entry named by a row that translates gets the TO name, line type and colour
//   (the old colour's off sign kept unless the TO colour is negative; its true colour and
//   colour name go where the colour changes); handles, owners and other tags stay;
// - every entity on such a layer gets the TO layer and loses its own line type and colour;
// - $CLAYER, xdata layer names (1003), LAYER_INDEX and LAYER_FILTER names and the layer
//   states' layer names and the drawing-saved variables that name a layer (HPLAYER, DIMLAYER
//   ...) follow the rename;
// - entries that end with one name are merged into one (an entry so named already, else the
//   first), the others removed with what their extension dictionaries own, and references to
//   them by handle pointed at the kept entry;
// - layer 0 and DEFPOINTS stay; a row that sends one elsewhere moves its entities (not those
//   on layer 0 inside blocks, which take the layer of each insert) and makes the TO layer
//   from it where the drawing has none, with a fresh handle past $HANDSEED; a row that changes
//   only the case of their names changes nothing;
// - an external-reference layer keeps its name (its colour and line type may change).
//
// A row that would make an invalid drawing is refused before anything is written
// (dxf/layer_rules.h: the rules, and which rows they judge).
#pragma once

#include "dxf/group_code/group_code_parts.h"
#include "dxf/group_code/group_code_reader.h"
#include "dxf/group_code/group_code_scan.h"
#include "dxf/group_code/pair_source.h"
#include "dxf/layer_properties.h"
#include "dxf/layer_rules.h"
#include "dxf/rewrite_sinks.h"
#include "table/template_table.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

struct TranslationRefusal {
    int row = 0;            // from 1
    std::string short_text; // for the message strip, e.g. "ROW 3: BAD COLOUR"
    std::string message;    // for a terminal
};

class TranslationPlan;

struct PlanOutcome {
    std::shared_ptr<TranslationPlan> plan; // null when refused
    TranslationRefusal refusal;            // the first problem's row and strip text, every problem's message
    std::vector<RowProblem> problems;      // in row order
};

// Works out every change from the survey of the drawing and the template; refuses where a row
// would make an invalid drawing, with every problem of every row.
PlanOutcome plan_translation(const DrawingSurvey& survey, const TemplateTable& table);
// The template judged against a drawing: what plan_translation refuses (line types the
// drawing lacks and external references besides names and colours), or nothing.
std::vector<RowProblem> judge_rows(const TemplateTable& table, const DrawingSurvey& survey);
// The same with the rows' properties beyond their six entries, --bylayer and --purge:
//
// - a row's properties go to the entry its TO layer ends in (in a merge, those of the first
//   row that sends a layer there, or of the kept entry's own row where that leaves it where
//   it is and comes first); a property the entry holds already (or holds by default) changes
//   nothing, a new colour number drops the true colour unless the row gives one, and xdata of
//   the applications used goes to the APPID table where it lacks them;
// - a row giving a property the drawing's $ACADVER cannot hold refuses the drawing;
// - the entities moved to a TO layer also lose the overrides of `bylayer`;
// - with `purge` (and `uses` found beforehand), the entries whose final name nothing uses go.
PlanOutcome plan_translation(const DrawingSurvey& survey, const TemplateTable& table, const TranslationExtras& extras);
// The entries a purge removes, by their names in the drawing, in table order.
const std::vector<std::string>& purged_layers(const TranslationPlan& plan);

// For a report: what the plan does to each LAYER entry, in table order.
struct EntryOutcome {
    int row = -1;            // the first row whose FROM names the entry (from 0), or -1: none
    bool renamed = false;    // it takes another name (or another case of its name)
    bool colour = false;     // it takes the row's colour
    bool line_type = false;  // it takes the row's line type
    bool removed = false;    // merged into another entry, or purged
    bool properties = false; // it takes properties beyond name, line type and colour
    bool purged = false;     // removed because nothing uses it
};
std::vector<EntryOutcome> entry_outcomes(const TranslationPlan& plan);
// For a report: the rows (from 0) that make a new LAYER entry (from layer 0 or DEFPOINTS).
const std::vector<int>& rows_making_entries(const TranslationPlan& plan);

// For a report: what the pass did, row by row (indexed from 0, as the template's rows).
struct TranslationCounts {
    explicit TranslationCounts(std::size_t rows) : entities(rows), current(rows), present(rows) {}
    std::vector<std::uint64_t> entities;         // entities moved to the row's TO layer
    std::vector<std::uint32_t> current;          // $CLAYER settings renamed
    std::vector<bool> present;                   // entities on the row's FROM layer it leaves alone
    std::vector<std::string> missed;             // entities' layers no row names, once each, as first met
    std::unordered_set<std::string> missed_keys; // the same in capitals

    // What the pass counted over a later stretch of the drawing, added to this.
    void add(const TranslationCounts& later);
};
// The number of rows the plan was made from, for TranslationCounts.
std::size_t plan_rows(const TranslationPlan& plan);

struct TranslationPassResult {
    PairStatus pairs = PairStatus::Pairs; // anything else: the drawing changed since its survey
    std::error_code error;
    std::uint64_t pieces = 0;
    std::uint64_t parts_taken = 0; // in parts: those the helpers made that were used
};

// The rewriting pass: reads the drawing again and writes it, changed as planned, to `out`
// (bytes as they are, through write_dos).
// Counts into `counts` where it is given.
TranslationPassResult translate_by_group_code(GroupCodeReader& reader, const TranslationPlan& plan, TextSink& out,
                                              PieceObserver* observer, TranslationCounts* counts = nullptr);
// The same from any source of pairs; made here for GroupCodeReader (another source is added to
// the instantiations in group_code_translate.cpp).
template <PairSource Source>
TranslationPassResult translate_pairs(Source& source, const TranslationPlan& plan, TextSink& out,
                                      PieceObserver* observer, TranslationCounts* counts = nullptr);
extern template TranslationPassResult translate_pairs<GroupCodeReader>(GroupCodeReader& source,
                                                                       const TranslationPlan& plan, TextSink& out,
                                                                       PieceObserver* observer,
                                                                       TranslationCounts* counts);

// The same pass over a drawing on disk; a large one is rewritten in parts side by side where
// `setup` suits its size, to the same bytes.
TranslationPassResult translate_drawing(const std::filesystem::path& drawing, const TranslationPlan& plan,
                                        TextSink& out, PieceObserver* observer,
                                        const PartsSetup& setup = PartsSetup::for_translations(),
                                        TranslationCounts* counts = nullptr);
// The same through the descriptor of a drawing held open.
TranslationPassResult translate_drawing(const HeldDrawing& drawing, const TranslationPlan& plan, TextSink& out,
                                        PieceObserver* observer,
                                        const PartsSetup& setup = PartsSetup::for_translations(),
                                        TranslationCounts* counts = nullptr);

// Survey, plan and pass over bytes in memory (tests): the output, or the refusal.
struct TranslatedBytes {
    bool refused = false;
    TranslationRefusal refusal;
    PairStatus pairs = PairStatus::Pairs;
    std::string bytes;
};
TranslatedBytes translate_bytes(const std::string& drawing, const TemplateTable& table,
                                const TranslationExtras& extras = {});
