// The camera explorer's lists and its display-name edit on the camera system
// and the simulated driver (three cameras), offscreen. A screenshot of the
// lists is saved.

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "support/ControlFixture.h"
#include "support/RibbonClicks.h"
#include "ui/camera/widgets/ListViews.h"

namespace {

// Gives the texts of one top-level row, a string per column. The item is not checked for null, so
// i must be below topLevelItemCount(); the tests assert the row count before they read rows.
std::vector<std::string> Row(QTreeWidget* List, int i) {
    std::vector<std::string> out;
    QTreeWidgetItem* item = List->topLevelItem(i);
    for (int c = 0; c < List->columnCount(); ++c) out.push_back(item->text(c).toStdString());
    return out;
}

// Counts the key presses that reach it from its children.
class TKeySink : public QWidget {
public:
    int Keys = 0;

protected:
    void keyPressEvent(QKeyEvent* Event) override {
        // Qt hands a key that a child ignores on to its parent, so the count rises only for keys
        // that no child consumed. Accepting ends the journey here.
        ++Keys;
        Event->accept();
    }
};

// Holds a shown window with bare widgets; each test makes the assists it needs on them, so a test
// controls whether the system is loaded and a camera is open before an assist exists.
class ListViews : public CameraControlTest {
protected:
    void SetUp() override {
        CameraControlTest::SetUp();
        window = std::make_unique<TKeySink>();
        auto* layout = new QHBoxLayout(window.get());
        // The widgets start without a parent. Adding them to the layout, which already belongs to
        // the window, makes them the window's children, and they are deleted with it.
        cameras = new QTreeWidget;
        profiles = new QTreeWidget;
        identity = new QTreeWidget;
        name = new QLineEdit;
        // The casts give the braced list a single element type; with mixed pointer types the loop
        // would not compile.
        for (QWidget* w : {static_cast<QWidget*>(cameras), static_cast<QWidget*>(profiles),
                           static_cast<QWidget*>(identity), static_cast<QWidget*>(name)})
            layout->addWidget(w);
        menu = new QMenu(window.get());
        window->resize(1200, 300);
        // The tests click at item positions and move the keyboard focus, which needs laid-out,
        // visible widgets.
        window->show();
    }
    // Everything that was handed a raw widget pointer goes before the window that deletes those
    // widgets, and the base fixture is torn down last. Resetting an assist that a test never made
    // does nothing.
    void TearDown() override {
        cameraList.reset();
        profileList.reset();
        identityList.reset();
        displayName.reset();
        window.reset();
        CameraControlTest::TearDown();
    }

