// The explorer's system tree, the readout tree and the "Select Readout
// Setting" window on the camera system and the simulated driver (three
// cameras, no simulated delays), offscreen. Clicks are real mouse clicks on
// the trees. A screenshot of the readout window is saved.

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "camera/acquisition/ZorvikForms.h"
#include "camera/params/ZorvikParamReadout.h"
#include "platform/base/Exceptions.h"
#include "support/QtApplication.h"
#include "support/ShownExceptions.h"
#include "support/SystemFixture.h"
#include "support/RibbonClicks.h"
#include "ui/camera/widgets/CameraWindows.h"
#include "ui/camera/widgets/ReadoutForm.h"
#include "ui/camera/widgets/TreeViews.h"

namespace {

using TLines = std::vector<std::string>;

// The tree as indented lines "caption [image]" ("*" after a marked readout node).
TLines Dump(QTreeWidget* Tree) {
    // The iterator goes depth first, a parent before its children, and visits collapsed nodes as
    // well, so a line's position in the result is fixed. A marked gain two levels down with image
    // 0 gives "    Low [0] *". Nodes without an image show -1.
    TLines lines;
    for (QTreeWidgetItemIterator it(Tree); *it; ++it) {
        int depth = 0;
        for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++depth;
        std::string line = std::string(std::size_t(depth) * 2, ' ') + (*it)->text(0).toStdString();
        line += " [" + std::to_string(ItemImageIndex(*it)) + "]";
        if (TTreeViewReadout::IsMarked(*it)) line += " *";
        lines.push_back(line);
    }
    return lines;
}

// Nth counts the exact matches from 0 in tree order, which matters for gain captions that repeat
// under each speed: "High" with 1 is the gain of the second speed. Null when there are fewer
// matches.
QTreeWidgetItem* Find(QTreeWidget* Tree, const char* Caption, int Nth = 0) {
    const QList<QTreeWidgetItem*> found =
        Tree->findItems(QString::fromUtf8(Caption), Qt::MatchExactly | Qt::MatchRecursive);
    return Nth < found.size() ? found[Nth] : nullptr;
}

// Scrolls first, as the click is aimed at the item's rectangle in the viewport. A null item fails
// the ASSERT, which leaves only this function, so the calling test goes on.
void Click(QTreeWidget* Tree, QTreeWidgetItem* Item) {
    ASSERT_NE(Item, nullptr);
    Tree->scrollToItem(Item);
    QTest::mouseClick(Tree->viewport(), Qt::LeftButton, {}, Tree->visualItemRect(Item).center());
}

// A double click as the desktop delivers it: press, release, double click, release.
void DoubleClick(QTreeWidget* Tree, QTreeWidgetItem* Item) {
    // The first press and release are a full single click, so whatever a click does to the node
    // has happened before the double click arrives. Item must not be null; the caller checks that.
    Click(Tree, Item);
    // Read after the click, which may have scrolled the tree.
    const QPoint at = Tree->visualItemRect(Item).center();
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, Tree->viewport()->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Tree->viewport(), &dbl);
    QTest::mouseRelease(Tree->viewport(), Qt::LeftButton, {}, at);
}

// The marked gain's caption, or "" when nothing is marked.
std::string MarkedGain(TTreeViewReadout* B) {
    // Null means that no gain is marked, for instance after the camera has closed.
    return B->LastLeafNode() ? B->LastLeafNode()->text(0).toStdString() : "";
}

