// The main window's pictures and its ribbon at the smallest screen it is made
// for: every image index the program uses shows its command at every size,
// the items the table gives no index show one too, and at 1280 x 800 every
// group of every tab is reached without scrolling (the groups that do not
// fit collapse into drop-downs).

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "MainRibbonFixture.h"
#include "app/widgets/MainImages.h"
#include "platform/widgets/BarItems.h"
#include "platform/widgets/ProgramIcons.h"
#include "support/TempFolder.h"
#include "support/RibbonClicks.h"
#include "ui/camera/widgets/BackstageCamera.h"
#include "ui/camera/widgets/LiveLinkControls.h"
#include "ui/camera/widgets/RibbonDropDowns.h"

namespace apptest {
namespace {

bool Draws(const QIcon& Icon, int Size) {
    const QImage image = Icon.pixmap(QSize(Size, Size)).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.size() != QSize(Size, Size)) return false;
    int covered = 0;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
            if (qAlpha(image.pixel(x, y)) > 32) ++covered;
    return covered > Size * Size / 50;  // thin line pictures (undo, redo) cover little
}

using MainImagesTest = MainRibbonTest;

TEST_F(MainImagesTest, EveryImageIndexTheProgramUsesShowsItsCommand) {
    // the item table's indexes, the document and window-list pictures, the camera controls' states
    std::set<int> used = {0, 1, 2, 3, 4, 5, 45, 83, 89, 115, BackstageCameraImageIndex,
                          ColorOutputImageIndex, ColorOutputImageIndex + 1, ColorOutputImageIndex + 2,
                          DataDestinationFolderImageIndex, DataDestinationMemoryImageIndex,
                          LiveLinkImageIndex, LiveLinkDefaultImageIndex, LiveLinkNoChangeImageIndex};
    for (const TRibbonItemRow& row : MainRibbonItems())
        if (row.ImageIndex >= 0) used.insert(row.ImageIndex);
    ASSERT_LT(*used.rbegin(), RibbonImageCount);
    ASSERT_EQ(RibbonImages().size(), RibbonImageCount);
    ASSERT_EQ(LargeImageList().size(), RibbonImageCount);
    for (int index : used) {
        SCOPED_TRACE(index);
        const TImageSource source = RibbonImageSource(index);
        EXPECT_TRUE(*source.ThemeName || *source.OwnName) << "no picture chosen";
        if (*source.OwnName) {
            EXPECT_FALSE(OwnIcon(source.OwnName).isNull()) << source.OwnName;
        }
        for (int size : {16, 32, 48}) EXPECT_TRUE(Draws(RibbonImages()[index], size)) << size;
        EXPECT_TRUE(Draws(LargeImageList()[index], 48));
        // not the plate of the last fallback
        EXPECT_NE(RibbonImages()[index].pixmap(QSize(32, 32)).toImage(),
                  DrawnImage(index, 32).pixmap(QSize(32, 32)).toImage());
    }
    for (int alert = 0; alert < 4; ++alert) EXPECT_TRUE(Draws(AlertImages().value(alert), 32)) << alert;
    for (int kind : {1, 2}) EXPECT_TRUE(Draws(StatusImages().value(kind), 16)) << kind;

    // the commands the table gives no index
    using namespace RibbonItem;
    for (ribbonclicks::TItemName name :
         ribbonclicks::Names({QuickUndoBtn, QuickRedoBtn, SaveBtn, PublishBtn, CutBtn, CopyBtn, PasteBtn, PasteNewBtn,
                              CropBtn, DeleteBtn, RotateLeftBtn, FlipVertBtn, ToolZoomBtn, ToolROIBtn, AutoScaleBarBtn,
                              HistogramBtn, ProfileBtn, FitToWindowBtn, FitToImageBtn, CloseAllBtn})) {
        SCOPED_TRACE(name.Name);
        const TImageSource source = CommandImageSource(name.Text());
        EXPECT_TRUE(*source.ThemeName || *source.OwnName);
        QAction* item = Host->Ribbon->FindItem(name.Text());
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(Draws(item->icon(), 16));
        EXPECT_TRUE(Draws(item->icon(), 32));
    }
    // an item with an index keeps the picture of its index
    EXPECT_EQ(BarItemImageIndex(Host->Form->Items().Get(RibbonItem::QuickOpenBtn)), 109);
}

// The document window's menu (its image indexes are fixed by the menu)
// shows each command's picture: the ribbon twin's where the command has one,
// each its own, none the drawn plate of the last fallback.
TEST_F(MainImagesTest, TheDocumentMenuShowsThePictureOfEachCommand) {
    const auto picture = [](const QIcon& Icon) { return Icon.pixmap(QSize(16, 16)).toImage(); };
    const QIcon none;
    struct Row {
        int Index;
        const char* Command;
        const char* RibbonTwin;  // null: compared with TwinPicture
        const QIcon& TwinPicture;
    };
    const Row rows[] = {
        {3, "Fit Image to Window", "FitToWindowBtn", none},
        {4, "Fit Window to Image", "FitToImageBtn", none},
        {5, "Actual Size", "ToolZoomBtn", none},
        {8, "Add Scale Bar", "AutoScaleBarBtn", none},
        {9, "Publish Image", "PublishBtn", none},
        {14, "Play Movie", "PlayPauseBtn", none},
        {15, "Pause Movie", nullptr, RibbonImages()[4]},
        {16, "Fit ROI to Window", "FitToROIBtn", none},
        {17, "Save As...", nullptr, none},
    };
    std::vector<QImage> seen;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Command);
        const QIcon icon = Host->Form->AltImage(row.Index);
        ASSERT_TRUE(Draws(icon, 16));
        EXPECT_NE(picture(icon), picture(DrawnImage(row.Index, 16))) << "the drawn plate";
        if (row.RibbonTwin) {
            QAction* twin = Host->Ribbon->FindItem(QLatin1String(row.RibbonTwin));
            ASSERT_NE(twin, nullptr);
            EXPECT_EQ(picture(icon), picture(twin->icon()));
        } else if (!row.TwinPicture.isNull()) {
            EXPECT_EQ(picture(icon), picture(row.TwinPicture));
        } else {
            EXPECT_STREQ(AltImageSource(row.Index).ThemeName, CommandImageSource("SaveAsCmd").ThemeName);
        }
        for (const QImage& other : seen) EXPECT_NE(picture(icon), other) << "a picture shared with another entry";
        seen.push_back(picture(icon));
    }
}

