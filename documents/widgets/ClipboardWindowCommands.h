#pragma once
// The clipboard command that needs a document's window: the picture as the
// viewer shows it (display mode, look-up table, palette, burned attachments)
// as an image on the clipboard. The other clipboard commands are in
// documents/ClipboardCommands.h. Main thread only.

#include "core/AgentInterfaces.h"

// The displayed frame of a displayed image document (8-bit, binary or 8-bit
// colour) copied as an image without colour table; nothing otherwise.
void CopyDisplayedImage(TAgentInterface* Agent);