// Holds one shown tree widget, to which a test binds either the system tree or the readout tree.
// The window test uses the form's own tree instead.
class CameraTrees : public SystemTest {
protected:
    // The application must exist before any pixmap or widget is made. The global system is set
    // before the trees, because their constructors are given a widget and images but no system.
    void SetUp() override {
        TestApplication();
        SystemTest::SetUp();
        ZorvikDiagnostics().DisableAutoStartLiveView = true;
        TheZorvikSystem = system.get();
        // Twelve icons with hues 30 degrees apart, 0 to 330, so no two look the same. The system
        // tree uses indexes up to 11, the one for Post Processing.
        for (int i = 0; i < 12; ++i) {
            QPixmap p(16, 16);
            p.fill(QColor::fromHsv(i * 30, 200, 200));
            images.append(QIcon(p));
        }
        tree = std::make_unique<QTreeWidget>();
        tree->resize(320, 600);
        tree->show();
    }
    // The binders go before the widgets and the form before its factory, and the global system is
    // cleared only when nothing made here is left to use it. Deleting the form is harmless in
    // tests that never made one, as the pointer is then null.
    void TearDown() override {
        readout.reset();
        systemTree.reset();
        delete form;
        RegisterZorvikFormFactory(TZorvikFormKind::Readout, {});
        tree.reset();
        TheZorvikSystem = nullptr;
        SystemTest::TearDown();
    }

    TZorvikCameraInterface* Cam(int i) const { return system->Cameras()[std::size_t(i)]; }
    // Loads the driver (three cameras), opens the first two and makes the first active.
    void Start() {
        system->Load(false);
        ASSERT_EQ(system->Cameras().size(), 3u);
        Cam(0)->Open();
        Cam(1)->Open();
        system->SetActiveCamera(Cam(0));
    }
    // Null when the camera has no such parameter, which one test relies on. A camera that closes
    // and opens again has a new parameter, so the result must not be kept across that.
    TZorvikParamReadout* Readout(TZorvikCameraInterface* C) const {
        return dynamic_cast<TZorvikParamReadout*>(C->Params()->FindParam(TZorvikParamReadout::Identity));
    }
    // The entry of a port, speed and gain (by list positions) of a camera's readout.
    TZorvikADCInterface* Entry(TZorvikCameraInterface* C, int Port, int Speed, int Gain) const {
        // Positions count from 0 and are not checked against the lists. For camera 0, Entry(C, 0,
        // 1, 2) is port Normal, speed 33.333 MHz, gain High.
        TZorvikPortInterface* port = Readout(C)->PortTable()->List()[std::size_t(Port)].get();
        TZorvikSpeedInterface* speed = port->SpeedTable()->List()[std::size_t(Speed)].get();
        return speed->ADCTable()->List()[std::size_t(Gain)].get();
    }
    // Goes past the parameter objects to the driver and keeps the low 16 bits, enough for the
    // port, speed and gain indexes read here.
    std::int64_t DriverValue(TZorvikCameraInterface* C, std::uint32_t Id) const {
        std::uint64_t buffer = 0;
        EXPECT_TRUE(sim->get_param(C->Handle(), Id, TZorvikParamAttribute::Current, &buffer));
        return static_cast<std::int64_t>(buffer & 0xFFFF);
    }

    // The trees are given the address of this list, so it is declared first and destroyed last.
    TImageList images;
    std::unique_ptr<QTreeWidget> tree;
    std::unique_ptr<TTreeViewSystem> systemTree;
    TAssistPtr<TTreeViewReadout> readout;
    // Set only by the window test and deleted in TearDown.
    TZorvikReadoutForm* form = nullptr;
};

// ---- the system tree ------------------------------------------------------------