// Commands side by side in one group, or doing different things on one
// subject, show pictures of their own, not one shared picture.
TEST_F(MainImagesTest, TheScaleCommandsShowPicturesOfTheirOwn) {
    using namespace RibbonItem;
    const std::vector<ribbonclicks::TItemName> names = ribbonclicks::Names(
        {ToolScaleBtn, AdjustScaleBtn, EditScaleBtn, AutoScaleBarBtn, SelectScaleBarBtn, ManualScaleBarBtn});
    std::vector<QImage> pictures;
    for (ribbonclicks::TItemName name : names) {
        SCOPED_TRACE(name.Name);
        QAction* item = Host->Ribbon->FindItem(name.Text());
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(Draws(item->icon(), 32));
        const QImage picture = item->icon().pixmap(QSize(32, 32)).toImage();
        for (std::size_t i = 0; i < pictures.size(); ++i)
            EXPECT_NE(picture, pictures[i]) << "the same picture as " << names[i];
        pictures.push_back(picture);
    }
}

TEST_F(MainImagesTest, AtTwelveEightyByEightHundredEveryGroupIsReachedWithoutScrolling) {
    TRibbonFrame* ribbon = Host->Ribbon;
    QSignalSpy collapsed(ribbon, &TRibbonFrame::GroupCollapsed);
    Host->Main.resize(1280, 800);
    QCoreApplication::processEvents();
    auto* scroller = ribbon->findChild<QScrollArea*>(QStringLiteral("PageScroller"));
    ASSERT_NE(scroller, nullptr);
    for (int t = 0; t < ribbon->TabCount(); ++t) {
        TRibbonTab* tab = ribbon->Tab(t);
        SCOPED_TRACE(tab->objectName().toStdString());
        if (tab->Context()) tab->Context()->SetVisible(true);
        tab->SetActive(true);
        QTRY_COMPARE(scroller->horizontalScrollBar()->maximum(), 0);
        QTest::qWait(1);  // the fit that the last layout change asked for
        QCoreApplication::processEvents();
        EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), 0);
        for (TRibbonGroup* group : tab->Groups()) {
            if (group->isHidden()) continue;
            SCOPED_TRACE(group->objectName().toStdString());
            QWidget* shown = group->Collapsed() ? static_cast<QWidget*>(group->CollapsedButton()) : group;
            EXPECT_TRUE(shown->isVisible());
            const QRect place(shown->mapTo(scroller->viewport(), QPoint(0, 0)), shown->size());
            EXPECT_GE(place.left(), 0);
            EXPECT_LE(place.right(), scroller->viewport()->width());
        }
        SaveScreenshot(Host->Main, QStringLiteral("main-1280-") + tab->objectName());
    }
    // the view's windows group, off screen before, is reached through its drop-down
    TRibbonTab* view = Host->Form->Items().Get(RibbonItem::ViewTab);
    view->SetActive(true);
    QTRY_COMPARE(scroller->horizontalScrollBar()->maximum(), 0);
    TRibbonGroup* windows = Host->Form->Items().Get(RibbonItem::ViewWindowsGroup);
    ASSERT_NE(windows, nullptr);
    if (windows->Collapsed()) {
        EXPECT_GT(collapsed.count(), 0);
        ribbonclicks::MouseClick(windows->CollapsedButton());
        QTRY_VERIFY(windows->DropDown()->isVisible());
        QToolButton* tile = nullptr;
        for (QToolButton* b : windows->findChildren<QToolButton*>())
            if (b->defaultAction() == Host->Form->Items().Get(RibbonItem::TileBtn)) tile = b;
        ASSERT_NE(tile, nullptr);
        EXPECT_TRUE(tile->isVisible());
        windows->DropDown()->hide();
    }
}

