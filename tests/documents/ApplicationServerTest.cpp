// The application server: what it makes and owns, its factories, the
// bookkeeping of active documents, its relays, and windows through the hooks.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ServerFixture.h"
#include "camera/acquisition/ZorvikSystem.h"
#include "core/AppSettings.h"
#include "display/ViewerSettingsInterface.h"
#include "documents/EventBus.h"
#include "documents/ScaleBar.h"

namespace servertest {
namespace {

// Checks the application server from outside, through the `server` pointer that the fixture holds
// and that one test resets to destroy it. Documents come from `CreateImageAgent` or `NewImage` and
// join the server's list by themselves. The tests then follow them through activation, signals,
// window creation and removal. A window appears only while a `TFakeWindows` object exists; without
// one, `CreateForm` yields null. Several settings touched here are global, so a test that changes
// one puts it back before it ends.
TEST_F(ServerTest, OwnsItsServicesAndTheCameraSystem) {
    ASSERT_NE(server->Agents(), nullptr);
    ASSERT_NE(server->Tools(), nullptr);
    ASSERT_NE(server->Events(), nullptr);
    ASSERT_NE(server->Lenses(), nullptr);
    ASSERT_NE(server->ScaleBars(), nullptr);
    ASSERT_NE(server->Undo(), nullptr);
    ASSERT_NE(server->Clipboard(), nullptr);
    EXPECT_EQ(server->Agents()->Owner(), server.get());
    EXPECT_EQ(server->Tools()->Owner(), server.get());

    // the eleven formats of the application, nothing else
    std::vector<TFormatId> ids;
    // The comparison is by position, so a format that is added, dropped or moved in the server's
    // list fails here.
    for (const TFileFormat& f : *server->Formats()) ids.push_back(f.FFormatId);
    EXPECT_EQ(ids, (std::vector<TFormatId>{ffAll, ffTiff, ffBigTiff, ffJpeg, ffPng, ffBitmap, ffXml, ffExport, ffMpeg,
                                           ffAvi, ffQuickTime}));

    // a camera system with no driver, kept where the camera side looks
    ASSERT_NE(server->ZorvikSystem(), nullptr);
    EXPECT_EQ(server->ZorvikSystem(), TheZorvikSystem);
    EXPECT_EQ(ZorvikSystemInstance(), TheZorvikSystem);
    EXPECT_FALSE(server->ZorvikSystem()->Loaded());
    EXPECT_EQ(server->DesktopRect(), (TRect{0, 0, 0, 0}));  // no main window
}

// This is a plain `TEST` because the camera system must be in place before the server is
// constructed, and the fixture brings a server of its own. The inner block ends that server's
// life, so the last check sees the global pointer already cleared. The test must not delete `own`
// itself.
TEST(ServerCameraSystem, ASystemPlacedBeforehandIsTakenOverAndFreed) {
    auto* own = new TZorvikSystem();
    TheZorvikSystem = own;
    {
        TApplicationServer server;
        EXPECT_EQ(server.ZorvikSystem(), own);
    }
    EXPECT_EQ(TheZorvikSystem, nullptr);  // freed with the server (ASan would see a leak otherwise)
}

TEST_F(ServerTest, DocumentAndAttachmentFactories) {
    // A kind of document the server does not make gives null, as does an empty class id, so
    // callers have to test the result.
    EXPECT_EQ(server->CreateSpectrumAgent(), nullptr);
    EXPECT_EQ(server->CreateAgentInterface(TableAgentClassId), nullptr);
    EXPECT_EQ(server->CreateAgentInterface(TGUID::Empty()), nullptr);
    TAgentInterface* image = server->CreateImageAgent();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->ClassType(), TImageAgent::Class());
    // Creation alone puts the document in the list. Index 0 shows that it is the first one there,
    // with no separate add.
    EXPECT_EQ(server->Agents()->IndexOf(image), 0);
    EXPECT_EQ(image->Server(), server.get());