TEST_F(CameraTrees, TheSystemTreeFollowsCamerasAndProfiles) {
    system->Load(false);
    // Only camera 1 is open when the tree is built, so in the dump below it alone has sub-nodes;
    // the other two are bare camera nodes.
    Cam(1)->Open();
    systemTree = std::make_unique<TTreeViewSystem>(tree.get(), &images);
    const std::string m = "My Camera (SimCam-2048M)", c = "My Other Camera (SimCam-1392C)";
    const std::string f = Cam(2)->LongName();
    EXPECT_EQ(Dump(tree.get()), (TLines{"System [0]", "Cameras [2]", "  " + m + " [3]", "  " + c + " [3]",
                                        "    Current Settings [4]", "    Post Processing [11]", "    Profiles [5]",
                                        "      Live View [6]", "      Image [6]", "      Movie [6]",
                                        "  " + f + " [3]", "Options [7]", "  Acquisition [3]",
                                        "  Live Links [10]"}));
    // kinds, cameras and profiles on the nodes; the icons are the owner's
    auto* image = TTreeNodeSystem::From(Find(tree.get(), "Image"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Kind(), skCameraProfileNode);
    EXPECT_EQ(image->Camera(), Cam(1));
    // The nodes under Profiles start with profile 1, Live View, so Image is 2 and Movie is 3.
    // Profile 0 is the camera's current state and has no node there.
    EXPECT_EQ(image->Profile(), 2);
    EXPECT_EQ(image->System(), system.get());
    // Equal cache keys mean that the node uses the very icon from the list, not one that merely
    // looks like it.
    EXPECT_EQ(image->icon(0).cacheKey(), images[6].cacheKey());
    EXPECT_EQ(TTreeNodeSystem::From(Find(tree.get(), "Post Processing"))->Kind(), skCameraPostProcessignNode);
    EXPECT_EQ(TTreeNodeSystem::From(Find(tree.get(), "Cameras"))->Camera(), nullptr);
    EXPECT_TRUE(Find(tree.get(), "Profiles")->isExpanded());
    EXPECT_TRUE(Find(tree.get(), "Options")->isExpanded());

    // selection: profile 0 has no node; the tracer node is not there
    tree->setCurrentItem(nullptr);  // no input: a click always leaves an item current
    EXPECT_EQ(systemTree->SelectProfileNode(Cam(1), 0), nullptr);
    EXPECT_EQ(systemTree->SelectProfileNode(Cam(0), 1), nullptr) << "a closed camera has no profile nodes";
    EXPECT_EQ(systemTree->SelectProfileNode(nullptr, 1), nullptr);
    EXPECT_EQ(systemTree->SelectOptionsTracerNode(), nullptr);
    EXPECT_EQ(systemTree->SelectOptionsUnitsNode(), nullptr);
    EXPECT_EQ(tree->currentItem(), nullptr) << "nothing selected";
    // Selecting returns the node and also makes it the tree's current item. The failed selections
    // above left the tree with no current item.
    EXPECT_EQ(systemTree->SelectProfileNode(Cam(1), 3), Find(tree.get(), "Movie"));
    EXPECT_EQ(tree->currentItem(), Find(tree.get(), "Movie"));
    EXPECT_EQ(systemTree->SelectOptionsLiveLinksNode(), Find(tree.get(), "Live Links"));

    // profiles: added, renamed, deleted (the later ones move down and keep working)
    TZorvikParamsInterface* params = Cam(1)->Params();
    // Profiles 0 to 3 exist already, so the new one gets number 4.
    EXPECT_EQ(params->AddProfile("Dark", 1), 4);
    params->SetProfileName(4, "Dark Frames");
    // Deleting Image moves the later profiles down by one: Movie goes from 3 to 2 and Dark Frames
    // from 4 to 3. The nodes must carry the new numbers, so asking for 4 afterwards finds nothing.
    params->DeleteProfile(2);
    EXPECT_EQ(Find(tree.get(), "Image"), nullptr);
    auto* movie = systemTree->SelectProfileNode(Cam(1), 2);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->text(0).toStdString(), "Movie");
    auto* dark = systemTree->SelectProfileNode(Cam(1), 3);
    ASSERT_NE(dark, nullptr);
    EXPECT_EQ(dark->text(0).toStdString(), "Dark Frames");
    EXPECT_EQ(systemTree->SelectProfileNode(Cam(1), 4), nullptr) << "no node points past the profiles";

    // opening adds the three sub-nodes and one node per profile from 1; closing removes them
    Cam(0)->Open();
    Cam(0)->SetDisplayName("Bench");
    EXPECT_EQ(Dump(tree.get())[2], "  Bench (SimCam-2048M) [3]");
    // Camera 0 comes first in the tree, so match 0 is its Live View node. One parent up is
    // Profiles, two up is the camera.
    EXPECT_EQ(Find(tree.get(), "Live View", 0)->parent()->parent()->text(0).toStdString(), "Bench (SimCam-2048M)");
    EXPECT_EQ(Find(tree.get(), "Live View", 0)->parent()->parent()->childCount(), 3);
    Cam(1)->Close();
    TTreeNodeSystem* colorNode = systemTree->CameraNode(Cam(1));
    ASSERT_NE(colorNode, nullptr);
    // Closing removes what is below the camera node, while the node itself stays until the camera
    // is unloaded.
    EXPECT_EQ(colorNode->childCount(), 0);

    // Unload deletes the camera nodes; a new load adds them; after the shutdown the tree stays
    UnloadAndWait();
    EXPECT_EQ(Find(tree.get(), "Cameras")->childCount(), 0);
    system->Load(false);
    EXPECT_EQ(Find(tree.get(), "Cameras")->childCount(), 3);
    Cam(2)->Open();
    // Camera 2 was opened just before, so the shutdown also has an open camera to deal with.
    system->Shutdown();
    const TLines after = Dump(tree.get());
    EXPECT_EQ(after.size(), 5u) << "System, Cameras, Options and its two nodes";
    // The tree binder still exists here. If it still listened to the system, this load would add
    // three camera nodes and the dump would change.
    system->Load(false);
    EXPECT_EQ(Dump(tree.get()), after) << "no subscription is left";
    // Ends the binder while the system is still there, after its shutdown and a new load; the
    // reset in TearDown then has nothing left to do.
    systemTree.reset();
}

