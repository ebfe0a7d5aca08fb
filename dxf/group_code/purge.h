// What a purge needs to know before the translation is planned: every use of a layer in the
// drawing. A layer is used by an entity on it (in ENTITIES or in any block, BLOCK records
// included), by a header variable naming it ($CLAYER), by a layer filter, a layer state, xdata
// naming it (1003), a drawing-saved variable (DICTIONARYVAR) holding its name, or by anything
// pointing at its entry by handle (a viewport's frozen layers) other than what its own entry
// and its extension dictionary hold.
#pragma once

#include "dxf/group_code/group_code_reader.h"
#include "dxf/group_code/group_code_scan.h"
#include "dxf/layer_properties.h"

#include <filesystem>
#include <system_error>

// Group codes whose values are handles of other records.
bool is_pointer_code(int code);

// One pass over the drawing; false where it cannot be opened or read (`error` says why).
bool find_layer_uses(const std::filesystem::path& drawing, const DrawingSurvey& survey, LayerUses& uses,
                     std::error_code& error);
bool find_layer_uses(const HeldDrawing& drawing, const DrawingSurvey& survey, LayerUses& uses, std::error_code& error);
void find_layer_uses(GroupCodeReader& reader, const DrawingSurvey& survey, LayerUses& uses);