    struct TCase {
        const char* Name;
        TGUID Expected;  // empty: nil
    };
    // Names match whatever their case but only as a whole: "SCALEBAR" finds the scale bar, while
    // "scalebar " with its trailing space and "polygonroilist", which merely ends in a known name,
    // find nothing.
    for (const TCase& c : {TCase{"ScaleBar", ScaleBarClassId}, TCase{"SCALEBAR", ScaleBarClassId},
                           TCase{"displaysettings", ViewerSettingsClassId}, TCase{"RoiList", ROIListClassId},
                           TCase{"Zorvik-Metadata", ZorvikAttachmentClassId}, TCase{"lineprofile", LineProfileClassId},
                           TCase{"dropper", DropperClassId}, TCase{"Crosshair", CrosshairClassId},
                           TCase{"flaglist", {}}, TCase{"audit", {}}, TCase{"polygonroilist", {}}, TCase{"", {}},
                           TCase{"scalebar ", {}}}) {
        // The new attachment has no owner yet, so the smart pointer frees it at the end of each
        // round; a null result is harmless to it.
        std::unique_ptr<TAttachmentInterface> a(server->CreateAttachment(RawByteString(c.Name), true));
        if (c.Expected.IsEmpty()) {
            EXPECT_EQ(a, nullptr) << c.Name;
        } else {
            ASSERT_NE(a, nullptr) << c.Name;
            EXPECT_EQ(a->GetGuid(), c.Expected) << c.Name;
            EXPECT_EQ(a->Owner(), nullptr) << "the caller adds it";
        }
    }
    EXPECT_EQ(server->CreateAttachment(FlagListClassId, false), nullptr);
    EXPECT_EQ(server->CreateAttachment(TGUID::Empty(), false), nullptr);
    // A matching class id could come from another class, so the cast confirms that the real scale
    // bar was made.
    std::unique_ptr<TAttachmentInterface> bar(server->CreateAttachment(ScaleBarClassId, false));
    EXPECT_NE(dynamic_cast<TScaleBar*>(bar.get()), nullptr);
}

TEST_F(ServerTest, RemembersTheLastActiveDocumentBySerial) {
    TAgentInterface* a = server->CreateImageAgent();
    TAgentInterface* b = server->CreateImageAgent();
    EXPECT_EQ(server->LastActiveAgent(TGUID::Empty()), nullptr);
    a->SignalActivate();
    b->SignalActivate();
    // An id narrows the search to one kind, and the empty id accepts any kind. Both give `b`
    // because it was activated after `a`.
    EXPECT_EQ(server->LastActiveAgent(ImageAgentClassId), b);
    EXPECT_EQ(server->LastActiveAgent(TGUID::Empty()), b);
    EXPECT_EQ(server->LastActiveAgent(SpectrumAgentClassId), nullptr);
    EXPECT_EQ(server->LastActiveAgent(ScaleBarClassId), nullptr);  // not a document kind
    b->ClearLock();  // no window: the document goes
    // Nothing falls back to `a`, although it still exists and was active earlier. It has to signal
    // again before it is remembered.
    EXPECT_EQ(server->LastActiveAgent(ImageAgentClassId), nullptr);
    EXPECT_EQ(server->LastActiveAgent(TGUID::Empty()), nullptr);
    a->SignalActivate();
    EXPECT_EQ(server->LastActiveAgent(TGUID::Empty()), a);
}

TEST_F(ServerTest, StatusFileAndPercentileRelays) {
    struct TWatch : TObject {
        std::vector<std::pair<TObject*, std::string>> Status;
        std::vector<TAgentInterface*> Opened, Saved;
        std::vector<double> Percentiles;
        void OnStatus(TObject* Sender, const std::string& Msg) { Status.emplace_back(Sender, Msg); }
        void OnOpen(TAgentInterface* A) { Opened.push_back(A); }
        void OnSave(TAgentInterface* A) { Saved.push_back(A); }
        // Assignment keeps only the latest pair, whereas the other handlers append and so keep
        // their history.
        void OnPercent(TObject*, double Lo, double Hi) { Percentiles = {Lo, Hi}; }
    } w;
    TBusLog bus;
    bus.Current = EventStatus;
    server->Events()->AddEvent(EventStatus, TAggregatedEventMethod(&bus, &TBusLog::Handle));
    server->OnStatus()->Add(&w, &TWatch::OnStatus);
    server->OnFileOpen()->Add(&w, &TWatch::OnOpen);
    server->OnFileSave()->Add(&w, &TWatch::OnSave);
    server->OnPercentiles()->Add(&w, &TWatch::OnPercent);
    EXPECT_EQ(server->OnStatus(), server->OnStatus());  // made once

    // A null sender is replaced by the server, so listeners get a usable object. The second call
    // shows that a given sender is passed on as it is and that an empty text is still delivered.
    server->SignalStatus(nullptr, "Saving...");
    TAgentInterface* doc = server->CreateImageAgent();
    server->SignalStatus(doc, "");
    ASSERT_EQ(w.Status.size(), 2u);
    EXPECT_EQ(w.Status[0].first, server.get());
    EXPECT_EQ(w.Status[0].second, "Saving...");
    EXPECT_EQ(w.Status[1].first, doc);
    // The same two messages also travel over the event bus, with the text as the single parameter.
    ASSERT_EQ(bus.Calls.size(), 2u);
    EXPECT_EQ(bus.Calls[0].Sender, server.get());
    ASSERT_EQ(bus.Calls[0].Params.size(), 1u);
    EXPECT_EQ(bus.Calls[0].Params[0].AsUnicodeString(), "Saving...");

    server->SignalFileOpen(doc);
    server->SignalFileSave(doc);
    EXPECT_EQ(w.Opened, std::vector<TAgentInterface*>{doc});
    EXPECT_EQ(w.Saved, std::vector<TAgentInterface*>{doc});
    // The signal carries the limits in force when it is sent: low is 2 and high keeps its 99.5.
    // The low limit can therefore be put back before the check, and later tests see the default
    // again.
    SetLoPercentF(2);
    server->SignalPercentiles(nullptr);
    SetLoPercentF(DefaultLoPercentF);
    EXPECT_EQ(w.Percentiles, (std::vector<double>{2, 99.5}));
    // `bus` goes out of scope before the fixture's server does, so its handler is taken off first.
    server->Events()->RemoveMethod(TAggregatedEventMethod(&bus, &TBusLog::Handle));
}

TEST_F(ServerTest, DestructionFreesEveryDocumentWhileTheBusStillListens) {
    TBusLog log;
    log.Current = EventRemoveAgent;
    // No removal is needed at the end, because the server and its bus are gone before `log` and
    // `watch` leave scope.
    server->Events()->AddEvent(EventRemoveAgent, TAggregatedEventMethod(&log, &TBusLog::Handle));
    int freed = 0;
    struct TWatch : TObject {
        int* Count;
        void Removed(TAgentInterface*) { ++*Count; }
    } watch;
    watch.Count = &freed;
    server->Agents()->OnRemoveAgent()->Add(&watch, &TWatch::Removed);
    // The held locks show that destroying the server frees documents even when somebody still has
    // them locked.
    for (int i = 0; i < 3; ++i) NewImage(Grey16({1, 2, 3, 4}))->Lock();
    server.reset();
    // The list's own event and the bus each report every document once, so three documents give
    // three calls on both routes.
    EXPECT_EQ(freed, 3);
    EXPECT_EQ(log.Calls.size(), 3u);
}

TEST_F(ServerTest, WithoutAWindowFactoryThereAreNoWindows) {
    TImageAgent* doc = NewImage(Grey16({1, 2}));
    EXPECT_EQ(server->CreateForm(doc), nullptr);
    // The request has no effect, and the document stays usable for the checks that follow.
    doc->CreateForm();
    EXPECT_FALSE(doc->Displayed());
    EXPECT_EQ(doc->Viewer(), nullptr);
    EXPECT_EQ(doc->ScreenElement(), nullptr);
    EXPECT_EQ(server->GetScreenElement(doc), nullptr);
    server->CloseForm(doc);  // nothing to close
}

TEST_F(ServerTest, AWindowShowsTheDocumentWithItsSettingsAttachmentsAndTool) {
    TFakeWindows windows;
    // The tool is chosen before the document and its window exist, so the new viewer has to fetch
    // it from the server rather than hear of a change.
    server->Tools()->SetActive(ImageAgentClassId, ROIListClassId);
    TImageAgent* doc = NewImage(Grey16({10, 20, 30, 40}));
    TArray table = TArray::Create(dtColor8, 1, 16);
    doc->SetColorTable(table);
    auto* settings = dynamic_cast<TViewerSettingsInterface*>(doc->Attachments()->GetReference(ViewerSettingsClassId));
    // `Settings` is read into a local copy; the new gamma counts only once `SetSettings` writes it
    // back.
    TDisplaySettings s = settings->Settings();
    s.SetGammaPercent(40);
    settings->SetSettings(s);

    // The flag is read while the window is being made and ends up as the single `false` in `Fits`.
    // It is global, so it is turned on again at once.
    SetZoomOnShow(false);
    doc->CreateForm();
    SetZoomOnShow(true);
    ASSERT_TRUE(doc->Displayed());
    TFakeViewer* viewer = windows.ViewerOf(doc->Form());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(doc->Viewer(), viewer);
    EXPECT_EQ(windows.Bound[doc->Form()], doc);
    // Equal data pointers mean that the viewer shows the document's own pixels and color table,
    // not copies.
    EXPECT_EQ(viewer->ShownImage.Data(), doc->Image().Data());
    EXPECT_EQ(viewer->ShownColorTable.Data(), table.Data());
    EXPECT_EQ(viewer->ShownAttachments, doc->Attachments());
    EXPECT_EQ(viewer->DisplaySettings.FGamma, settings->Settings().FGamma);
    // Without this check the line before could pass with the normal gamma on both sides.
    EXPECT_NE(viewer->DisplaySettings.FGamma, TDisplaySettings::Normal().FGamma);
    EXPECT_EQ(viewer->ToolValue, ROIListClassId);
    EXPECT_EQ(viewer->UpdateDepth, 0);
    EXPECT_EQ(windows.Fits, std::vector<bool>{false});

    // a second window is refused and the first left alone
    EXPECT_EQ(server->CreateForm(doc), nullptr);
    EXPECT_EQ(windows.Viewers.size(), 1u);

    // a tool change reaches every displayed image document
    TImageAgent* hidden = NewImage(Grey16({1}));
    server->Tools()->SetActive(ImageAgentClassId, ScaleBarClassId);
    EXPECT_EQ(viewer->ToolValue, ScaleBarClassId);
    // Tools are kept per kind of document, so a change for spectra leaves the image viewer on the
    // scale bar.
    server->Tools()->SetActive(SpectrumAgentClassId, CrosshairClassId);
    EXPECT_EQ(viewer->ToolValue, ScaleBarClassId);
    EXPECT_FALSE(hidden->Displayed());

    // the document's window is closed through the server; locked, the document stays
    doc->Lock();
    // The form is noted first because the document no longer has one after closing. From then on
    // the pointer serves only for comparison and lookup.
    TForm* form = doc->Form();
    doc->CloseForm();
    EXPECT_FALSE(doc->Displayed());
    EXPECT_EQ(windows.Closed, std::vector<TForm*>{form});
    EXPECT_EQ(windows.Bound[form], nullptr);
}

TEST_F(ServerTest, AWindowOfADocumentWithoutPixelsIsLeftEmpty) {
    TFakeWindows windows;
    TImageAgent* doc = NewImage();
    doc->CreateForm();
    ASSERT_TRUE(doc->Displayed());
    // The window itself is made, but with no image it is given no attachments and no zoom is
    // applied.
    EXPECT_EQ(windows.ViewerOf(doc->Form())->ShownAttachments, nullptr);
    EXPECT_TRUE(windows.Fits.empty());
    EXPECT_EQ(server->DesktopRect(), (TRect{2, 40, 1022, 700}));
}

}  // namespace
}  // namespace servertest
