#include "files/FileCommands.h"

#include <atomic>

#include "core/FileNameUtils.h"
#include "core/ServerInterfaces.h"
#include "core/SystemUtils.h"

namespace {
std::atomic<bool> GAutoSubFolders{true};
}

bool AutoSubFolders() { return GAutoSubFolders; }
void SetAutoSubFolders(bool Value) { GAutoSubFolders = Value; }

bool SaveToDefaultFolder(TAgentInterface* Agent) {
    if (!Agent || !Agent->CanSave()) return false;
    TApplicationServerInterface* server = Agent->Server();
    const std::string folder = GetUserFilesSubFolder(AutoSubFolders() ? Agent->Prefix() : std::string());
    const std::string ext = server ? server->Formats()->Extension(ffTiff) : FormatDefaultExt(ffTiff);
    const std::string name = GetUniqueFileName(IncludeFolder(folder, Agent->ItemName() + ext));

    Agent->SaveAs(name, ffTiff);
    Agent->SetNoName(false);
    if (name != Agent->LongName()) {
        TAgentListInterface* list = Agent->Owner();
        if (SameBaseName(name, Agent->LongName()) || !list || !list->ItemNameExists(name)) Agent->SetLongName(name);
    }
    Agent->SetModified(false);
    if (server) server->SignalFileSave(Agent);
    return true;
}
