#pragma once
// File commands that other subsystems call. So far: saving a captured image
// document into the user-files folder under a generated name. The open and
// save commands with their dialogs and questions come with the file commands.

#include "core/AgentInterfaces.h"

// Generated names go into the sub-folder named after the document's Prefix
// (default true). An application setting: the shell reads it at start-up,
// changes it from the options dialog and writes it back at shutdown.
bool AutoSubFolders();
void SetAutoSubFolders(bool Value);

// Saves Agent as TIFF into the user-files folder, or into its sub-folder named
// after Agent's Prefix when AutoSubFolders is on (a prefix that is not a single
// folder name saves into the user-files folder itself), under the item name
// with the TIFF extension, numbered " (2)", " (3)", ... when such a file
// exists. The document then no longer counts as unnamed or modified, takes the
// file's name when no other open document has that item name, and the server
// announces the save (OnFileSave). False for nil or a document that cannot be
// saved; a failing save raises and changes nothing of the document.
bool SaveToDefaultFolder(TAgentInterface* Agent);
