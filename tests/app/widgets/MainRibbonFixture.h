#pragma once
// The main window's ribbon, document area and status bar, over the real
// application server: image documents open in real document windows with
// real viewers, and activation reaches the bus as in the program. The
// window's own helpers are let go; each test binds its own.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <cstring>
#include <memory>

#include "../AppFixture.h"
#include "app/widgets/MainForm.h"
#include "app/widgets/RibbonItems.h"
#include "display/widgets/ArrayViewer.h"
#include "documents/ImageAgent.h"
#include "documents/WindowSettings.h"
#include "documents/widgets/ChildForm.h"
#include "documents/widgets/DocumentWindows.h"
#include "documents/widgets/MainWindowHost.h"
#include "platform/text/Format.h"
#include "platform/widgets/RibbonFrame.h"
#include "app/widgets/StatusHelper.h"
#include "support/QtApplication.h"
#include "support/RibbonClicks.h"
#include "support/ShownExceptions.h"

namespace apptest {

struct TQtFirst {
    TQtFirst() { TestApplication(); }
};

// The program's main window with its own helpers let go, so that a test
// binds the window's items to helpers of its own.
class TRibbonHost : private TQtFirst {
public:
    std::unique_ptr<TMainForm> Form = std::make_unique<TMainForm>();
    QMainWindow& Main = *Form;
    TRibbonFrame* Ribbon = Form->Ribbon();
    QMdiArea* Area = Form->MdiArea();
    TStatusPanelBar* Status = Form->StatusBar();
    TZoomTrackBar* ZoomTrack = Form->ZoomTrack();

    TRibbonHost() {
        Form->FreeHelpers();
        Main.resize(1280, 820);
        Main.show();
    }
    void SetClosing(bool Value) { Form->SetClosing(Value); }
};

class MainRibbonTest : public AppTest {
protected:
    void SetUp() override {
        TestApplication();
        AppTest::SetUp();
        SetFormatSettings({'.', ','});
        WindowSettings() = {};
        Host = std::make_unique<TRibbonHost>();
        DocumentSaveHooks() = {};
        Items = Host->Form->Items();
    }
    void TearDown() override {
        BeforeClose();
        Host->SetClosing(true);
        Host->Area->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Server->Agents()->FreeAgents();
        AfterClose();
        Host.reset();
        SetFormatSettings({'.', ','});
        WindowSettings() = {};
        AppTest::TearDown();
    }
    // Clicks the ribbon item Name with the mouse (its tab first, or its menu);
    // false when nothing on screen shows it, a failure unless !MustBeShown.
    bool Click(ribbonclicks::TItemName Name, bool MustBeShown = true) const {
        return ribbonclicks::Click(Host->Ribbon, qobject_cast<QAction*>(Items.Find(Name.Text())), MustBeShown);
    }
    // The test's helpers unbind here, before the documents go, and are freed after.
    virtual void BeforeClose() {}
    virtual void AfterClose() {}

    // A shown, active image document of the server: a zeroed image of Type
    // with xs × ys pixels, zs z frames and ts t frames.
    TImageAgent* Open(TDataType Type, std::int32_t xs, std::int32_t ys, std::int32_t zs = 1, std::int32_t ts = 1,
                      const char* Name = "cells") {
        auto* doc = dynamic_cast<TImageAgent*>(Server->CreateImageAgent());
        doc->SetItemName(Name);
        TArray a = TArray::Create(Type, 1, xs, ys, zs, ts);
        std::memset(a.Data(), 0, static_cast<std::size_t>(a.DataSize()));
        doc->SetImage(a);
        doc->CreateForm();
        QCoreApplication::processEvents();
        return doc;
    }
    static TArrayViewer* ViewerOf(TAgentInterface* Agent) {
        auto* form = qobject_cast<TImageForm*>(Agent->Form());
        return form ? form->Viewer() : nullptr;
    }
    static QMdiSubWindow* SubOf(TAgentInterface* Agent) {
        return qobject_cast<QMdiSubWindow*>(Agent->Form()->parentWidget());
    }
    void Activate(TAgentInterface* Agent) {
        Host->Area->setActiveSubWindow(SubOf(Agent));
        QCoreApplication::processEvents();
    }
    // Closes every document window as the user does.
    void CloseAll() {
        Host->Area->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<TRibbonHost> Host;
    TRibbonItems Items;
    TShownExceptions Shown;
};

}  // namespace apptest
