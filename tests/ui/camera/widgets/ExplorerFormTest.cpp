// "Zorvik Explorer" on the camera system and the simulated driver (three
// cameras), offscreen: the page and binding of every node kind, reached by
// keyboard; ShowProfile and ShowLiveLinksPage; renaming in place; the option
// pages; the tree's pop-up menu with its driver, camera and diagnostics
// commands. A screenshot of every page is saved.

#include <gtest/gtest.h>

#include <QScreen>

#include <QGuiApplication>

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "camera/acquisition/ZorvikCamera.h"
#include "camera/acquisition/ZorvikForms.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "platform/thread/Thread.h"
#include "support/ControlFixture.h"
#include "support/ShownExceptions.h"
#include "support/RibbonClicks.h"
#include "ui/camera/widgets/CameraPopupMenus.h"
#include "ui/camera/widgets/CameraWindows.h"
#include "ui/camera/widgets/ExplorerForm.h"
#include "ui/camera/widgets/ListViews.h"
#include "ui/camera/widgets/SettingsGrids.h"

namespace explorerformtest {
namespace {

using P = TExplorerPage;

std::string S(const QString& Q) { return Q.toStdString(); }

// The item views commit an edit and free its editor through posted events.
void Settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The first node of a kind (for a camera, and a profile when given).
TTreeNodeSystem* FindNode(QTreeWidget* Tree, TTreeNodeSystemKind Kind, TZorvikCameraInterface* Camera = nullptr,
                          std::int32_t Profile = -1) {
    for (QTreeWidgetItemIterator it(Tree); *it; ++it) {
        TTreeNodeSystem* node = TTreeNodeSystem::From(*it);
        if (node && node->Kind() == Kind && (!Camera || node->Camera() == Camera) &&
            (Profile < 0 || node->Profile() == Profile))
            return node;
    }
    return nullptr;
}

int CountNodes(QTreeWidget* Tree, TTreeNodeSystemKind Kind) {
    int n = 0;
    for (QTreeWidgetItemIterator it(Tree); *it; ++it)
        if (TTreeNodeSystem* node = TTreeNodeSystem::From(*it); node && node->Kind() == Kind) ++n;
    return n;
}

std::vector<std::string> MenuTexts(QMenu* Menu) {
    std::vector<std::string> out;
    for (QAction* a : Menu->actions())
        out.push_back(a->isSeparator() ? "-" : S(a->text()) + (a->isEnabled() ? "" : " (off)"));
    return out;
}

QAction* MenuAction(QMenu* Menu, const std::string& Text) {
    for (QAction* a : Menu->actions())
        if (S(a->text()) == Text) return a;
    return nullptr;
}

class Explorer : public CameraControlTest {
protected:
    void SetUp() override {
        CameraControlTest::SetUp();
        InstallCameraWindows();
    }
    void TearDown() override {
        const TZorvikFormKind kinds[] = {TZorvikFormKind::Readout, TZorvikFormKind::Explorer,
                                         TZorvikFormKind::DiagnosticOptions, TZorvikFormKind::DiagnosticScan,
                                         TZorvikFormKind::ErrorList};
        for (TZorvikFormKind k : kinds) RegisterZorvikFormFactory(k, {});
        // without factories the holder hands out only the windows it made
        auto* forms = static_cast<TZorvikForms*>(system->Forms());
        for (TZorvikFormKind k : kinds)
            if (QWidget* form = forms->Form(k)) {
                forms->Forget(form);
                delete form;
            }
        CameraControlTest::TearDown();
    }
    TZorvikExplorerForm* Form() {
        TZorvikExplorerForm* form = ZorvikExplorerForm();
        EXPECT_NE(form, nullptr);
        return form;
    }
    // Opens the tree's menu on a node with a right click on it (Ctrl held or not).
    QMenu* MenuFor(TZorvikExplorerForm* F, QTreeWidgetItem* Node, bool Ctrl = false) {
        QTreeWidget* tree = F->SystemTree();
        F->show();
        F->TreeViewMenu()->hide();
        tree->scrollToItem(Node);
        const QPoint at = tree->visualItemRect(Node).center();
        EXPECT_TRUE(tree->viewport()->rect().contains(at)) << "the node is on screen";
        const Qt::KeyboardModifiers keys = Ctrl ? Qt::ControlModifier : Qt::NoModifier;
        // direct: Ctrl held through the right click is the keyboard's state, aimed at no widget
        if (Ctrl) QTest::keyPress(F->window()->windowHandle(), Qt::Key_Control, keys);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at), keys);
        QApplication::sendEvent(tree->viewport(), &click);
        QApplication::processEvents();
        if (Ctrl) QTest::keyRelease(F->window()->windowHandle(), Qt::Key_Control, keys);  // direct: as above
        EXPECT_EQ(tree->currentItem(), Node) << "the click selects the node";
        return F->TreeViewMenu();
    }
    // Clicks the entry of an open menu.
    static void Click(QMenu* Menu, QAction* Action) {
        ASSERT_TRUE(Menu->isVisible());
        ASSERT_TRUE(Action->isVisible());
        ribbonclicks::MouseClick(Menu, Menu->actionGeometry(Action).center());
        QApplication::processEvents();
        if (Menu->isVisible()) Menu->hide();
    }
    static void Trigger(QMenu* Menu, const std::string& Text) {
        QAction* action = MenuAction(Menu, Text);
        ASSERT_NE(action, nullptr) << Text;
        Click(Menu, action);
    }
    // Turns the camera's live view on and waits for a frame of it, so that
    // the driver has its callback and a stop has one to deregister. A start
    // asked for while an earlier stop still ends gives the driver nothing
    // until that stop is done, and a frame counted meanwhile may be the
    // stopped live view's: the frame counts only once the start is the
    // driver's.
    void LiveWithTheDriver(TZorvikCameraInterface* Camera) {
        auto* zorvik = dynamic_cast<TZorvikCamera*>(Camera);
        ASSERT_NE(zorvik, nullptr);
        Camera->LiveView()->SetEnabled(true);
        ASSERT_TRUE(PumpUntil([&] { return Camera->IsLive() && !zorvik->LiveViewStopping(); }));
        const std::string name = Camera->FactoryName();
        QvSimStats stats{};
        ASSERT_TRUE(sim->sim_stats(name.c_str(), &stats));
        const std::uint64_t before = stats.CallbacksDone;
        ASSERT_TRUE(PumpUntil([&] { return sim->sim_stats(name.c_str(), &stats) && stats.CallbacksDone > before; }));
    }
};

