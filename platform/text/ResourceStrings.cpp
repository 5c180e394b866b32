/*
 * Keeps the language texts in one process-wide map that is replaced whole under a lock. Readers
 * take a shared reference under the lock and search after releasing it, so replacing the table
 * cannot free a map still being read.
 */
#include "platform/text/ResourceStrings.h"

#include "platform/text/Format.h"

#include <memory>
#include <mutex>

namespace {

struct Table {
    std::mutex Lock;
    std::shared_ptr<const std::map<std::string, std::string>> Texts;
};

Table& TheTable() {
    static Table table;
    return table;
}

}  // namespace

std::string LoadResString(const TResourceString& rs) {
    std::shared_ptr<const std::map<std::string, std::string>> texts;
    {
        std::lock_guard<std::mutex> guard(TheTable().Lock);
        texts = TheTable().Texts;
    }
    if (texts) {
        auto it = texts->find(rs.Id);
        // a translation that would take other arguments keeps the English text
        if (it != texts->end() && SameFormatDirectives(it->second, rs.Default)) return it->second;
    }
    return rs.Default;
}

void SetResourceStringTable(std::map<std::string, std::string> table) {
    // An empty map is stored as null, which sends every lookup to the English text.
    auto texts = table.empty() ? nullptr
                               : std::make_shared<const std::map<std::string, std::string>>(std::move(table));
    std::lock_guard<std::mutex> guard(TheTable().Lock);
    TheTable().Texts = std::move(texts);
}
