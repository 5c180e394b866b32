#pragma once
// The eleven camera windows of the program, each made on its first request and
// the same window afterwards. The camera layer holds no widgets: each window's
// owner (the live-view, camera-tools and application layers) registers a
// factory for its window, and the application owns the windows made.
// A window whose factory is not registered yet is none (nullptr); it is made on
// the first request after its factory is registered.

#include <array>
#include <functional>

#include "camera/driver/ZorvikInterfaces.h"

enum class TZorvikFormKind {
    LiveView,
    MoviePreview,
    Explorer,
    Readout,
    Binning,
    Metadata,
    AutoName,
    DiagnosticOptions,
    DiagnosticScan,
    ErrorList,
    GainWizard,
};
constexpr int ZorvikFormKindCount = static_cast<int>(TZorvikFormKind::GainWizard) + 1;

// Makes one window, owned by the application; may return nullptr.
using TZorvikFormFactory = std::function<QWidget*()>;

// Registers (or, with an empty function, removes) the factory of a window kind
// for the whole process. Main thread only.
void RegisterZorvikFormFactory(TZorvikFormKind Kind, TZorvikFormFactory Factory);

// Shows a window made through the factories, modally (returning when it
// closes) or not; registered by the widgets layer together with the factories.
using TZorvikFormShower = std::function<void(QWidget* Form, bool Modal)>;
void RegisterZorvikFormShower(TZorvikFormShower Shower);
// Shows Form through the registered shower; nothing without a form or shower.
void ShowZorvikForm(QWidget* Form, bool Modal);

class TZorvikForms : public TZorvikFormsInterface {
public:
    QWidget* LiveView() override { return Form(TZorvikFormKind::LiveView); }
    QWidget* MoviePreview() override { return Form(TZorvikFormKind::MoviePreview); }
    QWidget* Explorer() override { return Form(TZorvikFormKind::Explorer); }
    QWidget* Readout() override { return Form(TZorvikFormKind::Readout); }
    QWidget* Binning() override { return Form(TZorvikFormKind::Binning); }
    QWidget* Metadata() override { return Form(TZorvikFormKind::Metadata); }
    QWidget* AutoName() override { return Form(TZorvikFormKind::AutoName); }
    QWidget* DiagnosticOptions() override { return Form(TZorvikFormKind::DiagnosticOptions); }
    QWidget* DiagnosticScan() override { return Form(TZorvikFormKind::DiagnosticScan); }
    QWidget* ErrorList() override { return Form(TZorvikFormKind::ErrorList); }
    QWidget* GainWizard() override { return Form(TZorvikFormKind::GainWizard); }

    // The window of a kind, made through its factory on the first request.
    QWidget* Form(TZorvikFormKind Kind);
    // The window of a kind when it was made, without making it.
    QWidget* Made(TZorvikFormKind Kind) const { return fForms[static_cast<int>(Kind)]; }
    // Forgets a window the application has destroyed, so that the next request
    // makes a new one.
    void Forget(QWidget* Form);

private:
    std::array<QWidget*, ZorvikFormKindCount> fForms{};
};