TEST(ExplorerRules, EveryNodeKindHasItsPageAndOnlyCamerasAndUserProfilesAreRenamed) {
    using B = TExplorerBinding;
    struct Case {
        TTreeNodeSystemKind Kind;
        bool Shows;
        P Page;
        B Binding;
    };
    const Case cases[] = {
        {skSystemNode, true, P::System, B::None},
        {skCameraListNode, true, P::CameraList, B::None},
        {skCameraNode, true, P::Camera, B::Camera},
        {skCameraParamListNode, true, P::ParamList, B::CurrentSettings},
        {skCameraPostProcessignNode, true, P::PostProcessingList, B::PostProcessing},
        {skCameraProfileListNode, true, P::ProfileList, B::ProfileList},
        {skCameraProfileNode, true, P::ParamList, B::Profile},
        {skOptionsNode, true, P::Options, B::None},
        {skOptionsAcquisition, true, P::OptionsAcquisition, B::AcquisitionOptions},
        {skOptionsLiveLinks, true, P::OptionsLiveLinks, B::LiveLinkOptions},
        {skOptionsTracer, false, P::System, B::None},
        {skTraceListNode, false, P::System, B::None},
        {skOptionsUnits, false, P::System, B::None},
        {skOptionsLiveView, false, P::System, B::None},
    };
    for (const Case& c : cases) {
        const TExplorerNodeAction a = ExplorerNodeAction(c.Kind);
        EXPECT_EQ(a.Shows, c.Shows) << c.Kind;
        if (!c.Shows) continue;
        EXPECT_EQ(a.Page, c.Page) << c.Kind;
        EXPECT_EQ(a.Binding, c.Binding) << c.Kind;
    }
    EXPECT_TRUE(ExplorerNodeEditable(skCameraNode, 0));
    EXPECT_TRUE(ExplorerNodeEditable(skCameraProfileNode, 2));
    EXPECT_TRUE(ExplorerNodeEditable(skCameraProfileNode, 4));
    EXPECT_FALSE(ExplorerNodeEditable(skCameraProfileNode, 1));
    EXPECT_FALSE(ExplorerNodeEditable(skCameraProfileNode, 0));
    EXPECT_FALSE(ExplorerNodeEditable(skCameraParamListNode, 0));
    EXPECT_FALSE(ExplorerNodeEditable(skSystemNode, 0));
}

TEST_F(Explorer, EveryNodeReachedByKeyboardShowsItsPageAndBindsItsCamera) {
    ZorvikDiagnostics().EnableCallTracing = true;  // the "Call Tracer" node
    system->Load(false);
    Cam(0)->Open();
    Cam(1)->Open();
    TZorvikExplorerForm* form = Form();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(S(form->windowTitle()), "Zorvik Explorer");
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << "above the main window only";
    EXPECT_EQ(form->CurrentPage(), P::Camera);
    EXPECT_TRUE(form->SystemTree()->selectedItems().isEmpty());
    form->resize(900, 560);
    form->show();

    QTreeWidget* tree = form->SystemTree();
    ribbonclicks::KeysTo(tree, Qt::Key_Home);
    std::map<P, bool> shot;
    int visited = 0;
    for (QTreeWidgetItem* previous = nullptr; tree->currentItem() != previous; ribbonclicks::KeysTo(tree, Qt::Key_Down)) {
        previous = tree->currentItem();
        TTreeNodeSystem* node = TTreeNodeSystem::From(previous);
        ASSERT_NE(node, nullptr);
        ++visited;
        const std::string caption = S(node->text(0));
        const TExplorerNodeAction action = ExplorerNodeAction(node->Kind());
        if (!action.Shows) {
            EXPECT_EQ(node->Kind(), skOptionsTracer);
            continue;  // the page stays as it was (checked below)
        }
        EXPECT_EQ(form->CurrentPage(), action.Page) << caption;
        EXPECT_EQ(form->DetailPages()->currentWidget(), form->Page(action.Page));
        TZorvikCameraInterface* camera = node->Camera();
        switch (action.Binding) {
            case TExplorerBinding::Camera:
                EXPECT_EQ(form->AssistCameraIdentity()->Camera(), camera);
                EXPECT_EQ(form->AssistCameraDisplayName()->Camera(), camera);
                EXPECT_EQ(S(form->CameraTitleEdit()->text()), camera->DisplayName());
                EXPECT_EQ(form->CameraIdentityList()->topLevelItemCount(), camera->IsOpen() ? 10 : 0);
                break;
            case TExplorerBinding::CurrentSettings:
                EXPECT_EQ(form->AssistParamGrid()->Camera(), camera);
                EXPECT_EQ(form->AssistParamGrid()->Profile(), 0);
                EXPECT_EQ(S(form->ParamListTitle()->text()), "Current Camera Settings");
                EXPECT_GT(static_cast<int>(form->ParamGrid()->Rows().Rows().size()), 0);
                break;
            case TExplorerBinding::Profile:
                EXPECT_EQ(form->AssistParamGrid()->Camera(), camera);
                EXPECT_EQ(form->AssistParamGrid()->Profile(), node->Profile());
                EXPECT_EQ(S(form->ParamListTitle()->text()),
                          camera->Params()->GetProfileName(node->Profile()) + " Profile");
                break;
            case TExplorerBinding::PostProcessing:
                EXPECT_EQ(form->AssistPostProcessing()->Camera(), camera);
                break;
            case TExplorerBinding::ProfileList:
                EXPECT_EQ(form->AssistListViewProfiles()->Camera(), camera);
                EXPECT_EQ(form->ProfileList()->topLevelItemCount(), camera->Params()->ProfileCount() - 1);
                break;
            default:
                break;
        }
        if (!shot[action.Page]) {
            shot[action.Page] = true;
            const QString name = QStringLiteral("explorer-") + form->Page(action.Page)->objectName();
            EXPECT_FALSE(SaveScreenshot(*form, name).isEmpty());
        }
    }
    EXPECT_EQ(shot.size(), std::size_t(ExplorerPageCount)) << "every page was reached";
    EXPECT_GT(visited, 20);

    // the call tracer node leaves the page as it was
    TTreeNodeSystem* tracer = FindNode(tree, skOptionsTracer);
    ASSERT_NE(tracer, nullptr);
    ribbonclicks::ClickItem(tree, FindNode(tree, skOptionsNode));
    ribbonclicks::ClickItem(tree, tracer);
    EXPECT_EQ(form->CurrentPage(), P::Options);

    // the grid of a node follows its camera, not the active one
    ribbonclicks::ClickItem(tree, FindNode(tree, skCameraPostProcessignNode, Cam(1)));
    system->SetActiveCamera(Cam(0));
    EXPECT_EQ(form->AssistPostProcessing()->Camera(), Cam(1));
}

