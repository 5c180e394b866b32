/*
 * Passes dialog descriptions to the installed presenter, and turns a bar-separated filter text
 * into name and mask pairs and each pair into the desktop's form. The presenter pointer is atomic
 * but not owned, so a presenter must outlive its time in force.
 */
#include "platform/desktop/FileDialog.h"

#include <atomic>

namespace {

std::atomic<TFileDialogPresenter*> ThePresenter{nullptr};

std::string_view Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

TFileDialogPresenter* FileDialogPresenter() { return ThePresenter.load(); }

void SetFileDialogPresenter(TFileDialogPresenter* Presenter) { ThePresenter.store(Presenter); }

bool ExecuteFileDialog(const TFileDialog& Dialog, TFileDialogResult& Result) {
    // Cleared first, so no files from an earlier call survive a cancel.
    Result = {};
    TFileDialogPresenter* p = FileDialogPresenter();
    if (!p || !p->Execute(Dialog, Result)) return false;
    return !Result.Files.empty();
}

std::vector<TFileDialogFilter> ParseFileFilter(std::string_view Filter) {
    std::vector<TFileDialogFilter> result;
    std::vector<std::string_view> parts;
    while (!Filter.empty()) {
        const std::size_t bar = Filter.find('|');
        parts.push_back(Filter.substr(0, bar));
        if (bar == std::string_view::npos) break;
        Filter.remove_prefix(bar + 1);
    }
    // "A|*.a|B" gives 3 parts; at i = 2 the test 3 < 3 fails, so only the first pair results.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) result.push_back({std::string(parts[i]), std::string(parts[i + 1])});
    return result;
}

// The name "Icons (*.ico)" with the mask "*.ico; *.cur" gives "Icons (*.ico *.cur)".
std::string DesktopNameFilter(const TFileDialogFilter& Filter) {
    std::string_view name = Trim(Filter.Name);
    if (!name.empty() && name.back() == ')') {
        // Searching from the end keeps earlier parentheses: "Raw (old) (*.raw)" becomes "Raw
        // (old)".
        const std::size_t open = name.rfind('(');
        if (open != std::string_view::npos) name = Trim(name.substr(0, open));
    }
    std::string patterns;
    std::string_view mask = Filter.Mask;
    while (!mask.empty()) {
        const std::size_t semi = mask.find(';');
        std::string_view entry = Trim(mask.substr(0, semi));
        if (!entry.empty()) {
            if (!patterns.empty()) patterns += ' ';
            patterns += entry;
        }
        if (semi == std::string_view::npos) break;
        mask.remove_prefix(semi + 1);
    }
    // A mask without entries falls back to a lone star, so an empty name and mask give "(*)".
    if (patterns.empty()) patterns.push_back('*');
    std::string result(name);
    if (!result.empty()) result.push_back(' ');
    result.push_back('(');
    result.append(patterns);
    result.push_back(')');
    return result;
}
