#include "documents/widgets/MainWindowHost.h"

namespace {
TMainWindowHost* TheHost = nullptr;
}

TMainWindowHost* MainWindowHost() { return TheHost; }
void SetMainWindowHost(TMainWindowHost* Host) { TheHost = Host; }