TEST_F(Explorer, ShowProfileAndShowLiveLinksPageSelectTheirNodeAndPage) {
    system->Load(false);
    TZorvikExplorerForm* form = Form();
    ASSERT_NE(form, nullptr);
    // no active camera: shown, nothing changed
    form->ShowProfile(2);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->CurrentPage(), P::Camera);
    EXPECT_EQ(form->AssistParamGrid()->Camera(), nullptr);

    Cam(1)->Open();
    Cam(1)->SetActiveCamera(true);
    form->hide();
    form->ShowProfile(2);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->CurrentPage(), P::ParamList);
    EXPECT_EQ(form->AssistParamGrid()->Camera(), Cam(1));
    EXPECT_EQ(form->AssistParamGrid()->Profile(), 2);
    EXPECT_EQ(form->SystemTree()->currentItem(), FindNode(form->SystemTree(), skCameraProfileNode, Cam(1), 2));
    const std::string title = Cam(1)->Params()->GetProfileName(2) + " Profile";
    EXPECT_EQ(S(form->ParamListTitle()->text()), title);

    // a profile the camera lacks changes nothing
    for (std::int32_t bad : {-1, Cam(1)->Params()->ProfileCount()}) {
        form->ShowProfile(bad);
        EXPECT_EQ(form->AssistParamGrid()->Profile(), 2);
        EXPECT_EQ(S(form->ParamListTitle()->text()), title);
    }

    // profile 0 has no node: the grid is bound, the title stays
    form->ShowProfile(0);
    EXPECT_EQ(form->AssistParamGrid()->Profile(), 0);
    EXPECT_EQ(S(form->ParamListTitle()->text()), title);

    system->SetLiveLinkAction(llaDisable);
    // open, but left off the screen: the request brings it where it is seen
    // (as much of it on the screen as the screen holds)
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    auto onScreen = [&] {
        const QRect frame = form->frameGeometry();
        return (frame & work).size() == frame.size().boundedTo(work.size());
    };
    form->move(work.right() + 500, work.bottom() + 500);
    ASSERT_TRUE(form->isVisible());
    form->ShowLiveLinksPage();
    EXPECT_TRUE(onScreen());
    form->move(work.left() - form->width() / 2, work.top() + 10);  // half off it
    form->ShowProfile(0);
    EXPECT_TRUE(onScreen());
    form->ShowLiveLinksPage();
    EXPECT_EQ(form->CurrentPage(), P::OptionsLiveLinks);
    EXPECT_EQ(form->SystemTree()->currentItem(), FindNode(form->SystemTree(), skOptionsLiveLinks));
    EXPECT_TRUE(form->LiveLinkDisableRadio()->isChecked());
}

TEST_F(Explorer, CamerasAndUserProfilesAreRenamedInPlace) {
    system->Load(false);
    Cam(0)->Open();
    TZorvikExplorerForm* form = Form();
    ASSERT_NE(form, nullptr);
    form->show();
    QTreeWidget* tree = form->SystemTree();
    auto editor = [&] { return tree->viewport()->findChild<QLineEdit*>(); };
    auto rename = [&](QTreeWidgetItem* Node, const char* Text) {
        // chosen with a click (a click on the chosen node would also edit it,
        // after a double click's time), then F2
        if (tree->currentItem() != Node) ribbonclicks::ClickItem(tree, Node);
        ribbonclicks::KeysTo(tree, Qt::Key_F2);
        QLineEdit* edit = editor();
        if (!edit) return std::string("(no editor)");
        const std::string shown = S(edit->text());
        ribbonclicks::KeysTo(edit, Qt::Key_A, Qt::ControlModifier);
        if (*Text)
            ribbonclicks::TypeKeys(edit, QString::fromUtf8(Text));
        else
            ribbonclicks::KeysTo(edit, Qt::Key_Delete);
        ribbonclicks::KeysTo(edit, Qt::Key_Return);
        Settle();
        return shown;
    };

    TTreeNodeSystem* camera = FindNode(tree, skCameraNode, Cam(0));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(S(camera->text(0)), Cam(0)->LongName());
    const std::string factory = Cam(0)->FactoryName();
    struct Case {
        const char* Typed;
        std::string Name;
    };
    const Case cases[] = {
        {"  Bench  ", "Bench"},
        {"   ", "Bench"},  // blanks restore
        {"", "Bench"},
        {"Left  Arm", "Left  Arm"},
    };
    for (const Case& c : cases) {
        const std::string before = Cam(0)->DisplayName();
        EXPECT_EQ(rename(camera, c.Typed), before) << "the editor shows the display name";
        EXPECT_EQ(Cam(0)->DisplayName(), c.Name) << "'" << c.Typed << "'";
        EXPECT_EQ(S(camera->text(0)), Cam(0)->LongName()) << "the node keeps the long name";
    }
    EXPECT_EQ(Cam(0)->LongName(), "Left  Arm (" + factory + ")");

    TTreeNodeSystem* profile2 = FindNode(tree, skCameraProfileNode, Cam(0), 2);
    ASSERT_NE(profile2, nullptr);
    const std::string old = Cam(0)->Params()->GetProfileName(2);
    EXPECT_EQ(rename(profile2, "  Night  "), old);
    EXPECT_EQ(Cam(0)->Params()->GetProfileName(2), "Night");
    EXPECT_EQ(S(profile2->text(0)), "Night");
    EXPECT_EQ(rename(profile2, "  "), "Night");
    EXPECT_EQ(Cam(0)->Params()->GetProfileName(2), "Night");
    EXPECT_EQ(S(profile2->text(0)), "Night");

    // the live-view profile, the current settings and the system node refuse
    for (QTreeWidgetItem* node : {static_cast<QTreeWidgetItem*>(FindNode(tree, skCameraProfileNode, Cam(0), 1)),
                                  static_cast<QTreeWidgetItem*>(FindNode(tree, skCameraParamListNode, Cam(0))),
                                  static_cast<QTreeWidgetItem*>(FindNode(tree, skSystemNode))}) {
        ASSERT_NE(node, nullptr);
        const std::string caption = S(node->text(0));
        EXPECT_EQ(rename(node, "X"), "(no editor)") << caption;
        EXPECT_EQ(S(node->text(0)), caption);
    }
    ribbonclicks::KeysTo(tree, Qt::Key_F2);  // F2 on the system node: nothing
    EXPECT_EQ(editor(), nullptr);

    // the menu's "Rename %s" starts the editing
    QMenu* menu = MenuFor(form, camera);
    Trigger(menu, "Rename Left  Arm");
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(S(editor()->text()), "Left  Arm");
    ribbonclicks::KeysTo(editor(), Qt::Key_Escape);
    Settle();
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(Cam(0)->DisplayName(), "Left  Arm");
    menu = MenuFor(form, profile2);
    EXPECT_EQ(MenuTexts(menu), (std::vector<std::string>{"Rename Night"}));
}