// Needs no loaded cameras, as the options nodes do not depend on them. The flag is set before the
// tree is made; in the test above, without it, selecting this node gives null.
TEST_F(CameraTrees, TheCallTracerNodeIsThereOnlyWithCallTracing) {
    ZorvikDiagnostics().EnableCallTracing = true;
    systemTree = std::make_unique<TTreeViewSystem>(tree.get(), &images);
    QTreeWidgetItem* tracer = Find(tree.get(), "Call Tracer");
    ASSERT_NE(tracer, nullptr);
    EXPECT_EQ(ItemImageIndex(tracer), 1);
    EXPECT_EQ(TTreeNodeSystem::From(tracer)->Kind(), skOptionsTracer);
    EXPECT_EQ(systemTree->SelectOptionsTracerNode(), tracer);
    EXPECT_EQ(systemTree->SelectOptionsAcqusitionNode(), Find(tree.get(), "Acquisition"));
    EXPECT_EQ(TTreeNodeSystem::From(tree->topLevelItem(0))->Kind(), skSystemNode);
}

// ---- the readout tree -----------------------------------------------------------

TEST_F(CameraTrees, TheReadoutTreeShowsMarksAndWritesTheProfilesSetting) {
    Start();
    TZorvikCameraInterface* mono = Cam(0);
    ASSERT_EQ(system->ActiveCamera(), mono);
    readout = MakeAssist<TTreeViewReadout>(tree.get(), 1, &images);
    TTreeViewReadout* r = readout.get();
    // A mark covers the whole path from port over speed to gain, and just those three nodes have
    // image 0. The later checks use positions in this dump, such as 5 for the 33.333 MHz speed and
    // 13 for the Low Noise port.
    EXPECT_EQ(Dump(tree.get()), (TLines{"Readout Port: Normal [0] *",
                                        "  Speed: 50 MHz, 12 bits [-1]",
                                        "    Low [-1]", "    Medium [-1]", "    High [-1]",
                                        "  Speed: 33.333 MHz, 12 bits [-1]",
                                        "    Low [-1]", "    Medium [-1]", "    High [-1]",
                                        "  Speed: 20 MHz, 14 bits [0] *",
                                        "    Low [0] *", "    Medium [-1]", "    High [-1]",
                                        "Readout Port: Low Noise [-1]",
                                        "  Speed: 10 MHz, 16 bits [-1]",
                                        "    Low [-1]", "    Medium [-1]", "    High [-1]",
                                        "  Speed: 1000 kHz, 16 bits [-1]",
                                        "    System Gain 1 [-1]", "    System Gain 2 [-1]"}));
    EXPECT_TRUE(tree->isEnabled());
    EXPECT_EQ(Find(tree.get(), "Readout Port: Normal")->icon(0).cacheKey(), images[0].cacheKey());

    // a gain: marked and written for the profile only
    TZorvikParamReadout* param = Readout(mono);
    // The second High is the one under 33.333 MHz, that is port 0, speed 1, gain 2.
    Click(tree.get(), Find(tree.get(), "High", 1));
    EXPECT_EQ(param->GetValue(1), Entry(mono, 0, 1, 2));
    EXPECT_EQ(Dump(tree.get())[5], "  Speed: 33.333 MHz, 12 bits [0] *");
    EXPECT_EQ(MarkedGain(r), "High");

    // a marked node does nothing (its default speed is another one)
    Click(tree.get(), Find(tree.get(), "Readout Port: Normal"));
    EXPECT_EQ(param->GetValue(1), Entry(mono, 0, 1, 2));

    // a speed: its default gain
    Click(tree.get(), Find(tree.get(), "Speed: 50 MHz, 12 bits"));
    EXPECT_EQ(param->GetValue(1), Entry(mono, 0, 0, 0));
    EXPECT_EQ(MarkedGain(r), "Low");

    // changes made elsewhere: the window's profile moves the mark, another profile does not
    param->SetSource(2, psUser);
    param->SetValue(2, Entry(mono, 1, 1, 1));
    EXPECT_EQ(r->LastLeafNode(), Find(tree.get(), "Low", 0));
    param->SetValue(1, Entry(mono, 1, 1, 1));
    EXPECT_EQ(MarkedGain(r), "System Gain 2");
    EXPECT_EQ(Dump(tree.get())[13], "Readout Port: Low Noise [0] *");
    EXPECT_EQ(Dump(tree.get())[0], "Readout Port: Normal [-1]");

    // another profile re-marks the tree without rebuilding it
    QTreeWidgetItem* first = tree->topLevelItem(0);
    r->SetProfile(0);
    EXPECT_EQ(tree->topLevelItem(0), first);
    // The third Low belongs to the 20 MHz speed, the path that was marked when the tree was first
    // shown.
    EXPECT_EQ(r->LastLeafNode(), Find(tree.get(), "Low", 2)) << "the camera's own setting";

    // closing the camera empties the tree; opening it rebuilds it from the new parameter
    mono->Close();
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_FALSE(tree->isEnabled());
    EXPECT_EQ(r->LastLeafNode(), nullptr);
    mono->Open();
    EXPECT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_TRUE(tree->isEnabled());
    EXPECT_EQ(MarkedGain(r), "Low");
    // Readout() is called again because reopening made a new parameter; the pointer taken earlier
    // is no longer used from here on.
    EXPECT_EQ(r->ParamAs<TZorvikParamReadout>(), Readout(mono));

    // another active camera: its own readout
    system->SetActiveCamera(Cam(1));
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(Dump(tree.get())[0], "Readout Port: Normal [0] *");
}

