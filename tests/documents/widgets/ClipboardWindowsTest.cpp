// The clipboard commands on documents of the real server with windows in a
// main window: the displayed picture copied, pasted documents opening in
// windows, Crop refitting the window. Over an in-memory clipboard.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "WindowsFixture.h"
#include "documents/ApplicationServer.h"
#include "documents/Clipboard.h"
#include "documents/ClipboardCommands.h"
#include "documents/ImageAgent.h"
#include "documents/ROIList.h"
#include "documents/UndoRedo.h"
#include "documents/widgets/ClipboardWindowCommands.h"
#include "documents/widgets/DisplayCommands.h"
#include "platform/clipboard/MemoryClipboard.h"

namespace {

// Fixture that builds an application server over a test main window and an in-memory clipboard.
// The global services are pointed at members of the fixture, so each one registered in SetUp is
// taken back in TearDown before the members are destroyed.
class ClipboardWindows : public ::testing::Test {
protected:
    void SetUp() override {
        WindowSettings() = {};
        UndoSettings() = {};
        UndoSettings().UndoOnDisk = false;
        UndoSettings().UndoMemSize = 16;
        SetSystemClipboard(&clip);
        SetMainWindowHost(&host);
        SetBitmapServices(&QtBitmapServices());
        server = std::make_unique<TApplicationServer>();
        TheApplicationServer = server.get();
        InstallDocumentWindows();
    }
    void TearDown() override {
        host.IsClosing = true;
        host.Area->closeAllSubWindows();
        // deleteLater only posts an event, and no event loop runs here. Sending the deferred
        // deletes now destroys the closed windows while the server and the bitmap services still
        // exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        server.reset();
        UninstallDocumentWindows();
        SetBitmapServices(nullptr);
        SetMainWindowHost(nullptr);
        SetSystemClipboard(nullptr);
        WindowSettings() = {};
        UndoSettings() = {};
    }

    // A shown document with a 16-bit ramp along x.
    TImageAgent* Open(std::int32_t xs, std::int32_t ys) {
        auto* doc = dynamic_cast<TImageAgent*>(server->CreateImageAgent());
        TArray a = TArray::Create(dtUInt16, 1, xs, ys);
        // The remainder is taken before the product, so the value depends on the column alone:
        // with xs = 40, pixel 41 is column 1 and holds 100. The widest image here, 300 columns,
        // reaches 29900 and still fits 16 bits.
        for (std::int64_t i = 0; i < a.PixelCount(); ++i) a.DataAs<std::uint16_t>()[i] = std::uint16_t(i % xs * 100);
        doc->SetImage(a);
        doc->CreateForm();
        return doc;
    }
    TClipboard& Service() { return dynamic_cast<TClipboard&>(*server->Clipboard()); }

    wintest::TTestHost host;
    TMemoryClipboard clip;
    std::unique_ptr<TApplicationServer> server;
};

TEST_F(ClipboardWindows, TheDisplayedPictureIsCopiedAsShown) {
    TImageAgent* doc = Open(40, 30);
    ASSERT_TRUE(doc->Displayed());
    TArray shown = RenderDisplayedImage(doc);
    CopyDisplayedImage(doc);
    TArray pasted, colors;
    Service().PasteImage(pasted, colors);
    EXPECT_TRUE(colors.IsNull());
    ASSERT_EQ(pasted.DataType(), shown.DataType());
    ASSERT_EQ(pasted.DataSize(), shown.DataSize());
    EXPECT_EQ(std::memcmp(pasted.Data(), shown.Data(), std::size_t(shown.DataSize())), 0);
    // The document holds 16-bit data, so another type proves that the rendered picture was copied
    // and not the data behind it.
    EXPECT_NE(pasted.DataType(), dtUInt16);
    pasted.FreeData();
    shown.FreeData();

    // a document without window copies nothing
    auto* hidden = dynamic_cast<TImageAgent*>(server->CreateImageAgent());
    hidden->SetImage(TArray::Create(dtUInt8, 1, 4, 4));
    // Drops what the first copy left in the service. Otherwise Internal() could still be true from
    // that copy and the check below would say nothing about the hidden document.
    Service().FreeInternal();
    CopyDisplayedImage(hidden);
    EXPECT_FALSE(Service().Internal());
}

TEST_F(ClipboardWindows, PastedDocumentsOpenInWindowsAndCropRefits) {
    TImageAgent* doc = Open(300, 200);
    auto* regions = dynamic_cast<TROIList*>(doc->Attachments()->GetReference(ROIListClassId));
    // Left, top, right and bottom: cropping to this region leaves 60 - 10 = 50 columns and 50 - 20
    // = 30 rows, the sizes expected below.
    regions->AddROI({10, 20, 60, 50});
    doc->Copy();
    TAgentInterface* made = PasteNew();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->Displayed());
    EXPECT_EQ(made->Form()->windowTitle().toStdString(), made->Caption());

    QWidget* window = AgentWindow(doc);
    ASSERT_NE(window, nullptr);
    const QSize before = window->size();
    CropImage(doc);
    // Lets pending resize and layout events run before the window sizes are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(doc->Image().XSize(), 50);
    EXPECT_EQ(doc->Image().YSize(), 30);
    EXPECT_LT(window->width(), before.width());
    EXPECT_LT(window->height(), before.height());
    EXPECT_EQ(regions->Count(), 0);
}

}  // namespace