TEST_F(Explorer, TheOptionPagesWriteAtOnceAndLoadWithoutWriting) {
    TZorvikExplorerForm* form = Form();
    ASSERT_NE(form, nullptr);
    form->show();
    QTreeWidget* tree = form->SystemTree();

    // live links
    system->SetLiveLinkAction(llaUnlinkOnWrite);
    system->SetLiveLinkNotifyAutoUnlink(true);
    ribbonclicks::ClickItem(tree, FindNode(tree, skOptionsLiveLinks));
    EXPECT_EQ(form->CurrentPage(), P::OptionsLiveLinks);
    EXPECT_TRUE(form->LiveLinkUnlinkOnWriteRadio()->isChecked());
    EXPECT_TRUE(form->LiveLinkNotifyCheck()->isEnabled());
    EXPECT_TRUE(form->LiveLinkNotifyCheck()->isChecked());
    ribbonclicks::MouseClick(form->LiveLinkNotifyCheck());
    EXPECT_FALSE(system->LiveLinkNotifyAutoUnlink());
    ribbonclicks::MouseClick(form->LiveLinkTwoWayRadio());
    EXPECT_EQ(system->LiveLinkAction(), llaTwoWayEdit);
    EXPECT_FALSE(form->LiveLinkNotifyCheck()->isEnabled());
    ribbonclicks::MouseClick(form->LiveLinkDisableRadio());
    EXPECT_EQ(system->LiveLinkAction(), llaDisable);
    // changed elsewhere: shown when the node is selected again
    system->SetLiveLinkAction(llaUnlinkOnWrite);
    EXPECT_TRUE(form->LiveLinkDisableRadio()->isChecked());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualItemRect(FindNode(tree, skOptionsLiveLinks)).center());
    EXPECT_TRUE(form->LiveLinkUnlinkOnWriteRadio()->isChecked());
    EXPECT_FALSE(form->LiveLinkDisableRadio()->isChecked());
    EXPECT_FALSE(form->LiveLinkNotifyCheck()->isChecked());

    // acquisition: stored values outside the edits' ranges and tiDropFrames load unchanged
    Store("Auto Exposure", [](TRegistryHelper& r) {
        r.PutInteger("TargetIntensity", 95);
        r.PutInteger("LowLightThreshold", 20);
    });
    system->ReadOptions();
    ASSERT_EQ(system->AutoExposeTarget(), 95);
    system->SetGammaOptions(TGammaOptions{goColor});
    system->SetGammaMono(150);
    system->SetGammaColor(-20);
    system->SetTimeLapseIntegrity(tiDropFrames);
    system->SetTimeLapseNotifyCollision(true);
    log->Take();
    ribbonclicks::ClickItem(tree, FindNode(tree, skOptionsAcquisition));
    EXPECT_EQ(form->CurrentPage(), P::OptionsAcquisition);
    EXPECT_TRUE(log->Take().empty()) << "loading writes nothing";
    EXPECT_EQ(system->GammaMono(), 150);
    EXPECT_FALSE(form->GammaMonoCheck()->isChecked());
    EXPECT_FALSE(form->GammaMonoEdit()->isEnabled());
    EXPECT_FALSE(form->GammaMonoLabel()->isEnabled());
    EXPECT_EQ(S(form->GammaMonoEdit()->text()), "150 %");
    EXPECT_TRUE(form->GammaColorCheck()->isChecked());
    EXPECT_TRUE(form->GammaColorEdit()->isEnabled());
    EXPECT_EQ(form->GammaColorEdit()->value(), -20);
    EXPECT_EQ(S(form->GammaColorEdit()->text()), "-20 %");
    EXPECT_EQ(S(form->AutoExposeTargetEdit()->text()), "95 %");
    EXPECT_EQ(S(form->AutoExposeLowLightEdit()->text()), "20 %");
    EXPECT_FALSE(form->MovieTimeLapseSkipFramesRadio()->isChecked());
    EXPECT_FALSE(form->MovieTimeLapseStopMovieRadio()->isChecked());
    EXPECT_FALSE(form->MovieTimeLapseNotifyCheck()->isEnabled());
    EXPECT_FALSE(form->MovieTimeLapseNotifyCheck()->isVisible());
    ribbonclicks::MouseClick(form->GammaMonoCheck());
    EXPECT_EQ(system->GammaOptions(), (TGammaOptions{goMonochrome, goColor}));
    EXPECT_TRUE(form->GammaMonoEdit()->isEnabled());
    ribbonclicks::MouseClick(form->GammaColorCheck());
    EXPECT_EQ(system->GammaOptions(), TGammaOptions{goMonochrome});
    EXPECT_FALSE(form->GammaColorEdit()->isEnabled());
    // a typed value is written on Enter
    ribbonclicks::KeysTo(form->GammaMonoEdit(), Qt::Key_A, Qt::ControlModifier);
    ribbonclicks::TypeKeys(form->GammaMonoEdit(), QStringLiteral("25"));
    EXPECT_EQ(system->GammaMono(), 150) << "not while typing";
    ribbonclicks::KeysTo(form->GammaMonoEdit(), Qt::Key_Return);
    EXPECT_EQ(system->GammaMono(), 25);
    // an entry outside the range is refused with a message naming the range,
    // and the stored value stays; the arrows from outside go to the nearer end
    struct Range {
        QSpinBox* Edit;
        int Min, Max;
        std::int32_t (TZorvikSystem::*Stored)() const;
    };
    const Range ranges[] = {{form->GammaMonoEdit(), -100, 100, &TZorvikSystem::GammaMono},
                            {form->AutoExposeTargetEdit(), 40, 90, &TZorvikSystem::AutoExposeTarget},
                            {form->AutoExposeLowLightEdit(), 50, 500, &TZorvikSystem::AutoExposeLowLightThreshold}};
    for (const Range& r : ranges) {
        TShownExceptions shown;
        const std::int32_t before = ((*system).*r.Stored)();
        EXPECT_EQ(S(r.Edit->suffix()), " %");
        for (const int entry : {r.Min - 1, r.Max + 1}) {
            ribbonclicks::KeysTo(r.Edit, Qt::Key_A, Qt::ControlModifier);
            ribbonclicks::TypeKeys(r.Edit, QString::fromStdString(std::to_string(entry)));
            ribbonclicks::KeysTo(r.Edit, Qt::Key_Return);
            EXPECT_EQ(((*system).*r.Stored)(), before) << entry;
            EXPECT_EQ(r.Edit->value(), before) << entry;
        }
        ASSERT_EQ(shown.Messages.size(), 2u);
        EXPECT_NE(shown.Messages[0].find(std::to_string(r.Min) + " to " + std::to_string(r.Max)), std::string::npos)
            << shown.Messages[0];
    }
    form->AutoExposeTargetEdit()->stepDown();
    EXPECT_EQ(system->AutoExposeTarget(), 90) << "from 95 to the range's nearer end";
    form->AutoExposeTargetEdit()->stepDown();
    EXPECT_EQ(system->AutoExposeTarget(), 89);
    form->AutoExposeLowLightEdit()->stepUp();
    EXPECT_EQ(system->AutoExposeLowLightThreshold(), 50);
    ribbonclicks::MouseClick(form->MovieTimeLapseStopMovieRadio());
    EXPECT_EQ(system->TimeLapseIntegrity(), tiStopMovie);
    EXPECT_FALSE(form->MovieTimeLapseNotifyCheck()->isEnabled());
    ribbonclicks::MouseClick(form->MovieTimeLapseSkipFramesRadio());
    EXPECT_EQ(system->TimeLapseIntegrity(), tiSkipFrames);
    EXPECT_TRUE(form->MovieTimeLapseNotifyCheck()->isEnabled());
    EXPECT_FALSE(form->MovieTimeLapseStopMovieRadio()->isChecked());
}

