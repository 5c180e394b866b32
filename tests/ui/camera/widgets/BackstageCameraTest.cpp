// The backstage "Cameras" page on the camera system and the simulated driver
// (three cameras), offscreen: the gallery of open cameras, the identity
// table and the driver version, following a manual load and unload and the
// cameras opening and closing. A screenshot of the page is saved.

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/ControlFixture.h"
#include "ui/camera/widgets/BackstageCamera.h"
#include "ui/camera/widgets/ListViews.h"

namespace {

class TTestHost : public TBackstageHost {
public:
    void CloseBackstage() override { ++Closed; }
    int Closed = 0;
};

// Reads the label when the driver is about to be unloaded.
class TLabelProbe : public TObject {
public:
    explicit TLabelProbe(QLabel* L) : Label(L) {}
    void Unloading(TZorvikSystemInterface*) { Seen = Label->text().toStdString(); }
    QLabel* Label;
    std::string Seen;
};

std::string S(const QString& Q) { return Q.toStdString(); }

std::string Identity(TZorvikCameraInterface* Camera, const char* Label) {
    for (const TCameraIdentityRow& row : CameraIdentityRows())
        if (std::string(row.Label) == Label)
            if (TZorvikParamInterface* p = Camera->Params()->FindParam(row.Param)) return p->DefaultAsString();
    return "";
}

std::vector<std::string> Captions(TBackstageGallery* G) {
    std::vector<std::string> out;
    for (int i = 0; i < G->count(); ++i)
        out.push_back(S(G->item(i)->text()) + (TBackstageGallery::IsChecked(G->item(i)) ? " *" : ""));
    return out;
}

std::vector<std::string> Column(QTreeWidget* List, int C) {
    std::vector<std::string> out;
    for (int i = 0; i < List->topLevelItemCount(); ++i) out.push_back(S(List->topLevelItem(i)->text(C)));
    return out;
}

class BackstageCamera : public CameraControlTest {
protected:
    void TearDown() override {
        page.reset();
        CameraControlTest::TearDown();
    }
    void MakePage() {
        page = std::make_unique<TBackstageCameraPage>(&host);
        page->resize(900, 480);
        page->show();
    }
    void Click(QListWidgetItem* Item) {
        QListWidget* g = page->Gallery();
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(Item).center());
    }

    TTestHost host;
    std::unique_ptr<TBackstageCameraPage> page;
};

