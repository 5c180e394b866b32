/*
 * Merges the parameters of several records into one table in two steps. First the rows are
 * collected in the order their identifiers are met, with a hash map from identifier to row index
 * joining the records' values; then they are sorted by name. The indices in the map hold only
 * until the sort moves the rows.
 */
#include "ui/camera/MetadataTable.h"

#include <algorithm>
#include <unordered_map>

#include "platform/text/Ansi.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SMetadataParameterColumn, "Parameter");

struct TGuidHash {
    std::size_t operator()(const TGUID& g) const noexcept {
        std::size_t h = g.D1;
        h = h * 31 + g.D2;
        h = h * 31 + g.D3;
        for (unsigned char b : g.D4) h = h * 31 + b;
        return h;
    }
};

}  // namespace

std::string MetadataParameterCaption() { return LoadResString(SMetadataParameterColumn); }

TMetadataTable BuildMetadataTable(const std::vector<TZorvikMetadataInterface*>* Components) {
    TMetadataTable table;
    if (!Components) return table;
    std::vector<TZorvikMetadataInterface*> records;
    for (TZorvikMetadataInterface* m : *Components)
        if (m) records.push_back(m);
    table.Columns.push_back(MetadataParameterCaption());
    for (TZorvikMetadataInterface* m : records) table.Columns.push_back(m->Component());

    std::unordered_map<TGUID, std::size_t, TGuidHash> rowOf;
    for (std::size_t i = 0; i < records.size(); ++i) {
        for (const auto& p : records[i]->Params()) {
            if (!p) continue;
            // A new identifier is mapped to the index that the row pushed next will get; a known
            // one keeps its row and its first name, and just cell i is written.
            auto [at, added] = rowOf.try_emplace(p->ID(), table.Rows.size());
            if (added) table.Rows.push_back({p->ID(), p->Name(), std::vector<std::string>(records.size())});
            table.Rows[at->second].Cells[i] = p->Display();
        }
    }
    // Names that differ only in case, such as "iso" and "ISO", fall to the exact comparison, which
    // puts "ISO" first.
    std::stable_sort(table.Rows.begin(), table.Rows.end(), [](const TMetadataRow& a, const TMetadataRow& b) {
        const int c = CompareTextAscii(a.Name, b.Name);
        return c != 0 ? c < 0 : a.Name < b.Name;
    });
    return table;
}