    std::unique_ptr<TKeySink> window;
    QTreeWidget *cameras, *profiles, *identity;
    QLineEdit* name;
    QMenu* menu;
    TAssistPtr<TAssistCameraList> cameraList;
    std::unique_ptr<TListViewProfiles> profileList;
    TAssistPtr<TAssistExplorerCameraIdentity> identityList;
    TAssistPtr<TAssistExplorerCameraDisplayName> displayName;
};

TEST(CameraStatus, TextFollowsTheStatesAndKeepsTheOldOneWhileOpening) {
    EXPECT_EQ(CameraStatusText({csClosed}, "x"), "Closed");
    EXPECT_EQ(CameraStatusText({csClosing, csOpen}, "x"), "Closing");
    EXPECT_EQ(CameraStatusText({csOpen, csLive}, "x"), "Open");
    // Opening has no text of its own: the second argument, the text shown until now, comes back
    // unchanged.
    EXPECT_EQ(CameraStatusText({csOpening}, "Closed"), "Closed");
    EXPECT_EQ(CameraStatusText({}, ""), "");
}

TEST_F(ListViews, TheCameraListIsSetUpOnALoadAfterItWasMadeAndFollowsTheCameras) {
    // Made before any load, so the list has to start disabled and empty and fill itself when the
    // system loads.
    cameraList = MakeAssist<TAssistCameraList>(cameras, menu);
    EXPECT_FALSE(cameras->isEnabled());
    EXPECT_EQ(cameras->topLevelItemCount(), 0);
    system->Load(false);
    ASSERT_EQ(system->Cameras().size(), 3u);
    EXPECT_TRUE(cameras->isEnabled()) << "a manual load sets the list up";
    ASSERT_EQ(cameras->topLevelItemCount(), 3);
    EXPECT_EQ(cameras->headerItem()->text(0).toStdString(), "Name");
    EXPECT_EQ(cameras->headerItem()->text(1).toStdString(), "Factory Name");
    EXPECT_EQ(cameras->headerItem()->text(2).toStdString(), "Status");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Row(cameras, i), (std::vector<std::string>{Cam(i)->DisplayName(), Cam(i)->FactoryName(),
                                                            CameraStatusText(Cam(i)->States(), "")}));
        // Each row leads back to its camera object, not just to its name, so a rename cannot break
        // the link.
        EXPECT_EQ(TAssistCameraList::CameraOf(cameras->topLevelItem(i)), Cam(i));
    }
    Cam(1)->Open();
    // The row is read straight after the call, with no event processing in the test between them:
    // the status has to be right once Open returns.
    EXPECT_EQ(Row(cameras, 1)[2], "Open");
    Cam(1)->Close();
    EXPECT_EQ(Row(cameras, 1)[2], "Closed");
    Cam(0)->Open();
    Cam(1)->Open();

    // renaming trims; a blank keeps the old name
    QTreeWidgetItem* first = cameras->topLevelItem(0);
    // Setting the text changes the item as a finished edit would. The list writes the trimmed name
    // to the camera and puts the same trimmed text back into the cell.
    first->setText(0, QStringLiteral("  Bench Camera  "));
    EXPECT_EQ(Cam(0)->DisplayName(), "Bench Camera");
    EXPECT_EQ(first->text(0).toStdString(), "Bench Camera");
    first->setText(0, QStringLiteral("   "));
    EXPECT_EQ(Cam(0)->DisplayName(), "Bench Camera");
    EXPECT_EQ(first->text(0).toStdString(), "Bench Camera");

    // a double click makes the camera active
    system->SetActiveCamera(Cam(0));
    // Item rectangles are in viewport coordinates, so the mouse events go to the viewport and not
    // to the tree widget itself.
    ribbonclicks::MouseDoubleClick(cameras->viewport(), cameras->visualItemRect(cameras->topLevelItem(1)).center());
    EXPECT_EQ(system->ActiveCamera(), Cam(1));

    // the menu: "Rename %s" for one selected row, nothing for two (a right
    // click on a row that opens no entries shows no menu)
    const auto rowAt = [&](int Row) { return cameras->visualItemRect(cameras->topLevelItem(Row)).center(); };
    cameras->clearSelection();
    ribbonclicks::ClickItem(cameras, cameras->topLevelItem(0));
    QMenu* opened = ribbonclicks::RightClick(cameras->viewport(), rowAt(0));
    ASSERT_EQ(opened, menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text().toStdString(), "Rename Bench Camera");
    ASSERT_TRUE(ribbonclicks::MouseClick(menu, menu->actionGeometry(menu->actions()[0]).center()));
    // Item views create their editors as children of the viewport, so finding one there shows that
    // the menu entry started an edit.
    QLineEdit* editor = cameras->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr) << "editing the row's name";
    EXPECT_EQ(editor->text().toStdString(), "Bench Camera");
    // Escape drops the edit without a change and closes the editor before the clicks that follow.
    ribbonclicks::KeysTo(editor, Qt::Key_Escape);
    // Ctrl toggles one row and leaves the others alone: row 0 is still selected, so this makes
    // two.
    ribbonclicks::MouseClick(cameras->viewport(), rowAt(1), Qt::LeftButton, Qt::ControlModifier);
    ASSERT_EQ(cameras->selectedItems().size(), 2);
    EXPECT_EQ(ribbonclicks::RightClick(cameras->viewport(), rowAt(1)), nullptr);
    // The Rename entry of the earlier opening must be gone too, not merely left unshown.
    EXPECT_TRUE(menu->actions().empty());
    ribbonclicks::MouseClick(cameras->viewport(), rowAt(1), Qt::LeftButton, Qt::ControlModifier);
    ribbonclicks::MouseClick(cameras->viewport(), rowAt(0), Qt::LeftButton, Qt::ControlModifier);
    ASSERT_TRUE(cameras->selectedItems().empty());
    // Five pixels in from the lower left corner lies below the three rows, so the click hits no
    // item.
    EXPECT_EQ(ribbonclicks::RightClick(cameras->viewport(), QPoint(5, cameras->viewport()->height() - 5)), nullptr);
    EXPECT_TRUE(menu->actions().empty());
    const QString shot = SaveScreenshot(*window, QStringLiteral("camera-lists"));
    EXPECT_FALSE(shot.isEmpty());

    // no row keeps a camera that went
    UnloadAndWait();
    EXPECT_EQ(cameras->topLevelItemCount(), 0);
    EXPECT_FALSE(cameras->isEnabled());
}

