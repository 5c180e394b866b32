/*
 * Keeps the window factories and the shower process-wide, while each TZorvikForms caches the
 * widgets it obtains, so replacing a factory affects only windows not yet made.
 */
#include "camera/acquisition/ZorvikForms.h"

#include <utility>

namespace {

// Built on first call, so registering from a static initialiser works in whatever order those run.
std::array<TZorvikFormFactory, ZorvikFormKindCount>& Factories() {
    static std::array<TZorvikFormFactory, ZorvikFormKindCount> factories;
    return factories;
}

TZorvikFormShower& Shower() {
    static TZorvikFormShower shower;
    return shower;
}

}  // namespace

void RegisterZorvikFormShower(TZorvikFormShower AShower) { Shower() = std::move(AShower); }

void ShowZorvikForm(QWidget* Form, bool Modal) {
    if (Form && Shower()) Shower()(Form, Modal);
}

void RegisterZorvikFormFactory(TZorvikFormKind Kind, TZorvikFormFactory Factory) {
    Factories()[static_cast<int>(Kind)] = std::move(Factory);
}

QWidget* TZorvikForms::Form(TZorvikFormKind Kind) {
    const int i = static_cast<int>(Kind);
    // A factory that returned nullptr leaves the slot empty and is called again on the next
    // request.
    if (!fForms[i] && Factories()[i]) fForms[i] = Factories()[i]();
    return fForms[i];
}

void TZorvikForms::Forget(QWidget* Form) {
    for (QWidget*& f : fForms)
        if (f == Form) f = nullptr;
}
