#pragma once
// The main window's languages helper: TLanguageHelper (app/Languages.h) with
// the window's part of a switch. After every switch, when they are set, the
// status bar helper refreshes its panels, the ribbon helper its
// language-dependent items, and the ribbon's application button reads "FILE"
// again. The windows re-apply their own texts on the language-change event
// that InstallLanguageChangeBroadcast has every switch send. Main thread only.

#include <QPointer>

#include "app/Languages.h"
#include "app/widgets/RibbonHelper.h"
#include "app/widgets/StatusHelper.h"
#include "platform/widgets/RibbonFrame.h"

// Every switch of the program's switcher sends the windows a language-change
// event (platform/widgets/LanguageEvents.h) from now on.
void InstallLanguageChangeBroadcast();

// The caption of the ribbon's application button in the language in force.
QString ApplicationButtonCaption();

class TMainLanguageHelper : public TLanguageHelper {
public:
    using TLanguageHelper::TLanguageHelper;

    TRibbonFrame* Ribbon() const { return FRibbon; }
    void SetRibbon(TRibbonFrame* Value) { FRibbon = Value; }
    void SetStatusHelper(TStatusHelper* Value) { FStatusHelper = Value; }
    void SetRibbonHelper(TRibbonHelper* Value) { FRibbonHelper = Value; }

protected:
    void UpdateWindows() override;

private:
    QPointer<TRibbonFrame> FRibbon;
    QPointer<TStatusHelper> FStatusHelper;
    QPointer<TRibbonHelper> FRibbonHelper;
};