TEST_F(Explorer, TheMenusLoadAndUnloadTheDriverAndOpenAndCloseCameras) {
    TShownExceptions shown;
    ZorvikDiagnostics().EnableManualZorvikLoad = true;
    TZorvikExplorerForm* form = Form();
    ASSERT_NE(form, nullptr);
    form->show();
    QTreeWidget* tree = form->SystemTree();
    TTreeNodeSystem* systemNode = FindNode(tree, skSystemNode);
    TTreeNodeSystem* camerasNode = FindNode(tree, skCameraListNode);

    // the driver path decides whether the load item is offered
    const std::string driver = system->DriverName();
    system->SetDriverName("/nonexistent/libzorvik64.so");
    EXPECT_EQ(MenuTexts(MenuFor(form, systemNode)),
              (std::vector<std::string>{"Load Camera Driver (Path to Driver Invalid) (off)"}));
    system->SetDriverName("");
    EXPECT_EQ(MenuTexts(MenuFor(form, systemNode)),
              (std::vector<std::string>{"Load Camera Driver (Path to Driver Undefined) (off)"}));
    system->SetDriverName(driver);
    ZorvikDiagnostics().EnableManualZorvikLoad = false;
    EXPECT_TRUE(MenuTexts(MenuFor(form, systemNode)).empty());
    ZorvikDiagnostics().EnableManualZorvikLoad = true;
    Trigger(MenuFor(form, systemNode), "Load Camera Driver");
    ASSERT_TRUE(system->Loaded());
    EXPECT_EQ(CountNodes(tree, skCameraNode), 3);
    EXPECT_EQ(form->CameraList()->topLevelItemCount(), 3);

    // a right click selects the node under the mouse and opens its menu
    TTreeNodeSystem* second = FindNode(tree, skCameraNode, Cam(1));
    ribbonclicks::RightClick(tree->viewport(), tree->visualItemRect(second).center());
    EXPECT_EQ(tree->currentItem(), second);
    EXPECT_EQ(form->CurrentPage(), P::Camera);
    EXPECT_TRUE(form->TreeViewMenu()->isVisible());
    EXPECT_EQ(MenuTexts(form->TreeViewMenu()),
              (std::vector<std::string>{"Open " + Cam(1)->DisplayName(), "-", "Rename " + Cam(1)->DisplayName()}));
    form->TreeViewMenu()->close();
    ribbonclicks::RightClick(tree->viewport(), QPoint(5, tree->viewport()->height() - 2));  // below the nodes
    EXPECT_TRUE(tree->selectedItems().isEmpty());
    EXPECT_TRUE(form->TreeViewMenu()->actions().isEmpty());
    form->TreeViewMenu()->close();

    // "Open Cameras" makes the first camera active when none is
    EXPECT_EQ(MenuTexts(MenuFor(form, camerasNode)), (std::vector<std::string>{"Open Cameras"}));
    Trigger(MenuFor(form, camerasNode), "Open Cameras");
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Cam(i)->IsOpen());
    EXPECT_EQ(system->ActiveCamera(), Cam(0));
    EXPECT_EQ(MenuTexts(MenuFor(form, camerasNode)), (std::vector<std::string>{"Close Cameras"}));
    Trigger(MenuFor(form, FindNode(tree, skCameraNode, Cam(1))), "Close " + Cam(1)->DisplayName());
    EXPECT_FALSE(Cam(1)->IsOpen());
    // closed once the driver let go of it, the window running meanwhile
    ASSERT_TRUE(PumpUntil([&] { return Cam(1)->States() == TCameraStates{csClosed}; }));
    EXPECT_EQ(MenuTexts(MenuFor(form, camerasNode)), (std::vector<std::string>{"Open Cameras", "Close Cameras"}));
    system->SetActiveCamera(Cam(2));
    Trigger(MenuFor(form, camerasNode), "Open Cameras");
    EXPECT_TRUE(Cam(1)->IsOpen());
    EXPECT_EQ(system->ActiveCamera(), Cam(2)) << "an active camera stays";
    Trigger(MenuFor(form, camerasNode), "Close Cameras");
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(Cam(i)->IsOpen());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(PumpUntil([&] { return Cam(i)->States() == TCameraStates{csClosed}; }));

    // "Open %s" opens the camera and makes it active
    TTreeNodeSystem* cameraNode = FindNode(tree, skCameraNode, Cam(1));
    EXPECT_EQ(MenuTexts(MenuFor(form, cameraNode)),
              (std::vector<std::string>{"Open " + Cam(1)->DisplayName(), "-", "Rename " + Cam(1)->DisplayName()}));
    Trigger(MenuFor(form, cameraNode), "Open " + Cam(1)->DisplayName());
    EXPECT_TRUE(Cam(1)->IsOpen());
    EXPECT_EQ(system->ActiveCamera(), Cam(1));

    // a grid bound to a camera follows it going and coming back
    ribbonclicks::ClickItem(tree, FindNode(tree, skCameraParamListNode, Cam(1)));
    EXPECT_GT(static_cast<int>(form->ParamGrid()->Rows().Rows().size()), 0);
    Trigger(MenuFor(form, systemNode), "Unload Camera Driver");
    // unloaded once the open camera has closed, the window running meanwhile
    ASSERT_TRUE(PumpUntil([&] { return !system->Loaded(); }));
    EXPECT_EQ(CountNodes(tree, skCameraNode), 0);
    EXPECT_EQ(form->CameraList()->topLevelItemCount(), 0);
    EXPECT_EQ(static_cast<int>(form->ParamGrid()->Rows().Rows().size()), 0);
    EXPECT_EQ(form->AssistParamGrid()->Camera(), nullptr);
    Trigger(MenuFor(form, systemNode), "Load Camera Driver");
    EXPECT_EQ(CountNodes(tree, skCameraNode), 3);
    EXPECT_EQ(form->CameraList()->topLevelItemCount(), 3);
    Trigger(MenuFor(form, FindNode(tree, skCameraNode, Cam(0))), "Open " + Cam(0)->DisplayName());
    ribbonclicks::ClickItem(tree, FindNode(tree, skCameraParamListNode, Cam(0)));
    EXPECT_EQ(form->AssistParamGrid()->Camera(), Cam(0));
    EXPECT_GT(static_cast<int>(form->ParamGrid()->Rows().Rows().size()), 0);

    // an item of a menu that stayed open while its camera went does nothing
    QMenu* stale = MenuFor(form, FindNode(tree, skCameraNode, Cam(0)));
    QAction* close = MenuAction(stale, "Close " + Cam(0)->DisplayName());
    ASSERT_NE(close, nullptr);
    system->Unload();
    Click(stale, close);
    ASSERT_TRUE(PumpUntil([&] { return !system->Loaded(); }));
    EXPECT_TRUE(shown.Messages.empty());
}

