/*
 * Renders the document's displayed frame into a temporary array, passes it to the server's
 * clipboard and frees it again.
 */
#include "documents/widgets/ClipboardWindowCommands.h"

#include "core/ClipboardInterfaces.h"
#include "core/ServerInterfaces.h"
#include "documents/widgets/DisplayCommands.h"

void CopyDisplayedImage(TAgentInterface* Agent) {
    TApplicationServerInterface* server = Agent ? Agent->Server() : nullptr;
    TClipboardInterface* clipboard = server ? server->Clipboard() : nullptr;
    if (!clipboard) return;
    TArray shown = RenderDisplayedImage(Agent);
    if (shown.IsNullOrFree()) {
        shown.FreeData();
        return;
    }
    // This function owns the rendered array, so it is freed before the rethrow as well.
    try {
        clipboard->CopyImage(shown, TArray(), nullptr);
    } catch (...) {
        shown.FreeData();
        throw;
    }
    shown.FreeData();
}
