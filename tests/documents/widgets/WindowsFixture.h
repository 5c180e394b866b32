#pragma once
// Document windows in a main window: a QMainWindow whose central widget is a
// QMdiArea stands in for the program's main window (the host), a test server
// makes real image windows through the window factory and keeps a small undo
// store that records requests, and image documents own their image and show
// it in their window's viewer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <cstring>
#include <string>
#include <vector>

#include "../DocumentsFixture.h"
#include "core/EventClasses.h"
#include "display/BitmapServices.h"
#include "display/widgets/ArrayViewer.h"
#include "display/widgets/ImageCanvas.h"
#include "documents/WindowSettings.h"
#include "documents/widgets/ChildForm.h"
#include "documents/widgets/DocumentWindows.h"
#include "documents/widgets/MainWindowHost.h"
#include "platform/io/Stream.h"
#include "platform/thread/Thread.h"
#include "support/QtApplication.h"
#include "support/RibbonClicks.h"

namespace wintest {

using namespace doctest;

// The image window of a shown document, and the document area's frame around it.
inline TImageForm* FormOf(TAgentInterface* Agent) { return qobject_cast<TImageForm*>(Agent->Form()); }
inline QMdiSubWindow* SubOf(TAgentInterface* Agent) { return qobject_cast<QMdiSubWindow*>(FormOf(Agent)->parentWidget()); }
// A right click on a document's image, as the user gives it; the menu it
// opens (shown, unless the window offers none).
inline QMenu* RightClickImage(TAgentInterface* Agent) {
    QWidget* port = FormOf(Agent)->Viewer()->viewport();
    const QPoint at = port->rect().center();
    QContextMenuEvent right(QContextMenuEvent::Mouse, at, port->mapToGlobal(at));
    QApplication::sendEvent(port, &right);
    QCoreApplication::processEvents();
    return FormOf(Agent)->ContextMenu();
}
// Chooses Entry of a document window's menu as the user does: a right
// click on the image opens the menu there, then the entry is clicked.
inline void ChooseFromMenu(TAgentInterface* Agent, QAction* Entry) {
    QMenu* menu = RightClickImage(Agent);
    ASSERT_TRUE(menu->isVisible());
    ASSERT_TRUE(Entry->isVisible());
    ribbonclicks::MouseClick(menu, menu->actionGeometry(Entry).center());
    QCoreApplication::processEvents();
}
// Closes a document's window as the user does; true when it closed.
inline bool CloseWindow(TAgentInterface* Agent) {
    QPointer<QMdiSubWindow> sub = SubOf(Agent);
    const bool closed = sub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return closed;
}

// Makes the application before the main window.
struct TApplicationFirst {
    TApplicationFirst() { TestApplication(); }
};

class TTestHost : private TApplicationFirst, public TMainWindowHost {
public:
    QMainWindow Main;
    QMdiArea* Area = new QMdiArea;
    bool IsClosing = false;
    TTestHost() {
        Main.setCentralWidget(Area);
        Main.resize(1100, 800);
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
    // Coloured squares numbered like the program's menu images.
    QIcon AltImage(int Index) const override {
        QPixmap pm(16, 16);
        pm.fill(QColor::fromHsv((Index * 37) % 360, 160, 220));
        return QIcon(pm);
    }
};

// Records what the documents ask of the undo store; OnUndoRedo is sent by tests.
class TRecordingUndo : public TUndoInterface {
public:
    std::vector<std::string> Log;
    std::vector<NativeInt> Cleared;
    bool FailCache = false;  // CacheData raises a write error, as a full page file does
    void ClearUndo() override {}
    void ClearRedo() override { Log.push_back("clear redo"); }
    void ClearOldest(NativeInt) override {}
    void ClearAgent(NativeInt Serial) override { Cleared.push_back(Serial); }
    bool CacheData(TAgentInterface*, TUndoSet Set, const std::string& Caption) override {
        if (FailCache) throw EWriteError("Stream write error: No space left on device");
        Log.push_back("cache " + Caption + (Set == TUndoSet{ufImage, ufDisplay} ? " image+display" : ""));
        return true;
    }
    bool CacheAttachment(TAgentInterface*, const TGUID&) override { return false; }
    bool ReplaceData(TAgentInterface*, TUndoSet, const TArray&, const TArray&, const std::string&) override { return false; }
    bool ReplaceImage(TAgentInterface*, TUndoSet, const TArray&, const TArray&, const std::string&) override { return false; }
    bool ReplaceSpectrum(TAgentInterface*, TUndoSet, const TArray&, const TArray&, const std::string&) override { return false; }
    void ExecuteUndo() override {}
    void ExecuteRedo() override {}
    NativeInt UndoCount() const override { return 0; }
    bool CanUndo() const override { return false; }
    std::string UndoCaption() const override { return {}; }
    std::string UndoHint() const override { return {}; }
    NativeInt RedoCount() const override { return 0; }
    bool CanRedo() const override { return false; }
    std::string RedoCaption() const override { return {}; }
    std::string RedoHint() const override { return {}; }
    TAgentEvents* OnUndoRedo() override { return FOnUndoRedo.Get(); }

private:
    TLazyEvents<TAgentEvents> FOnUndoRedo;
};

// An image document that owns its image and shows it in its window's viewer.
class TWindowAgent : public TTestImageAgent {
public:
    using TTestImageAgent::TTestImageAgent;
    ~TWindowAgent() override {
        if (TUndoInterface* undo = Server() ? Server()->Undo() : nullptr) undo->ClearAgent(Serial());
        FImage.FreeData();
    }
    TArray Image() const override { return FImage; }
    void SetImage(const TArray& Value) override {
        if (!FImage.SameDataAs(Value)) FImage.FreeData();
        FImage = Value;
        if (TArrayViewer* v = Shown()) v->SetImage(FImage);
        SignalImageUpdate();
        if (Server()) Server()->Events()->SignalEvent(EventImageUpdate, this, {});
    }
    TArrayViewerInterface* Viewer() const override { return Shown(); }
    TArrayViewer* Shown() const {
        auto* form = qobject_cast<TImageForm*>(Form());
        return form ? form->Viewer() : nullptr;
    }

private:
    TArray FImage;
};

// The server: image windows through the window factory; closing a window as
// the application server does.
class TWindowServer : public TTestServer {
public:
    TRecordingUndo UndoStore;
    TTestHost* Host = nullptr;
    TAgentInterface* CreateAgentInterface(const TGUID& ClassId) override {
        return ClassId == ImageAgentClassId ? new TWindowAgent(Agents()) : nullptr;
    }
    TForm* CreateForm(TAgentInterface* Agent) override {
        auto* image = dynamic_cast<TWindowAgent*>(Agent);
        if (!image) return nullptr;
        TImageForm* form = CreateImageWindow(Agent);
        form->Viewer()->SetAttachments(Agent->Attachments());
        form->Viewer()->SetImage(image->Image());
        return form;
    }
    void CloseForm(TAgentInterface* Agent) override {
        auto* form = qobject_cast<TChildForm*>(Agent ? Agent->Form() : nullptr);
        if (!form) return;
        Agent->ClosingForm();
        form->SetAgent(nullptr);
        // no input: this host closes the form as the program's host does
        Agent->SignalFormClose();
        Agent->SignalDeactivate();
        Agent->SetForm(nullptr);
        if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget())) sub->close();
        else form->close();
    }
    TUndoInterface* Undo() override { return &UndoStore; }
    TRect DesktopRect() override { return Host ? Host->ActiveRect() : TRect{}; }
};