// Close <camera> in the explorer while the driver holds a frame callback of
// the camera's movie back: the window goes on at once, the camera shows that
// it is closing, and once the driver lets go it is closed, its movie
// delivered with the frames it took, without a word.
TEST_F(Explorer, CloseMyCameraWhileTheDriverHoldsACallbackLeavesTheWindowRunning) {
    class TMovies : public TObject {
    public:
        explicit TMovies(TZorvikCameraInterface* ACamera) : FCamera(ACamera) {
            FCamera->OnMovie()->Add(this, &TMovies::Movie);
        }
        ~TMovies() override { FCamera->OnMovie()->Remove(this, &TMovies::Movie); }
        int Count = 0;
        std::int32_t Frames = 0;

    private:
        void Movie(TZorvikCameraInterface*, TArray Movie, TFrameContext, bool&) {
            ++Count;
            Frames = Movie.ZSize();
        }
        TZorvikCameraInterface* FCamera;
    };
    TShownExceptions shown;
    ZorvikDiagnostics().EnableManualZorvikLoad = true;
    TZorvikExplorerForm* form = Form();
    ASSERT_NE(form, nullptr);
    form->show();
    QTreeWidget* tree = form->SystemTree();
    Trigger(MenuFor(form, FindNode(tree, skSystemNode)), "Load Camera Driver");
    ASSERT_TRUE(system->Loaded());
    TZorvikCameraInterface* camera = Cam(0);
    const std::string name = camera->FactoryName();
    Trigger(MenuFor(form, FindNode(tree, skCameraNode, camera)), "Open " + camera->DisplayName());
    ASSERT_TRUE(camera->IsOpen());
    auto params = camera->Params();
    dynamic_cast<TZorvikParamMovieMethod*>(params->FindParam(TZorvikParamMovieMethod::Identity))->SetValue(3, mmUnlimited);
    dynamic_cast<TZorvikParamMovieTrigger*>(params->FindParam(TZorvikParamMovieTrigger::Identity))->SetValue(3, ftNoDelay);
    dynamic_cast<TZorvikParamExposureTime*>(params->FindParam(TZorvikParamExposureTime::Identity))
        ->SetValue(3, 1'000'000);
    TMovies movies(camera);
    QvSimStats stats{};
    ASSERT_TRUE(sim->sim_stats(name.c_str(), &stats));
    const std::uint64_t before = stats.CallbacksDone;
    camera->AcquireMovie(3, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return sim->sim_stats(name.c_str(), &stats) && stats.CallbacksDone >= before + 3; }));
    ASSERT_EQ(sim->sim_hold(name.c_str(), 2, 1), 1);
    ASSERT_TRUE(WaitWithoutDelivering([&] { return sim->sim_stats(name.c_str(), &stats) && stats.Held >= 1; }));

    Trigger(MenuFor(form, FindNode(tree, skCameraNode, camera)), "Close " + camera->DisplayName());
    EXPECT_FALSE(camera->IsOpen());
    EXPECT_TRUE(camera->States().Contains(csClosing));
    std::atomic<bool> ran{false};
    QueueMainThreadMethod(this, [&] { ran = true; });
    EXPECT_TRUE(PumpUntil([&] { return ran.load(); }));
    ASSERT_TRUE(sim->sim_stats(name.c_str(), &stats));
    EXPECT_GE(stats.Held, 1u) << "the driver held on while the window ran";
    EXPECT_TRUE(camera->States().Contains(csClosing));

    ASSERT_EQ(sim->sim_hold(name.c_str(), 2, 0), 1);
    ASSERT_TRUE(PumpUntil([&] { return camera->States() == TCameraStates{csClosed}; }));
    while (CheckSynchronize(20)) {
    }
    EXPECT_EQ(movies.Count, 1);
    EXPECT_GE(movies.Frames, 2);
    EXPECT_TRUE(shown.Messages.empty());
    EXPECT_TRUE(presenter.Titles.empty());
    // and it opens again through the same menu
    Trigger(MenuFor(form, FindNode(tree, skCameraNode, camera)), "Open " + camera->DisplayName());
    EXPECT_TRUE(camera->IsOpen());
}