// The port node is not on the marked path, so a click sets the whole chain below it: first port,
// then its default speed, then that speed's default gain.
TEST_F(CameraTrees, AClickOnAPortWritesItsDefaultsWhileLiveViewRuns) {
    system->Load(false);
    TZorvikCameraInterface* mono = Cam(0);
    mono->Open();
    system->SetActiveCamera(mono);
    mono->LiveView()->SetEnabled(true);
    ASSERT_TRUE(mono->IsLive());
    readout = MakeAssist<TTreeViewReadout>(tree.get(), 1, &images);
    Click(tree.get(), Find(tree.get(), "Readout Port: Low Noise"));
    EXPECT_EQ(Readout(mono)->GetValue(1), Entry(mono, 1, 0, 0)) << "the port's default speed and its default gain";
    EXPECT_EQ(MarkedGain(readout.get()), "Low");
    // While live view runs, the write for profile 1 need not have reached the driver when the
    // click returns, so the test pumps events until the port has changed. Speed and gain are then
    // read without another wait.
    EXPECT_TRUE(PumpUntil([&] { return DriverValue(mono, PARAM_READOUT_PORT) == 1; }));
    EXPECT_EQ(DriverValue(mono, PARAM_SPDTAB_INDEX), 0);
    // The driver counts gains by its own index, so the expected number comes from the entry and
    // not from its position in the list.
    EXPECT_EQ(DriverValue(mono, PARAM_GAIN_INDEX), Entry(mono, 1, 0, 0)->GainIndex());
}

