#pragma once
// A window of its own with the main window's document ribbon items (made from
// the main window's table), a document area and the status bar, over the real
// application server: image documents open in real document windows with
// real viewers, and activation reaches the bus as in the program.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <cstring>
#include <memory>

#include "../AppFixture.h"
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
#include "support/ShownExceptions.h"

namespace apptest {

struct TQtFirst {
    TQtFirst() { TestApplication(); }
};

// The main window as the document windows see it.
class TRibbonHost : private TQtFirst, public TMainWindowHost {
public:
    QMainWindow Main;
    TRibbonFrame* Ribbon = new TRibbonFrame;
    QMdiArea* Area = new QMdiArea;
    TStatusPanelBar* Status = new TStatusPanelBar(5);
    TZoomTrackBar* ZoomTrack = new TZoomTrackBar;
    bool IsClosing = false;

    TRibbonHost() {
        Main.setMenuWidget(Ribbon);
        Main.setCentralWidget(Area);
        Main.setStatusBar(Status);
        Status->addPermanentWidget(ZoomTrack);
        Main.resize(1280, 820);
        Main.show();
    }
    QMdiArea* MdiArea() const override { return Area; }
    QWidget* ActiveChild() const override {
        QMdiSubWindow* sub = Area->activeSubWindow();
        return sub ? sub->widget() : nullptr;
    }
    TRect ActiveRect() const override {
        const QRect r = Area->viewport()->rect().adjusted(2, 2, -2, -2);
        return TRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    }
    bool Closing() const override { return IsClosing; }
    QIcon AltImage(int) const override { return {}; }
};

class MainRibbonTest : public AppTest {
protected:
    void SetUp() override {
        TestApplication();
        AppTest::SetUp();
        SetFormatSettings({'.', ','});
        WindowSettings() = {};
        Host = std::make_unique<TRibbonHost>();
        SetMainWindowHost(Host.get());
        InstallDocumentWindows();
        DocumentSaveHooks() = {};
        Items = BuildRibbonItems(*Host->Ribbon);
    }
    void TearDown() override {
        BeforeClose();
        Host->IsClosing = true;
        Host->Area->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Server->Agents()->FreeAgents();
        AfterClose();
        UninstallDocumentWindows();
        SetMainWindowHost(nullptr);
        Host.reset();
        SetFormatSettings({'.', ','});
        WindowSettings() = {};
        AppTest::TearDown();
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
