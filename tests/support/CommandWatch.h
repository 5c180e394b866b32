#pragma once
// What the file commands announce and show, recorded for a test: the server's
// file-open, file-save and status notifications, and the file-error boxes.

#include <string>
#include <vector>

#include "core/AgentInterfaces.h"
#include "files/FileCommands.h"
#include "files/FileErrors.h"
#include "files/FormatUtils.h"

// The documents of the server's OnFileOpen or OnFileSave, in order.
struct TAgentWatch : TObject {
    std::vector<TAgentInterface*> Seen;
    void Handle(TAgentInterface* Agent) { Seen.push_back(Agent); }
};

// The texts of the server's OnStatus, in order.
struct TStatusWatch : TObject {
    std::vector<std::string> Texts;
    void Handle(TObject*, const std::string& Text) { Texts.push_back(Text); }
};

// The text of every file-error box shown while it lives, in order, instead
// of the boxes.
class TFileErrorLog {
public:
    TFileErrorLog() : FPreviousLog(Current()) {
        Current() = this;
        FPrevious = SetFileErrorPresenter(&Record);
    }
    ~TFileErrorLog() {
        SetFileErrorPresenter(FPrevious);
        Current() = FPreviousLog;
    }
    TFileErrorLog(const TFileErrorLog&) = delete;
    TFileErrorLog& operator=(const TFileErrorLog&) = delete;

    std::vector<std::string> Texts;

private:
    static TFileErrorLog*& Current() {
        static TFileErrorLog* current = nullptr;
        return current;
    }
    static void Record(const std::string& Text) {
        if (Current()) Current()->Texts.push_back(Text);
    }
    TFileErrorLog* FPreviousLog;
    TFileErrorPresenter FPrevious = nullptr;
};

// The file commands' settings back to their defaults, after a test changed them.
inline void ResetFileCommandSettings() {
    SetAutoSubFolders(true);
    SetUseOldDialogs(false);
    SetLastOpenFolder({});
    SetLastSaveFolder({});
    SetMaxResolution(0);
    SetSaveProgressDelay(500);
}