TEST_F(CameraTrees, AClickWhoseDefaultIsMissingKeepsTheMarkAndAFailedWriteIsShown) {
    // the driver refuses the low-noise port's current speed: that port has no default speed
    system->Load(false);
    // The fault is in place only while the camera opens and reads its tables, and it is cleared
    // right after. What the port lacks because of it stays lacking for the rest of the test.
    ASSERT_TRUE(sim->sim_refuse_value("SimCam-2048M", PARAM_SPDTAB_INDEX, 0, 9));
    Cam(0)->Open();
    sim->sim_clear_faults();
    system->SetActiveCamera(Cam(0));
    readout = MakeAssist<TTreeViewReadout>(tree.get(), 0, &images);
    TZorvikParamReadout* param = Readout(Cam(0));
    ASSERT_NE(param, nullptr);
    TZorvikADCInterface* before = param->GetValue(0);
    Click(tree.get(), Find(tree.get(), "Readout Port: Low Noise"));
    // With no default speed there is nothing the click could write, so the value and the mark both
    // stay as they were.
    EXPECT_EQ(param->GetValue(0), before);
    EXPECT_EQ(MarkedGain(readout.get()), "Low") << "the current setting stays marked";

    // profile 0 is written at once; a refused write is shown and the mark follows the camera
    TShownExceptions shown;
    // System Gain 1 belongs to the second speed of the Low Noise port, index 1. Refusing that
    // index makes the write fail after the click has been accepted by the tree.
    ASSERT_TRUE(sim->sim_refuse_value("SimCam-2048M", PARAM_SPDTAB_INDEX, 1, 9));
    Click(tree.get(), Find(tree.get(), "System Gain 1"));
    sim->sim_clear_faults();
    // One message, so the failure is shown once and does not escape from the click.
    EXPECT_EQ(shown.Messages.size(), 1u);
    EXPECT_EQ(param->GetValue(0), before);
    // The second Low, not the third as in the tree of a camera opened without faults. It is still
    // the camera's own setting, as the unchanged value above shows.
    EXPECT_EQ(readout->LastLeafNode(), Find(tree.get(), "Low", 1));
}

TEST_F(CameraTrees, WithoutAReadoutOrForAProfileTheCameraLacksTheTreeIsEmptyAndDisabled) {
    system->Load(false);
    // Without a readable port the camera opens but gets no readout parameter, which is the first
    // of the two cases that must leave the tree empty.
    ASSERT_TRUE(sim->sim_refuse_value("SimCam-2048M", PARAM_READOUT_PORT, 0, 9));
    Cam(0)->Open();
    sim->sim_clear_faults();
    Cam(1)->Open();
    system->SetActiveCamera(Cam(0));
    ASSERT_EQ(Readout(Cam(0)), nullptr);
    readout = MakeAssist<TTreeViewReadout>(tree.get(), 1, &images);
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_FALSE(tree->isEnabled());

    // a profile the camera does not have: the rebuild raises, and its bracket has ended
    system->SetActiveCamera(Cam(1));
    // The tree is filled and enabled again first, so the failure that follows starts from a
    // working state.
    EXPECT_TRUE(tree->isEnabled());
    EXPECT_THROW(readout->SetProfile(9), EArgumentError);
    EXPECT_FALSE(tree->isEnabled());
    EXPECT_EQ(readout->LastLeafNode(), nullptr);
    readout.reset();
    // The constructor raises, so nothing is assigned and readout stays empty. All that the
    // half-made binder had begun must be undone by then: the checks below look at painting,
    // signals and the camera's open event.
    EXPECT_THROW(readout = MakeAssist<TTreeViewReadout>(tree.get(), 9, &images), EArgumentError);
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_FALSE(tree->isEnabled());
    EXPECT_TRUE(tree->updatesEnabled());
    EXPECT_FALSE(tree->signalsBlocked());
    EXPECT_EQ(Cam(1)->OnOpen()->Count(), 1) << "only the system's own relay is left";
}