class DocumentWindows : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        WindowSettings() = {};
        SetMainWindowHost(&host);
        server.Host = &host;
        server.RealAttachments = true;
        TheApplicationServer = &server;
        InstallDocumentWindows();
        DocumentSaveHooks() = {};  // tests script the save question and commands
        SetBitmapServices(&QtBitmapServices());
        SetMainThreadExceptionHandler([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                Boxed.push_back(x.what());
            }
        });
    }
    void TearDown() override {
        host.IsClosing = true;
        DocumentSaveHooks() = {};
        host.Area->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        server.AgentList().FreeAgents();
        SetMainThreadExceptionHandler({});
        SetBitmapServices(nullptr);
        UninstallDocumentWindows();
        TheApplicationServer = nullptr;
        SetMainWindowHost(nullptr);
        WindowSettings() = {};
    }
    // A shown image document with a new image of the given kind.
    TWindowAgent* Open(TDataType Type, std::int32_t xs, std::int32_t ys, std::int32_t zs = 1, const char* Name = "cells") {
        auto* doc = static_cast<TWindowAgent*>(server.CreateImageAgent());
        const TGUID ids[] = {ViewerSettingsClassId, ROIListClassId, LineProfileClassId};
        doc->AddAttachments(ids, true);
        doc->Attachments()->CreateAttachment(ScaleBarClassId, false);
        doc->SetItemName(Name);
        TArray a = TArray::Create(Type, 1, xs, ys, zs);
        std::memset(a.Data(), 0, static_cast<std::size_t>(a.DataSize()));
        doc->SetImage(a);
        doc->CreateForm();
        return doc;
    }

    TTestHost host;
    TWindowServer server;
    std::vector<std::string> Boxed;
};

}  // namespace wintest
