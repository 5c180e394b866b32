/*
 * Connects a language switch to the main window's parts and supplies the application button's
 * caption.
 */
#include "app/widgets/LanguageHelper.h"

#include "app/LanguageSwitcher.h"
#include "app/widgets/RibbonHelper.h"
#include "app/widgets/StatusHelper.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/LanguageEvents.h"
#include "platform/widgets/ResourceText.h"
#include "platform/widgets/RibbonFrame.h"

namespace {

RESOURCE_STRING(SApplicationButton, "FILE");

}  // namespace

void InstallLanguageChangeBroadcast() { SetLanguageChangeBroadcast(&SendLanguageChange); }

QString ApplicationButtonCaption() { return ResourceText(SApplicationButton); }

// The three members are QPointers: a part that was never set or is already destroyed reads as null
// and is skipped, so no unregistering is needed.
void TMainLanguageHelper::UpdateWindows() {
    if (FStatusHelper) FStatusHelper->RefreshPanels();
    if (FRibbonHelper) FRibbonHelper->UpdateLanguage();
    if (FRibbon) FRibbon->SetApplicationCaption(ApplicationButtonCaption());
}