// ---- the readout window ---------------------------------------------------------

TEST_F(CameraTrees, TheReadoutWindowEditsAProfileOfTheCameraItWasOpenedFor) {
    InstallCameraWindows();
    std::vector<bool> shows;
    // Records the modal flag and shows the form without waiting, so that the test can go on to
    // click in it.
    RegisterZorvikFormShower([&](QWidget* F, bool Modal) {
        shows.push_back(Modal);
        F->show();
    });
    Start();
    form = qobject_cast<TZorvikReadoutForm*>(system->Forms()->Readout());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(system->Forms()->Readout(), form) << "made once";
    EXPECT_EQ(form->windowTitle().toStdString(), "Select Live View Readout Setting");
    EXPECT_EQ(form->size(), QSize(322, 274));
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowStaysOnTopHint)) << "above the main window only";
    // The window types share bits, and Qt::Tool contains those of a dialog, so the type is masked
    // out and compared as a whole rather than tested as a flag.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint) || flags.testFlag(Qt::WindowMaximizeButtonHint));

    // opened for the image profile of the colour camera, not the active one
    TZorvikADCInterface* monoImage = Readout(Cam(0))->GetValue(2);
    // The image profile must hold its own value before the window can change it.
    Readout(Cam(1))->SetSource(2, psUser);
    ShowReadoutForm(2, Cam(1));
    EXPECT_EQ(shows, std::vector<bool>{true});
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle().toStdString(), "Select Image Readout Setting");
    EXPECT_EQ(form->AssistReadout()->Camera(), Cam(1));
    EXPECT_EQ(form->ReadoutTree()->topLevelItemCount(), 1);
    const QString shot = SaveScreenshot(*form, QStringLiteral("readout-window"));
    EXPECT_FALSE(shot.isEmpty());
    QTreeWidget* t = form->ReadoutTree();
    EXPECT_TRUE(t->isEnabled());
    QTreeWidgetItem* high = Find(t, "High", 1);
    ASSERT_NE(high, nullptr);
    t->scrollToItem(high);
    DoubleClick(t, high);
    EXPECT_FALSE(form->isVisible()) << "a double click applies and closes";
    // The second High in this camera's tree is port 0, speed 1, gain 1: here High is the second
    // gain in the list, not the third as on camera 0.
    EXPECT_EQ(Readout(Cam(1))->GetValue(2), Entry(Cam(1), 0, 1, 1));
    EXPECT_EQ(Readout(Cam(0))->GetValue(2), monoImage) << "the active camera is left alone";
    // The camera given to ShowReadoutForm counts only while the window is open. From here on the
    // form follows camera 0 again, so the steps below close and open that one.
    EXPECT_EQ(form->AssistReadout()->Camera(), Cam(0)) << "back to the active camera once hidden";

    // the caption names the profile only while the camera is open
    form->SetProfile(3);
    EXPECT_EQ(form->windowTitle().toStdString(), "Select Movie Readout Setting");
    Cam(0)->Close();
    EXPECT_EQ(form->windowTitle().toStdString(), "Select Readout Setting");
    // The tree pointer taken earlier is still good, because the form is made once and keeps its
    // tree while cameras close and open.
    EXPECT_EQ(t->topLevelItemCount(), 0);
    Cam(0)->Open();
    // The form kept profile 3 while the camera was closed, so the caption returns without another
    // SetProfile.
    EXPECT_EQ(form->windowTitle().toStdString(), "Select Movie Readout Setting");

    // Close and Escape close it
    form->show();
    ribbonclicks::MouseClick(form->CloseBtn());
    EXPECT_FALSE(form->isVisible());
    form->show();
    ribbonclicks::BringToFront(form);  // in front, as the desktop shows it
    // This key goes to the window in front and not to a given widget, so the form has to be there
    // first.
    ribbonclicks::WindowKey(Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->CloseBtn()->text().toStdString(), "Close");
}

}  // namespace