TEST(BackstageCameraDescription, VendorAndProductOnOneLineTheSensorSizeOnTheNext) {
    struct Case {
        const char *Vendor, *Product, *Sensor, *Text;
    };
    const Case cases[] = {
        {"Acme", "Cam 1", "2048 x 2048", "Acme Cam 1\r\n2048 x 2048"},
        {"", "Cam 1", "2048 x 2048", "Cam 1\r\n2048 x 2048"},
        {"Acme", "", "2048 x 2048", "Acme\r\n2048 x 2048"},
        {"", "", "2048 x 2048", "2048 x 2048"},
        {"Acme", "Cam 1", "", "Acme Cam 1"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CameraGalleryDescription(c.Vendor, c.Product, c.Sensor), c.Text) << c.Text;
}

TEST_F(BackstageCamera, ThePageFollowsAManualLoadTheCamerasAndTheUnload) {
    // made while no driver is loaded (automatic loading off: no OnStarted comes)
    MakePage();
    TBackstageGallery* gallery = page->Gallery();
    QTreeWidget* list = page->PropertiesList();
    EXPECT_FALSE(gallery->isEnabled());
    EXPECT_EQ(gallery->count(), 0);
    EXPECT_FALSE(list->isEnabled());
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(S(page->VersionLabel()->text()), "Version: ");

    system->Load(false);
    ASSERT_EQ(system->Cameras().size(), 3u);
    EXPECT_TRUE(gallery->isEnabled());
    EXPECT_EQ(gallery->count(), 0) << "no camera is open";
    EXPECT_EQ(S(page->VersionLabel()->text()), "Version: " + system->VersionAsString());
    EXPECT_NE(system->VersionAsString(), "");
    ASSERT_EQ(list->columnCount(), 4);
    EXPECT_EQ(Column(list, 1), std::vector<std::string>(11, "")) << "a closed camera's column is empty";

    Cam(0)->Open();
    Cam(2)->Open();
    system->SetActiveCamera(Cam(0));
    EXPECT_EQ(Captions(gallery), (std::vector<std::string>{Cam(0)->DisplayName() + " *", Cam(2)->DisplayName()}));
    for (int i : {0, 2}) {
        QListWidgetItem* item = gallery->item(i / 2);
        EXPECT_EQ(TAssistBackstageCameraGallery::CameraOf(item), Cam(i));
        EXPECT_EQ(S(item->data(TBackstageGallery::DescriptionRole).toString()),
                  Identity(Cam(i), "Vendor Name") + " " + Identity(Cam(i), "Product Name") + "\r\n" +
                      Identity(Cam(i), "Sensor Size"));
        EXPECT_EQ(item->data(ImageIndexRole).toInt(), 83);
    }
    EXPECT_NE(Identity(Cam(0), "Vendor Name"), "");

    // the table: the bold name row over the ten identity rows sorted
    ASSERT_EQ(list->topLevelItemCount(), 11);
    std::vector<std::string> labels;
    for (const TCameraIdentityRow& row : CameraIdentityRows()) labels.push_back(row.Label);
    std::sort(labels.begin(), labels.end());
    labels.insert(labels.begin(), "");
    EXPECT_EQ(Column(list, 0), labels);
    EXPECT_TRUE(list->topLevelItem(0)->font(1).bold());
    EXPECT_FALSE(list->topLevelItem(1)->font(1).bold());
    EXPECT_EQ(S(list->topLevelItem(0)->text(1)), Cam(0)->DisplayName());
    EXPECT_EQ(Column(list, 2), std::vector<std::string>(11, "")) << "the closed camera's column, its name too";
    EXPECT_EQ(S(list->topLevelItem(0)->text(3)), Cam(2)->DisplayName());
    for (int r = 1; r < 11; ++r)
        EXPECT_EQ(S(list->topLevelItem(r)->text(3)), Identity(Cam(2), labels[std::size_t(r)].c_str())) << labels[r];
    EXPECT_TRUE(list->isHeaderHidden());

    // a click makes the camera active, checks its item alone and closes the backstage
    Click(gallery->item(1));
    EXPECT_EQ(system->ActiveCamera(), Cam(2));
    EXPECT_EQ(Captions(gallery), (std::vector<std::string>{Cam(0)->DisplayName(), Cam(2)->DisplayName() + " *"}));
    EXPECT_EQ(host.Closed, 1);

    // a new display name reaches the item and the name cell at once
    Cam(2)->SetDisplayName("Scope");
    EXPECT_EQ(S(gallery->item(1)->text()), "Scope");
    EXPECT_EQ(S(list->topLevelItem(0)->text(3)), "Scope");
    const QString shot = SaveScreenshot(*page, QStringLiteral("backstage-cameras"));
    EXPECT_FALSE(shot.isEmpty());

    // closing takes the camera's item away
    Cam(0)->Close();
    EXPECT_EQ(Captions(gallery), (std::vector<std::string>{"Scope *"}));
    EXPECT_EQ(S(list->topLevelItem(0)->text(1)), "");

    // unloading: the version is read just before and after; nothing stale stays
    TZorvikCameraInterface* gone = Cam(2);
    const std::string version = S(page->VersionLabel()->text());
    TLabelProbe probe(page->VersionLabel());
    system->OnUnloading()->Add(&probe, &TLabelProbe::Unloading);
    UnloadAndWait();
    system->OnUnloading()->Remove(&probe, &TLabelProbe::Unloading);
    EXPECT_EQ(probe.Seen, version);
    EXPECT_EQ(S(page->VersionLabel()->text()), "Version: ");
    EXPECT_FALSE(gallery->isEnabled());
    EXPECT_EQ(gallery->count(), 0);
    EXPECT_EQ(list->topLevelItemCount(), 0);
    QListWidgetItem stale(QStringLiteral("Scope"));
    stale.setData(TBackstageGallery::TagRole, QVariant::fromValue(reinterpret_cast<quintptr>(gone)));
    // no input: an item of a camera that went is in no gallery any more, and
    // a click on nothing reaches no item: the handler is given both as a
    // click queued before the camera went would give them
    page->AssistGallery()->HandleItemClick(&stale);
    page->AssistGallery()->HandleItemClick(nullptr);
    EXPECT_EQ(host.Closed, 1) << "an item of a camera that went does nothing";
    EXPECT_EQ(system->ActiveCamera(), nullptr);

    // and loading again brings the cameras back
    system->Load(false);
    Cam(1)->Open();
    EXPECT_EQ(Captions(gallery), (std::vector<std::string>{Cam(1)->DisplayName()}));
    EXPECT_EQ(list->columnCount(), 4);
    Click(gallery->item(0));
    EXPECT_EQ(system->ActiveCamera(), Cam(1));
    EXPECT_EQ(host.Closed, 2);
}

TEST_F(BackstageCamera, StartupFillsThePageWithTheOpenCamerasAndTheActiveOneChecked) {
    MakePage();
    system->Startup();
    ASSERT_TRUE(system->Loaded());
    ASSERT_NE(system->ActiveCamera(), nullptr);
    std::vector<std::string> expected;
    for (auto* c : system->Cameras())
        if (c->IsOpen()) expected.push_back(c->DisplayName() + (c == system->ActiveCamera() ? " *" : ""));
    EXPECT_EQ(expected.size(), 3u);
    EXPECT_EQ(Captions(page->Gallery()), expected);
    EXPECT_EQ(page->PropertiesList()->topLevelItemCount(), 11);
    system->Shutdown();
    EXPECT_EQ(page->Gallery()->count(), 0);
}

}  // namespace
