#pragma once
// The shell's tests run on the real application server, in a settings store
// of their own (a temporary $XDG_CONFIG_HOME), and leave every application
// setting as they found it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/AppRegistry.h"
#include "core/ServerInterfaces.h"
#include "documents/ApplicationServer.h"
#include "platform/registry/SettingsStore.h"
#include "support/TempFolder.h"

namespace apptest {

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        FHadConfig = old != nullptr;
        FOldConfig = old ? old : "";
        ::setenv("XDG_CONFIG_HOME", Config.Path().c_str(), 1);
        ReopenCurrentUserStore();
        for (const TSetting& s : SettingsTable()) FSaved.push_back(s.Get());
        Server = std::make_unique<TApplicationServer>();
        TheApplicationServer = Server.get();
    }
    void TearDown() override {
        Server.reset();
        const auto& table = SettingsTable();
        for (std::size_t i = 0; i < table.size(); ++i) table[i].Set(FSaved[i]);
        if (FHadConfig)
            ::setenv("XDG_CONFIG_HOME", FOldConfig.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        ReopenCurrentUserStore();
    }

    // The full path of a key below the application's root.
    static std::string Path(const std::string& Key) { return std::string(AppSettingsRoot) + "\\" + Key; }
    static TSettingsStore& Store() { return CurrentUserStore(); }
    // The store's file read anew, as the next start would.
    static void Restart() { ReopenCurrentUserStore(); }

    TTempFolder Config;
    TTempFolder Files;
    std::unique_ptr<TApplicationServer> Server;

private:
    std::vector<TSettingValue> FSaved;
    std::string FOldConfig;
    bool FHadConfig = false;
};

}  // namespace apptest