// Unload Camera Driver while the driver holds back the deregistration of a
// camera's live view: the window goes on at once, the explorer shows the
// driver unloading and takes no command on it or its cameras; once the driver
// lets go the cameras are deleted and the driver unloaded. A Load or Unload
// asked for meanwhile is what holds at the end.
TEST_F(Explorer, UnloadWhileTheDriverHoldsADeregistrationLeavesTheWindowRunning) {
    struct Case {
        const char* Name;
        std::function<void()> Meanwhile;
        bool LoadedAfter;
    };
    const Case cases[] = {
        {"nothing meanwhile", [] {}, false},
        {"a second unload", [&] { system->Unload(); }, false},
        {"a load", [&] { system->Load(false); }, true},
        {"a load, then an unload", [&] {
             system->Load(false);
             system->Unload();
         },
         false},
    };
    TShownExceptions shown;
    ZorvikDiagnostics().EnableManualZorvikLoad = true;
    TZorvikExplorerForm* form = Form();
    ASSERT_NE(form, nullptr);
    form->show();
    QTreeWidget* tree = form->SystemTree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!system->Loaded()) Trigger(MenuFor(form, FindNode(tree, skSystemNode)), "Load Camera Driver");
        ASSERT_TRUE(system->Loaded());
        // the second camera closes at once, the first only when the driver lets go
        TZorvikCameraInterface* camera = Cam(0);
        TZorvikCameraInterface* other = Cam(1);
        // The last case's unload kept its live view for this load: opened,
        // the camera would start it, and becoming active would stop it again
        // (the camera active before had none). Every case starts without.
        camera->LiveView()->SetEnabled(false);
        Trigger(MenuFor(form, FindNode(tree, skCameraNode, other)), "Open " + other->DisplayName());
        Trigger(MenuFor(form, FindNode(tree, skCameraNode, camera)), "Open " + camera->DisplayName());
        ASSERT_EQ(system->ActiveCamera(), camera);
        ASSERT_FALSE(camera->IsLive());
        const std::string name = camera->FactoryName();
        QvSimStats stats{};
        ASSERT_NO_FATAL_FAILURE(LiveWithTheDriver(camera));
        ASSERT_EQ(sim->sim_hold(name.c_str(), 4, 1), 1);
        log->Take();

        Trigger(MenuFor(form, FindNode(tree, skSystemNode)), "Unload Camera Driver");
        EXPECT_FALSE(camera->IsOpen());
        EXPECT_TRUE(system->Unloading());
        std::atomic<bool> ran{false};
        QueueMainThreadMethod(this, [&] { ran = true; });
        EXPECT_TRUE(PumpUntil([&] { return ran.load(); }));
        ASSERT_TRUE(
            PumpUntil([&] { return sim->sim_stats(name.c_str(), &stats) && stats.HeldDeregistrations >= 1; }));
        ASSERT_TRUE(PumpUntil([&] { return other->States() == TCameraStates{csClosed}; }));
        EXPECT_TRUE(system->Loaded());
        EXPECT_TRUE(system->Unloading()) << "the driver held on while the window ran";
        EXPECT_TRUE(camera->States().Contains(csClosing));
        EXPECT_EQ(CountNodes(tree, skCameraNode), 3) << "the cameras stay until they have closed";
        EXPECT_EQ(MenuTexts(MenuFor(form, FindNode(tree, skSystemNode))),
                  (std::vector<std::string>{"Unloading Camera Driver... (off)"}));
        EXPECT_TRUE(MenuTexts(MenuFor(form, FindNode(tree, skCameraListNode))).empty());
        QMenu* menu = MenuFor(form, FindNode(tree, skCameraNode, other));
        EXPECT_EQ(MenuTexts(menu), (std::vector<std::string>{"Open " + other->DisplayName() + " (off)", "-",
                                                             "Rename " + other->DisplayName()}));
        menu->hide();
        c.Meanwhile();
        EXPECT_TRUE(system->Loaded());
        EXPECT_TRUE(system->Unloading());

        ASSERT_EQ(sim->sim_hold(name.c_str(), 4, 0), 1);
        ASSERT_TRUE(PumpUntil([&] { return !system->Unloading(); }));
        while (CheckSynchronize(20)) {
        }
        EXPECT_EQ(system->Loaded(), c.LoadedAfter);
        std::vector<std::string> expected = {"OnCameraClosing",
                                             "OnCameraClose",
                                             "OnCameraClosing",
                                             "OnCameraClose",
                                             "OnActiveCameraChange(none)",
                                             "OnCameraDeleting",
                                             "OnCameraDeleting",
                                             "OnCameraDeleting",
                                             "OnUnloading",
                                             "OnUnload"};
        if (c.LoadedAfter)
            expected.insert(expected.end(), {"OnDriverLoading", "OnLoad", "OnCameraAdd", "OnCameraAdd", "OnCameraAdd"});
        EXPECT_EQ(log->Take(), expected);
        EXPECT_EQ(CountNodes(tree, skCameraNode), c.LoadedAfter ? 3 : 0);
        EXPECT_EQ(form->CameraList()->topLevelItemCount(), c.LoadedAfter ? 3 : 0);
        EXPECT_TRUE(shown.Messages.empty());
        if (system->Loaded()) {
            system->Unload();
            ASSERT_TRUE(PumpUntil([&] { return !system->Loaded(); }));
        }
    }
}