TEST_F(ListViews, ProfilesIdentityAndTheDisplayName) {
    system->Load(false);
    Cam(0)->Open();
    profileList = std::make_unique<TListViewProfiles>(profiles);
    profileList->SetCamera(Cam(0));
    TZorvikParamsInterface* params = Cam(0)->Params();
    const std::int32_t user = params->AddProfile("Night", 2);
    params->SetProfileDescription(user, "for the dark");
    // The profile was added after the list had its camera. Taking the camera away and giving it
    // back fills the list afresh, so the row check does not rest on the list noticing the
    // addition.
    profileList->SetCamera(nullptr);
    profileList->SetCamera(Cam(0));
    // Profile 0 is not listed, so profile i stands in row i - 1: profile 1 is in row 0. The role
    // data keeps the real index, which is what a caller needs to address the profile.
    ASSERT_EQ(profiles->topLevelItemCount(), params->ProfileCount() - 1);
    for (int i = 1; i < params->ProfileCount(); ++i) {
        EXPECT_EQ(Row(profiles, i - 1),
                  (std::vector<std::string>{params->GetProfileName(i), params->GetProfileDescription(i)}));
        EXPECT_EQ(profiles->topLevelItem(i - 1)->data(0, TListViewProfiles::ProfileRole).toInt(), i);
    }
    EXPECT_EQ(profiles->columnWidth(0), 100);

    identityList = MakeAssist<TAssistExplorerCameraIdentity>(identity);
    EXPECT_FALSE(identity->isEnabled());
    EXPECT_EQ(identity->topLevelItemCount(), 0);
    identityList->SetCamera(Cam(0));
    EXPECT_TRUE(identity->isEnabled());
    EXPECT_TRUE(identity->isHeaderHidden());
    ASSERT_EQ(identity->topLevelItemCount(), 10);
    std::vector<std::string> labels;
    for (int i = 0; i < 10; ++i) {
        const std::vector<std::string> row = Row(identity, i);
        labels.push_back(row[0]);
        // The label doubles as the parameter's name. A label for which the camera has no parameter
        // is still listed, with an empty value.
        TZorvikParamInterface* p = params->FindParam(row[0]);
        EXPECT_EQ(row[1], p ? p->DefaultAsString() : "") << row[0];
    }
    EXPECT_TRUE(std::is_sorted(labels.begin(), labels.end()));
    // Closing empties the list but does not make it forget the camera: the reopening below fills
    // it again without another SetCamera.
    Cam(0)->Close();
    EXPECT_FALSE(identity->isEnabled());
    EXPECT_EQ(identity->topLevelItemCount(), 0);
    Cam(0)->Open();
    EXPECT_EQ(identity->topLevelItemCount(), 10);

    displayName = MakeAssist<TAssistExplorerCameraDisplayName>(name);
    EXPECT_FALSE(name->isEnabled());
    displayName->SetCamera(Cam(0));
    EXPECT_TRUE(name->isEnabled());
    EXPECT_EQ(name->text().toStdString(), Cam(0)->DisplayName());
    ASSERT_TRUE(ribbonclicks::FocusByClick(name));
    // Selects the old name, so that the typed text replaces it instead of being added to it.
    ribbonclicks::WindowKey(Qt::Key_A, Qt::ControlModifier);
    ribbonclicks::TypeKeys(name, QStringLiteral("Left Port Camera"));
    EXPECT_NE(Cam(0)->DisplayName(), "Left Port Camera") << "nothing per keystroke";
    // Taken after the typing, so that only the Enter key can change the count.
    const int keys = window->Keys;
    ribbonclicks::KeysTo(name, Qt::Key_Return);
    EXPECT_EQ(Cam(0)->DisplayName(), "Left Port Camera");
    EXPECT_EQ(window->Keys, keys) << "Enter goes no further";
    // typed, then the field is left with Tab
    auto typeAndLeave = [&](const QString& Text) {
        ribbonclicks::TypeOver(name, Text, Qt::Key_Tab);
        EXPECT_FALSE(name->hasFocus());
    };
    typeAndLeave(QStringLiteral("  Right Port  "));
    EXPECT_EQ(Cam(0)->DisplayName(), "Right Port");
    EXPECT_EQ(name->text().toStdString(), "Right Port");
    // Leaving the field empty writes nothing to the camera and brings its current name, "Right
    // Port", back into the field.
    typeAndLeave(QString());
    EXPECT_EQ(name->text().toStdString(), "Right Port") << "a blank keeps the name";
    const QString shot = SaveScreenshot(*window, QStringLiteral("explorer-camera-page-lists"));
    EXPECT_FALSE(shot.isEmpty());
    displayName->SetCamera(nullptr);
    EXPECT_FALSE(name->isEnabled());
}

}  // namespace