// Without any icon theme, and with a desktop theme that has one name of all
// the program asks for, every picture of the ribbon (each item's image index
// or its own row, each item of a drop-down, each collapsed group's button) is
// a picture of a theme or of our own: none falls back to a drawn plate.
TEST_F(MainImagesTest, WithoutAnIconThemeNoCommandFallsBackToAPlate) {
    ProgramIcon("", "");  // the themes chosen once, as at the program's start
    const QStringList paths = QIcon::themeSearchPaths();
    const QString theme = QIcon::themeName(), fallback = QIcon::fallbackThemeName();
    struct TRestore {
        QStringList Paths;
        QString Theme, Fallback;
        ~TRestore() {
            QIcon::setThemeSearchPaths(Paths);
            QIcon::setFallbackThemeName(Fallback);
            QIcon::setThemeName(Theme);
        }
    } restore{paths, theme, fallback};

    // a theme of one picture, beside no theme at all
    TTempFolder folder;
    const QString root = QString::fromStdString(folder.Path());
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("sparse/32x32/actions")));
    QFile index(root + QStringLiteral("/sparse/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=sparse\nDirectories=32x32/actions\n\n[32x32/actions]\nSize=32\nType=Fixed\n");
    index.close();
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/icons/histogram.svg"),
                            root + QStringLiteral("/sparse/32x32/actions/document-open.svg")));
    QIcon::setThemeSearchPaths({root});
    QIcon::setFallbackThemeName(QString());

    auto resolves = [](const TImageSource& Source) {
        const QIcon icon = ProgramIcon(Source.ThemeName, Source.OwnName);  // no drawing to fall back on
        return !icon.isNull() && Draws(icon, 32) && Draws(icon, 16);
    };
    for (const char* desktop : {"kelvra-no-such-theme", "sparse"}) {
        SCOPED_TRACE(desktop);
        QIcon::setThemeName(QString::fromLatin1(desktop));
        EXPECT_EQ(QIcon::fromTheme(QStringLiteral("document-open")).isNull(), std::strcmp(desktop, "sparse") != 0);
        int checked = 0;
        std::function<void(QAction*)> check = [&](QAction* Item) {
            if (!Item) return;
            const int imageIndex = BarItemImageIndex(Item);
            const TImageSource source =
                imageIndex >= 0 ? RibbonImageSource(imageIndex) : CommandImageSource(Item->objectName());
            if (imageIndex >= 0 || *source.ThemeName || *source.OwnName) {
                EXPECT_TRUE(resolves(source)) << Item->objectName().toStdString() << " (index " << imageIndex << ")";
                ++checked;
            }
            if (Item->menu())
                for (QAction* sub : Item->menu()->actions()) check(sub);
        };
        for (int t = 0; t < Host->Ribbon->TabCount(); ++t)
            for (TRibbonGroup* group : Host->Ribbon->Tab(t)->Groups()) {
                const TImageSource source = GroupImageSource(group->objectName());
                if (*source.ThemeName || *source.OwnName) {
                    EXPECT_TRUE(resolves(source)) << group->objectName().toStdString();
                    ++checked;
                }
                for (QAction* item : group->Items()) check(item);
            }
        for (QAction* item : Host->Ribbon->QuickAccess()->actions()) check(item);
        EXPECT_GT(checked, 100);
        // the ones a user named: Open, Save, Undo, Redo, Cut, Copy, Paste, Paste New, Delete, Rotate,
        // Flip, the Zoom tool, Reset Calibration, Reset All, Remove Tint, the Zoom and Playback groups
        using namespace RibbonItem;
        for (ribbonclicks::TItemName name :
             ribbonclicks::Names({QuickUndoBtn, QuickRedoBtn, SaveBtn, SaveAsCmd, CutBtn, CopyBtn, PasteBtn, PasteNewBtn,
                                  DeleteBtn, RotateLeftBtn, RotateRightBtn, FlipHorizBtn, FlipVertBtn, ToolZoomBtn,
                                  ResetScaleBtn, ResetBCGBtn, DeleteColorTableBtn, FitToImageBtn, CloseAllBtn}))
            EXPECT_TRUE(resolves(CommandImageSource(name.Text()))) << name;
        for (ribbonclicks::TItemName name :
             ribbonclicks::Names({ViewZoomGroup, ViewPlaybackGroup, EditSaveGroup, EditClipboardGroup}))
            EXPECT_TRUE(resolves(GroupImageSource(name.Text()))) << name;
        EXPECT_TRUE(resolves(RibbonImageSource(109)));  // Open
    }
}

}  // namespace
}  // namespace apptest