// Another camera made active (a double click in the camera list) while the
// driver holds back the deregistration of the old camera's live view or still
// capture: the window goes on at once and the new camera takes live view; the
// old one ends what it did once the driver lets go, delivering nothing. A
// still capture that still waits for live view's stop (the driver holding that
// stop's deregistration) is dropped with the switch: it never starts.
TEST_F(Explorer, SwitchingCamerasWhileTheDriverHoldsTheOldOnesEndLeavesTheWindowRunning) {
    enum class TUnderWay { LiveView, Still, StillWaitingForLiveViewsStop };
    class TStills : public TObject {
    public:
        explicit TStills(TZorvikCameraInterface* C) : FCamera(C) { C->OnImageFrame()->Add(this, &TStills::Frame); }
        ~TStills() override { FCamera->OnImageFrame()->Remove(this, &TStills::Frame); }
        int Frames = 0;

    private:
        void Frame(TZorvikCameraInterface*, TArray, TFrameContext, bool&) { ++Frames; }
        TZorvikCameraInterface* FCamera;
    };
    TShownExceptions shown;
    TZorvikExplorerForm* form = Form();
    ASSERT_NE(form, nullptr);
    form->show();
    QTreeWidget* tree = form->SystemTree();
    QTreeWidget* list = form->CameraList();
    ZorvikDiagnostics().EnableManualZorvikLoad = true;
    if (!system->Loaded()) Trigger(MenuFor(form, FindNode(tree, skSystemNode)), "Load Camera Driver");
    ASSERT_TRUE(system->Loaded());
    TZorvikCameraInterface* camera = Cam(0);
    TZorvikCameraInterface* other = Cam(1);
    auto* zorvik = dynamic_cast<TZorvikCamera*>(camera);
    ASSERT_NE(zorvik, nullptr);
    const std::string name = camera->FactoryName();
    auto stills = std::make_unique<TStills>(camera);
    for (const TUnderWay underWay : {TUnderWay::LiveView, TUnderWay::Still, TUnderWay::StillWaitingForLiveViewsStop}) {
        SCOPED_TRACE(underWay == TUnderWay::LiveView ? "live view"
                     : underWay == TUnderWay::Still  ? "a still capture under way"
                                                     : "a still capture waiting for live view's stop");
        if (!other->IsOpen()) Trigger(MenuFor(form, FindNode(tree, skCameraNode, other)), "Open " + other->DisplayName());
        if (!camera->IsOpen()) Trigger(MenuFor(form, FindNode(tree, skCameraNode, camera)), "Open " + camera->DisplayName());
        system->SetActiveCamera(camera);
        ASSERT_EQ(system->ActiveCamera(), camera);
        QvSimStats stats{};
        ASSERT_NO_FATAL_FAILURE(LiveWithTheDriver(camera));
        if (underWay != TUnderWay::LiveView) {
            // an exposure of an hour: no frame comes while the test runs, however slow the machine
            auto* exposure =
                dynamic_cast<TZorvikParamExposureTime*>(camera->Params()->FindParam(TZorvikParamExposureTime::Identity));
            exposure->SetValue(2, 3'600'000'000'000);
            ASSERT_EQ(exposure->GetValue(2), 3'600'000'000'000);
            // held here, the deregistration is live view's, and the capture waits for it
            if (underWay == TUnderWay::StillWaitingForLiveViewsStop) {
                ASSERT_EQ(sim->sim_hold(name.c_str(), 4, 1), 1);
            }
            camera->AcquireImage(2, nullptr);
            ASSERT_TRUE(camera->IsAcquiring());
            // The capture gives the driver its callback once live view's stop
            // has ended: only then is there a deregistration of its own to hold.
            if (underWay == TUnderWay::Still) {
                ASSERT_TRUE(PumpUntil([&] { return !zorvik->LiveViewStopping(); }));
            } else {
                ASSERT_TRUE(zorvik->LiveViewStopping());
            }
            ASSERT_TRUE(camera->IsAcquiring());
        }
        ASSERT_EQ(sim->sim_hold(name.c_str(), 4, 1), 1);

        // the camera list's page, then a double click on the other camera
        ribbonclicks::ClickItem(tree, FindNode(tree, skCameraListNode));
        ASSERT_TRUE(list->isVisible());
        QTreeWidgetItem* item = nullptr;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0).toStdString() == other->DisplayName()) item = list->topLevelItem(i);
        ASSERT_NE(item, nullptr);
        ribbonclicks::MouseDoubleClick(list->viewport(), list->visualItemRect(item).center());
        EXPECT_EQ(system->ActiveCamera(), other);
        std::atomic<bool> ran{false};
        QueueMainThreadMethod(this, [&] { ran = true; });
        EXPECT_TRUE(PumpUntil([&] { return ran.load(); }));
        ASSERT_TRUE(
            PumpUntil([&] { return sim->sim_stats(name.c_str(), &stats) && stats.HeldDeregistrations >= 1; }));
        EXPECT_TRUE(other->IsLive()) << "the new camera took live view while the old one's driver held on";
        EXPECT_FALSE(camera->IsLive());

        ASSERT_EQ(sim->sim_hold(name.c_str(), 4, 0), 1);
        ASSERT_TRUE(PumpUntil([&] { return !camera->IsAcquiring() && !camera->IsBusy(); }));
        // what was queued meanwhile has run (the other camera's live view
        // keeps the queue from ever running empty)
        std::atomic<bool> drained{false};
        QueueMainThreadMethod(this, [&] { drained = true; });
        ASSERT_TRUE(PumpUntil([&] { return drained.load(); }));
        EXPECT_FALSE(camera->IsLive());
        EXPECT_TRUE(other->IsLive());
        EXPECT_EQ(stills->Frames, 0) << "a dropped capture does not start once the driver lets go";
        EXPECT_TRUE(shown.Messages.empty());
        other->LiveView()->SetEnabled(false);
    }
    stills.reset();
    system->Unload();
    ASSERT_TRUE(PumpUntil([&] { return !system->Loaded(); }));
}

TEST_F(Explorer, CtrlOffersTheDiagnosticsSwitchWhichTheNextStartupReads) {
    TZorvikExplorerForm* form = Form();
    ASSERT_NE(form, nullptr);
    QTreeWidget* tree = form->SystemTree();
    TTreeNodeSystem* systemNode = FindNode(tree, skSystemNode);
    EXPECT_TRUE(MenuTexts(MenuFor(form, systemNode, false)).empty());
    QMenu* menu = MenuFor(form, systemNode, true);
    ASSERT_EQ(MenuTexts(menu), (std::vector<std::string>{"Enable Diagnostics on Next Launch"}));
    QAction* item = menu->actions()[0];
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked());
    Click(menu, item);
    EXPECT_TRUE(ZorvikDiagnostics().Enabled);
    EXPECT_TRUE(item->isChecked());
    auto stored = [&] {
        TRegistryHelper reg;
        EXPECT_TRUE(reg.OpenKey(system->GetRegistryKey(prkDiagnostics), false));
        return reg.GetBool("Enabled", false);
    };
    EXPECT_TRUE(stored()) << "written at once";

    // the next start reads the stored switches and asks for them
    Store("Diagnostics", [](TRegistryHelper& r) { r.PutBool("EnableManualZorvikLoad", true); });
    Store("Startup", [](TRegistryHelper& r) { r.PutBool("AutoLoadDriver", false); });
    ZorvikDiagnostics() = TZorvikDiagnosticSwitches();
    std::vector<std::pair<QWidget*, bool>> shownForms;
    RegisterZorvikFormShower([&](QWidget* F, bool Modal) { shownForms.emplace_back(F, Modal); });
    system->Startup();
    ASSERT_EQ(shownForms.size(), 1u);
    EXPECT_EQ(shownForms[0].first, system->Forms()->DiagnosticOptions());
    EXPECT_TRUE(shownForms[0].second);
    EXPECT_TRUE(ZorvikDiagnostics().EnableManualZorvikLoad);

    // checked while enabled; clicking writes false
    menu = MenuFor(form, systemNode, true);
    ASSERT_EQ(MenuTexts(menu), (std::vector<std::string>{"Load Camera Driver", "Enable Diagnostics on Next Launch"}));
    EXPECT_TRUE(menu->actions()[1]->isChecked());
    Click(menu, menu->actions()[1]);
    EXPECT_FALSE(ZorvikDiagnostics().Enabled);
    EXPECT_FALSE(menu->actions()[1]->isChecked());
    EXPECT_FALSE(stored());
}

}  // namespace
}  // namespace explorerformtest
