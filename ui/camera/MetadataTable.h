#pragma once
// The table of the metadata window: the parameters of one or more camera-state
// records side by side. One column per record after "Parameter"; one row per
// distinct parameter identifier among all records, captioned with the name the
// first record that has it gives, with that record's display text in its cell
// and an empty cell where a record lacks the parameter.
//
// The table copies identifiers and texts: it points into no record, so it stays
// valid when the image that owns the records closes.

#include <string>
#include <vector>

#include "camera/driver/ZorvikInterfaces.h"
#include "core/GuidDefs.h"

struct TMetadataRow {
    TGUID ID;
    std::string Name;
    std::vector<std::string> Cells;  // one per record, in the records' order
};

struct TMetadataTable {
    // Empty without records; "Parameter", then each record's component name.
    std::vector<std::string> Columns;
    // Sorted by name without regard to ASCII case (then by the exact text,
    // then in the order met), so that the order does not hang on the locale.
    std::vector<TMetadataRow> Rows;
};

// A null list gives a table without columns; an empty one the "Parameter"
// column alone. Null records in the list are skipped.
TMetadataTable BuildMetadataTable(const std::vector<TZorvikMetadataInterface*>* Components);
// The caption of the table's first column (the parameters' names), in the language in force.
std::string MetadataParameterCaption();
