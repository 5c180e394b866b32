/*
 * Lets the user browse cameras, profiles and options in a tree and shows a matching detail page
 * beside it. A node that becomes current or is clicked goes to SelectNode, which looks up its page
 * and binding in ExplorerNodeAction, binds the page's helper to the node's camera or loads the
 * stored options, and shows the page last. Option controls write to TheZorvikSystem on user
 * action, while loading them is kept free of signals so nothing is written back. Renaming passes
 * from the tree and its delegate to SystemTreeEditing and SystemTreeEdited. Camera pointers held
 * by nodes are checked against the system's list before use.
 */
#include "ui/camera/widgets/ExplorerForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <utility>

#include "camera/acquisition/ZorvikForms.h"
#include "core/AnsiStringUtils.h"
#include "platform/base/Exceptions.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/LanguageEvents.h"
#include "platform/widgets/ProgramIcons.h"
#include "platform/widgets/QtText.h"
#include "platform/widgets/ResourceText.h"
#include "platform/widgets/VerticalGrid.h"
#include "ui/camera/widgets/BackstageCamera.h"
#include "ui/camera/widgets/CameraPopupMenus.h"
#include "ui/camera/widgets/CameraWindows.h"
#include "ui/camera/widgets/ListViews.h"
#include "ui/camera/widgets/SettingsGrids.h"
#include "documents/widgets/MainWindowHost.h"

namespace {

RESOURCE_STRING(SExplorerCaption, "Zorvik Explorer");
RESOURCE_STRING(SExplorerCurrentSettings, "Current Camera Settings");
RESOURCE_STRING(SExplorerProfileTitle, "%s Profile");
RESOURCE_STRING(SExplorerSystem, "System");
RESOURCE_STRING(SExplorerOptions, "Options");
RESOURCE_STRING(SExplorerSelectOption, "Please select an option on the left.");
RESOURCE_STRING(SExplorerPostProcessing, "Post Processing Functions");
RESOURCE_STRING(SLiveLinksTitle, "Change how parameters are linked to Live View");
RESOURCE_STRING(SLiveLinksInstruction, "Choose how links to Live View are maintained on the Ribbon");
RESOURCE_STRING(SLiveLinkTwoWay, "Two-way editing");
RESOURCE_STRING(SLiveLinkTwoWayNote,
                "Changing a parameter in Live View changes the linked parameter on the Ribbon. Changing a linked "
                "parameter on the Ribbon changes the parameter in Live View.");
RESOURCE_STRING(SLiveLinkUnlinkOnWrite, "Unlink on change");
RESOURCE_STRING(SLiveLinkUnlinkOnWriteNote,
                "Changing a linked parameter on the Ribbon automatically unlinks the parameter from Live View. Use "
                "the Live Links control to re-link the parameter.");
RESOURCE_STRING(SLiveLinkDisable, "Disable non-Live View controls");
RESOURCE_STRING(SLiveLinkDisableNote,
                "Linked parameters on the Ribbon are disabled and the parameter value can only be changed in Live "
                "View.");
RESOURCE_STRING(SLiveLinkNotify, "Notify me when a parameter is unlinked");
RESOURCE_STRING(SAcquisitionDisplayTitle, "Control how newly-acquired images and movies are displayed");
RESOURCE_STRING(SAcquisitionGammaInstruction, "Automatically apply gamma correction to acquired image and movies");
RESOURCE_STRING(SGammaMono, "Apply to monochrome images");
RESOURCE_STRING(SGammaColor, "Apply to color images");
RESOURCE_STRING(SGammaLabel, "Gamma:");
RESOURCE_STRING(SAutoExposeTitle, "Customize how Auto Expose computes the best exposure time");
RESOURCE_STRING(SAutoExposeTargetInstruction, "Set the target intensity when performing auto-exposure");
RESOURCE_STRING(SAutoExposeTarget, "Target:");
RESOURCE_STRING(SAutoExposeTargetNote,
                "The target intensity is expressed as a percentage of the maximum possible intensity. For example, "
                "an 80% target for a 14-bit camera means 80% of 16383, or about 13106.");
RESOURCE_STRING(SAutoExposeLowLightInstruction, "Set the low-light level warning threshold for auto-exposure");
RESOURCE_STRING(SAutoExposeLowLight, "Threshold:");
RESOURCE_STRING(SAutoExposeLowLightNote,
                "The threshold is expressed as a percentage of the background level of the camera. For example, a "
                "200% threshold with a background level of 400 ADUs means Auto Expose will issue a warning if the "
                "image intensity is less than 200% of 400, or 800 ADUs.");
RESOURCE_STRING(SPercentRefused, "%s takes a whole number from %s to %s: %s was not taken.");
RESOURCE_STRING(SMoviesTitle, "Control how movies are acquired from the camera");
RESOURCE_STRING(SMoviesInstruction, "Decide what happens when the time-lapse interval cannot be maintained");
RESOURCE_STRING(STimeLapseSkipFrames, "Skip frames as necessary (recommended)");
RESOURCE_STRING(STimeLapseStopMovie, "Stop acquiring frames");
RESOURCE_STRING(STimeLapseNotify, "Notify me when frames are skipped");
RESOURCE_STRING(STimeLapseNote,
                "Some combinations of exposure time and time-lapse interval are impossible to achieve. For example, "
                "a 100 ms interval and a 100 ms exposure ignores the time it takes to read data from the camera. "
                "This is only an issue when the exposure time and the time-lapse interval have similar values.");

// The images of the tree, at the indexes the tree binder uses: the program's
// pictures of the node kinds, the style's standard ones where those are missing.
TImageList ExplorerImages() {
    QStyle* style = QApplication::style();
    // Gives back a function instead of an icon, so the style is asked for its picture only when
    // the fallback is called for.
    auto standard = [style](QStyle::StandardPixmap Pixmap) { return [style, Pixmap] { return style->standardIcon(Pixmap); }; };
    // each looked up when the tree first draws it
    const QIcon file = LazyProgramIcon("text-x-generic", "", standard(QStyle::SP_FileIcon));
    const QIcon folder = LazyProgramIcon("folder", "", standard(QStyle::SP_DirIcon));
    // The position in this list is the image index, so an entry put in the middle would shift the
    // pictures of all later ones. The two plain file entries at 8 and 9 keep live links at 10 and
    // post processing at 11.
    return {
        LazyProgramIcon("computer", "", standard(QStyle::SP_ComputerIcon)),                    // 0 system
        LazyProgramIcon("", "call-trace", standard(QStyle::SP_FileDialogContentsView)),        // 1 call tracer
        folder,                                                                                 // 2 cameras
        LazyProgramIcon("", "camera", [] { return CameraImage(16); }),                         // 3 camera, acquisition
        LazyProgramIcon("", "camera-settings", standard(QStyle::SP_FileDialogDetailedView)),   // 4 current settings
        folder,                                                                                 // 5 profiles
        LazyProgramIcon("", "camera-profile", standard(QStyle::SP_FileIcon)),                  // 6 profile
        LazyProgramIcon("preferences-system", "", standard(QStyle::SP_FileDialogListView)),    // 7 options
        file,                                                                                   // 8
        file,                                                                                   // 9
        LazyProgramIcon("", "live-links", standard(QStyle::SP_BrowserReload)),                 // 10 live links
        LazyProgramIcon("", "post-processing", standard(QStyle::SP_FileDialogInfoView)),       // 11 post processing
    };
}

QLabel* TitleLabel(const TResourceString& Text) {
    auto* label = ResourceBound(new QLabel(), Text);
    QFont font = label->font();
    font.setBold(true);
    // The title grows with the label's own font: 8 points become 10.
    font.setPointSizeF(font.pointSizeF() * 1.25);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

QLabel* TextLabel(const TResourceString& Text) {
    auto* label = ResourceBound(new QLabel(), Text);
    label->setWordWrap(true);
    return label;
}

// The left margin of 22 pixels sets the note in from the control it explains, and the bottom
// margin of 4 parts it from the next one.
QLabel* NoteLabel(const TResourceString& Text) {
    QLabel* label = TextLabel(Text);
    label->setStyleSheet(QStringLiteral("color: #5f6b7a;"));
    label->setContentsMargins(22, 0, 0, 4);
    return label;
}

// A percentage that shows a stored value as it is, inside its range or not,
// and keeps it until the user gives another: an entry outside Minimum..Maximum
// is refused with a message while the value is shown again; the arrows step
// within the range (from a value outside it, to its nearer end). OnTaken
// hears of every value the user gave.
class TPercentEdit final : public QSpinBox {
public:
    TPercentEdit(int Minimum, int Maximum, int Value) : fMinimum(Minimum), fMaximum(Maximum), fShown(Value) {
        // the edit's own range only bounds what can be typed
        setRange(-999999, 999999);
        // The wide range has to be set first. A QSpinBox starts with a maximum of 99, so a stored
        // 200 would otherwise be cut to 99. With the narrow range as the box's own, a stored value
        // outside it could not be shown at all.
        setValue(Value);
        setSuffix(QStringLiteral(" %"));
        // a typed number is taken on Enter or when the edit loses the focus
        setKeyboardTracking(false);
        // Connected after the first setValue, so construction does not run Take. Without keyboard
        // tracking turned off above, typing 80 into a 40 to 90 edit would report 8 first, and that
        // would be refused before the second digit.
        connect(this, &QSpinBox::valueChanged, this, [this](int Entered) { Take(Entered); });
    }
    // May stay unset; Take tests it before the call. Refused entries and values given to Show do
    // not reach it.
    std::function<void(int)> OnTaken;

    // Shows Value as stored; sends nothing.
    void Show(int Value) {
        QSignalBlocker block(this);
        fShown = Value;
        setValue(Value);
    }
    // Steps from fShown, the last accepted or stored value, in 64 bits so that a large step count
    // cannot overflow. In a 40 to 90 edit, 89 plus 10 steps gives 99 and is clamped to 90. From a
    // stored 95, a step in either direction gives 90. The setValue call then passes the result to
    // Take like a typed number.
    void stepBy(int Steps) override {
        if (Steps == 0) return;
        std::int64_t to = std::int64_t(fShown) + std::int64_t(Steps) * singleStep();
        if (fShown > fMaximum) to = fMaximum;
        if (fShown < fMinimum) to = fMinimum;
        setValue(int(std::clamp<std::int64_t>(to, fMinimum, fMaximum)));
        selectAll();
    }

protected:
    // The base class would judge by the wide typing range, so the arrows are decided here by the
    // real limits. With 95 stored in a 40 to 90 edit, only the down arrow is enabled; with 30
    // stored, only the up arrow.
    StepEnabled stepEnabled() const override {
        StepEnabled e = StepNone;
        if (isReadOnly() || !isEnabled()) return e;
        if (fShown < fMaximum) e |= StepUpEnabled;
        if (fShown > fMinimum) e |= StepDownEnabled;
        return e;
    }

private:
    void Take(int Entered) {
        // Comes before the range test on purpose of order: a stored value outside the range that
        // is entered again unchanged is neither refused nor reported to OnTaken.
        if (Entered == fShown) return;
        if (Entered >= fMinimum && Entered <= fMaximum) {
            // fShown is updated before the callback, so code called from OnTaken already finds the
            // new value as the accepted one.
            fShown = Entered;
            if (OnTaken) OnTaken(Entered);
            return;
        }
        // the value stays, shown again before the message (which takes the focus)
        Show(fShown);
        QString caption;
        // The message names the edit by the label that has it as buddy. The mnemonic mark and the
        // trailing colon are dropped, so "Target:" becomes "Target". With no such label the name
        // stays empty.
        for (QLabel* label : window()->findChildren<QLabel*>())
            if (label->buddy() == this) caption = label->text().remove(QLatin1Char('&'));
        while (caption.endsWith(QLatin1Char(':'))) caption.chop(1);
        // The refusal is raised as an exception inside CallGuarded, so it takes the same path as
        // errors from the other handlers of this window and does not travel out through the
        // valueChanged signal.
        CallGuarded([&] {
            throw EConvertError(Format(LoadResString(SPercentRefused),
                                       {caption.toStdString(), std::to_string(fMinimum), std::to_string(fMaximum),
                                        std::to_string(Entered)}));
        });
    }

    int fMinimum, fMaximum, fShown;
};

QSpinBox* PercentEdit(const char* Name, int Minimum, int Maximum, int Value) {
    auto* edit = new TPercentEdit(Minimum, Maximum, Value);
    edit->setObjectName(QLatin1String(Name));
    return edit;
}

// Shows a stored value in one of the page's percentage edits; sends nothing.
void ShowStored(QSpinBox* Edit, int Value) {
    // TPercentEdit has no Q_OBJECT macro, so qobject_cast cannot be used for it. Its Show must be
    // preferred to setValue, because it also updates fShown, from which stepping and refusal
    // start.
    if (auto* percent = dynamic_cast<TPercentEdit*>(Edit))
        percent->Show(Value);
    else
        Edit->setValue(Value);
}

// Checks Checked (nullptr: none) among the group's buttons without a signal.
void CheckOnly(QButtonGroup* Group, QAbstractButton* Checked) {
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while the buttons are set. This is what makes the state with no button checked reachable;
    // afterwards user clicks are exclusive again.
    Group->setExclusive(false);
    for (QAbstractButton* button : Group->buttons()) {
        QSignalBlocker block(button);
        button->setChecked(button == Checked);
    }
    Group->setExclusive(true);
}

// Compares by address without reading the camera, so it can be asked about a pointer whose camera
// may already be gone.
bool ListHasCamera(const TZorvikCameraList& Cameras, const TZorvikCameraInterface* Camera) {
    return std::find(Cameras.begin(), Cameras.end(), Camera) != Cameras.end();
}

}  // namespace

// The one table from node kind to page and data. Two kinds share the ParamList page: the current
// settings and a profile, told apart by their binding, which also decides the title. A new node
// kind needs a case here, or it takes the default, which SelectNode treats as showing nothing.
TExplorerNodeAction ExplorerNodeAction(TTreeNodeSystemKind Kind) {
    using P = TExplorerPage;
    using B = TExplorerBinding;
    switch (Kind) {
        case skSystemNode: return {true, P::System, B::None};
        case skCameraListNode: return {true, P::CameraList, B::None};
        case skCameraNode: return {true, P::Camera, B::Camera};
        case skCameraParamListNode: return {true, P::ParamList, B::CurrentSettings};
        case skCameraPostProcessignNode: return {true, P::PostProcessingList, B::PostProcessing};
        case skCameraProfileListNode: return {true, P::ProfileList, B::ProfileList};
        case skCameraProfileNode: return {true, P::ParamList, B::Profile};
        case skOptionsNode: return {true, P::Options, B::None};
        case skOptionsAcquisition: return {true, P::OptionsAcquisition, B::AcquisitionOptions};
        case skOptionsLiveLinks: return {true, P::OptionsLiveLinks, B::LiveLinkOptions};
        default: return {};  // the call tracer and the nodes the tree never makes
    }
}

// Camera nodes can be renamed whatever their profile number is. Among profile nodes the index must
// be above 1: profiles 0 and 1 keep their names, and 2 is the first that can be changed.
bool ExplorerNodeEditable(TTreeNodeSystemKind Kind, std::int32_t Profile) {
    return Kind == skCameraNode || (Kind == skCameraProfileNode && Profile > 1);
}

// ---------------------------------------------------------------------------
// The tree: editing starts only on a node that may be renamed.

class TZorvikExplorerForm::TTree : public QTreeWidget {
public:
    explicit TTree(TZorvikExplorerForm* Form) : QTreeWidget(Form), fForm(Form) {}
    QTreeWidgetItem* ItemOf(const QModelIndex& Index) const { return itemFromIndex(Index); }

protected:
    // Asked for every attempt to open an editor. The form decides first, from the state at that
    // moment, so a node whose camera has gone is refused even if an earlier edit left it editable.
    bool edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* Event) override {
        QTreeWidgetItem* item = itemFromIndex(Index);
        QString text;
        if (!item || !fForm->SystemTreeEditing(item, text)) return false;
        // Qt opens no editor on an item without the editable flag, so it is added on first need.
        // The blocker keeps this change of flags from being reported as a change of the item.
        if (!item->flags().testFlag(Qt::ItemIsEditable)) {
            QSignalBlocker block(this);
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        }
        return QTreeWidget::edit(Index, Trigger, Event);
    }

private:
    TZorvikExplorerForm* fForm;
};

// The editor shows what the form gives (a camera's display name), and the
// edited text goes to the form, which sets the caption.
class TZorvikExplorerForm::TTreeDelegate : public QStyledItemDelegate {
public:
    TTreeDelegate(TZorvikExplorerForm* Form, TTree* Tree) : QStyledItemDelegate(Tree), fForm(Form), fTree(Tree) {}

    // A camera's caption in the tree is its long name, but what the user changes is its display
    // name, so the editor must not start from the caption. When the form gives no text, the base
    // class fills the editor as usual.
    void setEditorData(QWidget* Editor, const QModelIndex& Index) const override {
        QString text;
        auto* edit = qobject_cast<QLineEdit*>(Editor);
        if (edit && fForm->SystemTreeEditing(fTree->ItemOf(Index), text))
            edit->setText(text);
        else
            QStyledItemDelegate::setEditorData(Editor, Index);
    }

    // Deliberately leaves the model untouched. The base version would put the typed text into the
    // item, whereas here SystemTreeEdited stores the name and sets the caption from what the
    // camera then reports.
    void setModelData(QWidget* Editor, QAbstractItemModel*, const QModelIndex& Index) const override {
        auto* edit = qobject_cast<QLineEdit*>(Editor);
        QTreeWidgetItem* item = fTree->ItemOf(Index);
        if (!edit || !item) return;
        const QString text = edit->text();
        CallGuarded([&] { fForm->SystemTreeEdited(item, text); });
    }

private:
    TZorvikExplorerForm* fForm;
    TTree* fTree;
};

// ---------------------------------------------------------------------------
// TZorvikExplorerForm

TZorvikExplorerForm::TZorvikExplorerForm(QWidget* Parent) : QWidget(Parent, Qt::Tool) {
    KeepAboveMainWindow(this);
    setObjectName(QStringLiteral("ZorvikExplorerForm"));
    BindResourceText(this, SExplorerCaption);
    resize(820, 540);
    fImageList = ExplorerImages();

    // Kept under its own type as well, because the delegate needs ItemOf, which a plain
    // QTreeWidget pointer does not offer.
    auto* tree = new TTree(this);
    fSystemTree = tree;
    fSystemTree->setObjectName(QStringLiteral("SystemTree"));
    fSystemTree->setHeaderHidden(true);
    fSystemTree->setColumnCount(1);
    fSystemTree->setSelectionMode(QAbstractItemView::SingleSelection);
    fSystemTree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    fSystemTree->setItemDelegate(new TTreeDelegate(this, tree));
    fSystemTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // the selection stays visible when the tree loses the focus
    QPalette palette = fSystemTree->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    fSystemTree->setPalette(palette);
    fTreeViewMenu = new QMenu(fSystemTree);
    fTreeViewMenu->setObjectName(QStringLiteral("TreeViewMenu"));

    fDetailPages = new QStackedWidget(this);
    fDetailPages->setObjectName(QStringLiteral("DetailPages"));
    // Must run before the helpers below are made, since they take the lists, edits and grids that
    // BuildPages creates.
    BuildPages();

    fSplitter = new QSplitter(Qt::Horizontal, this);
    fSplitter->setObjectName(QStringLiteral("Splitter"));
    fSplitter->addWidget(fSystemTree);
    fSplitter->addWidget(fDetailPages);
    fSplitter->setStretchFactor(1, 1);
    fSplitter->setSizes({240, 580});
    fStatusBar = new QStatusBar(this);
    fStatusBar->setObjectName(QStringLiteral("StatusBar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(fSplitter, 1);
    layout->addWidget(fStatusBar);

    // From here on each helper gets widgets that already exist. They are pointers to children of
    // this window, which sets the order in the destructor too.
    fAssistTreeView = std::make_unique<TTreeViewSystem>(fSystemTree, &fImageList);
    fAssistCameraIdentity = MakeAssist<TAssistExplorerCameraIdentity>(fCameraIdentityList);
    fAssistCameraList = MakeAssist<TAssistCameraList>(fCameraList, fCameraListMenu);
    fAssistCameraDisplayName = MakeAssist<TAssistExplorerCameraDisplayName>(fCameraTitleEdit);
    fAssistListViewProfiles = std::make_unique<TListViewProfiles>(fProfileList);
    fAssistParamGrid = MakeAssist<TAssistCameraSettingsGrid>(fParamGrid);
    fAssistPostProcessing = MakeAssist<TAssistPostProcessingGrid>(fPostProcessingGrid);
    // the grid shows the camera of the selected node, not the active one
    fAssistPostProcessing->SetTrackActiveCamera(false);
    fPopupMenuTreeViewCameras = std::make_unique<TPopupMenuTreeViewCameras>(fSystemTree, fTreeViewMenu);

    // A node is shown when it becomes current, by mouse or keyboard, and
    // again when it is clicked (an option page is then read anew).
    connect(fSystemTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* Current) { CallGuarded([&] { SelectNode(Current); }); });
    // A click on another node arrives through both signals, so SelectNode runs twice for it. A
    // click on the node that is already current arrives through this one alone, which is how an
    // option page gets reloaded.
    connect(fSystemTree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* Item) { CallGuarded([&] { SelectNode(Item); }); });
    connect(fSystemTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& Pos) { CallGuarded([&] { SystemTreeContextMenu(Pos); }); });

    // after a language change: the tree's fixed nodes and the parameter page's title
    // (the bound texts are set before this runs)
    LanguageTexts(this)->Add([this] {
        fAssistTreeView->UpdateTexts();
        TTreeNodeSystem* node = TTreeNodeSystem::From(fSystemTree->currentItem());
        // The current node may still point to a camera that has gone, so the title is touched only
        // when LiveCamera confirms it.
        TZorvikCameraInterface* camera = node ? LiveCamera(node) : nullptr;
        if (!camera) return;
        // The parameter page's title is bound to the current settings text but is replaced while a
        // profile is shown. A language change sets the bound text again, so the title that fits
        // the node has to be restored here. The other page titles do not vary and need nothing.
        switch (ExplorerNodeAction(node->Kind()).Binding) {
            case TExplorerBinding::CurrentSettings: fParamListTitle->setText(ResourceText(SExplorerCurrentSettings)); break;
            case TExplorerBinding::Profile: SetProfileTitle(camera, node->Profile()); break;
            default: break;
        }
    });

    // The window starts on the camera page with no node chosen.
    ShowPage(TExplorerPage::Camera);
    {
        // Clearing the current item would otherwise send currentItemChanged and run SelectNode
        // during construction.
        QSignalBlocker block(fSystemTree);
        fSystemTree->setCurrentItem(nullptr);
        fSystemTree->clearSelection();
    }
}

TZorvikExplorerForm::~TZorvikExplorerForm() {
    // The helpers point to child widgets, which the QWidget base destructor deletes after this
    // body. They are therefore released here, while those widgets still exist, and in a fixed
    // order that does not depend on how the members are declared.
    fAssistTreeView.reset();
    fAssistCameraIdentity.reset();
    fAssistCameraList.reset();
    fAssistCameraDisplayName.reset();
    fAssistListViewProfiles.reset();
    fAssistParamGrid.reset();
    fAssistPostProcessing.reset();
    fPopupMenuTreeViewCameras.reset();
}

void TZorvikExplorerForm::BuildPages() {
    // Files the new page in fPages under its enumerator. The page gets no parent yet; the stacked
    // widget takes it over at the end of BuildPages.
    auto page = [this](TExplorerPage Kind, const char* Name) {
        auto* widget = new QWidget();
        widget->setObjectName(QLatin1String(Name));
        fPages[static_cast<int>(Kind)] = widget;
        return widget;
    };
    // For nodes that have no data of their own: a heading and a hint to choose something below
    // them.
    auto titled = [&](TExplorerPage Kind, const char* Name, const TResourceString& Title) {
        QWidget* widget = page(Kind, Name);
        auto* layout = new QVBoxLayout(widget);
        layout->addWidget(TitleLabel(Title));
        layout->addWidget(TextLabel(SExplorerSelectOption));
        layout->addStretch(1);
    };

    titled(TExplorerPage::System, "SystemSheet", SExplorerSystem);

    {
        QWidget* widget = page(TExplorerPage::CameraList, "CameraListSheet");
        fCameraList = new QTreeWidget();
        fCameraList->setObjectName(QStringLiteral("CameraList"));
        fCameraListMenu = new QMenu(fCameraList);
        fCameraListMenu->setObjectName(QStringLiteral("CameraListMenu"));
        auto* layout = new QVBoxLayout(widget);
        layout->addWidget(fCameraList);
    }
    {
        QWidget* widget = page(TExplorerPage::Camera, "CameraSheet");
        fCameraTitleEdit = new QLineEdit();
        fCameraTitleEdit->setObjectName(QStringLiteral("CameraTitleEdit"));
        QFont font = fCameraTitleEdit->font();
        font.setPointSizeF(font.pointSizeF() * 1.25);
        fCameraTitleEdit->setFont(font);
        fCameraIdentityList = new QTreeWidget();
        fCameraIdentityList->setObjectName(QStringLiteral("CameraIdentityList"));
        auto* layout = new QVBoxLayout(widget);
        layout->addWidget(fCameraTitleEdit);
        layout->addWidget(fCameraIdentityList, 1);
    }
    {
        QWidget* widget = page(TExplorerPage::ProfileList, "ProfileListSheet");
        fProfileList = new QTreeWidget();
        fProfileList->setObjectName(QStringLiteral("ProfileList"));
        auto* layout = new QVBoxLayout(widget);
        layout->addWidget(fProfileList);
    }
    {
        QWidget* widget = page(TExplorerPage::ParamList, "ParamListSheet");
        // Starts with the current settings text; SelectNode and SetProfileTitle change it later to
        // fit what the grid shows.
        fParamListTitle = TitleLabel(SExplorerCurrentSettings);
        fParamListTitle->setObjectName(QStringLiteral("ParamListTitle"));
        fParamGrid = new TVerticalGrid();
        fParamGrid->setObjectName(QStringLiteral("ParamGrid"));
        auto* layout = new QVBoxLayout(widget);
        layout->addWidget(fParamListTitle);
        layout->addWidget(fParamGrid, 1);
    }
    titled(TExplorerPage::Options, "OptionsSheet", SExplorerOptions);
    BuildLiveLinksPage(page(TExplorerPage::OptionsLiveLinks, "OptionsLiveLinksSheet"));
    BuildAcquisitionPage(page(TExplorerPage::OptionsAcquisition, "OptionsAcquisitionSheet"));
    {
        QWidget* widget = page(TExplorerPage::PostProcessingList, "PostProcessingListSheet");
        QLabel* title = TitleLabel(SExplorerPostProcessing);
        title->setObjectName(QStringLiteral("PostProcessingTitle"));
        fPostProcessingGrid = new TVerticalGrid();
        fPostProcessingGrid->setObjectName(QStringLiteral("PostProcessingGrid"));
        auto* layout = new QVBoxLayout(widget);
        layout->addWidget(title);
        layout->addWidget(fPostProcessingGrid, 1);
    }
    // Adding the pages in array order makes the stack index equal to the TExplorerPage value,
    // which ShowPage and CurrentPage rely on. The order in which the pages were built above does
    // not matter, but each slot has to be filled by then.
    for (QWidget* widget : fPages) fDetailPages->addWidget(widget);
}

void TZorvikExplorerForm::BuildLiveLinksPage(QWidget* Page) {
    fLiveLinkTwoWayRadio = ResourceBound(new QRadioButton(), SLiveLinkTwoWay);
    fLiveLinkTwoWayRadio->setObjectName(QStringLiteral("LiveLinkTwoWayRadio"));
    fLiveLinkUnlinkOnWriteRadio = ResourceBound(new QRadioButton(), SLiveLinkUnlinkOnWrite);
    fLiveLinkUnlinkOnWriteRadio->setObjectName(QStringLiteral("LiveLinkUnlinkOnWriteRadio"));
    fLiveLinkDisableRadio = ResourceBound(new QRadioButton(), SLiveLinkDisable);
    fLiveLinkDisableRadio->setObjectName(QStringLiteral("LiveLinkDisableRadio"));
    fLiveLinkGroup = new QButtonGroup(Page);
    fLiveLinkNotifyCheck = ResourceBound(new QCheckBox(), SLiveLinkNotify);
    fLiveLinkNotifyCheck->setObjectName(QStringLiteral("LiveLinkNotifyCheck"));

    auto* layout = new QVBoxLayout(Page);
    layout->addWidget(TitleLabel(SLiveLinksTitle));
    layout->addWidget(TextLabel(SLiveLinksInstruction));
    layout->addSpacing(6);
    // Pairs each radio button with the value it stores. The notes below are matched by position,
    // so both arrays must keep the same order and length.
    const std::pair<QRadioButton*, TLiveLinkAction> radios[] = {
        {fLiveLinkTwoWayRadio, llaTwoWayEdit},
        {fLiveLinkUnlinkOnWriteRadio, llaUnlinkOnWrite},
        {fLiveLinkDisableRadio, llaDisable},
    };
    const TResourceString* notes[] = {&SLiveLinkTwoWayNote, &SLiveLinkUnlinkOnWriteNote, &SLiveLinkDisableNote};
    for (std::size_t i = 0; i < std::size(radios); ++i) {
        const auto [radio, value] = radios[i];
        fLiveLinkGroup->addButton(radio);
        layout->addWidget(radio);
        layout->addWidget(NoteLabel(*notes[i]));
        // The notify check belongs to this one choice, so it is placed directly under its note and
        // indented like it.
        if (radio == fLiveLinkUnlinkOnWriteRadio) {
            auto* row = new QHBoxLayout();
            row->setContentsMargins(22, 0, 0, 6);
            row->addWidget(fLiveLinkNotifyCheck);
            layout->addLayout(row);
        }
        // The captures are written as radio = radio because C++17 does not let a lambda capture
        // structured bindings by name. The clicked signal is used since it comes from user action
        // and not from setChecked, so loading the page stores nothing.
        connect(radio, &QAbstractButton::clicked, this,
                [this, radio = radio, value = value] {
                    CallGuarded([&] { LiveLinkRadioClick(radio, value); });
                });
    }
    layout->addStretch(1);
    // The system is looked up when the click comes, not when the page is built, so the window can
    // exist before the system does.
    connect(fLiveLinkNotifyCheck, &QAbstractButton::clicked, this, [](bool Checked) {
        CallGuarded([&] {
            if (TheZorvikSystem) TheZorvikSystem->SetLiveLinkNotifyAutoUnlink(Checked);
        });
    });
}

void TZorvikExplorerForm::BuildAcquisitionPage(QWidget* Page) {
    fGammaMonoCheck = ResourceBound(new QCheckBox(), SGammaMono);
    fGammaMonoCheck->setObjectName(QStringLiteral("GammaMonoCheck"));
    fGammaMonoLabel = ResourceBound(new QLabel(), SGammaLabel);
    fGammaMonoLabel->setObjectName(QStringLiteral("GammaMonoLabel"));
    fGammaMonoEdit = PercentEdit("GammaMonoEdit", -100, 100, 0);
    fGammaColorCheck = ResourceBound(new QCheckBox(), SGammaColor);
    fGammaColorCheck->setObjectName(QStringLiteral("GammaColorCheck"));
    fGammaColorLabel = ResourceBound(new QLabel(), SGammaLabel);
    fGammaColorLabel->setObjectName(QStringLiteral("GammaColorLabel"));
    fGammaColorEdit = PercentEdit("GammaColorEdit", -100, 100, 0);
    // The buddy link does more than keyboard access: TPercentEdit finds the name for its refusal
    // message through it.
    fGammaMonoLabel->setBuddy(fGammaMonoEdit);
    fGammaColorLabel->setBuddy(fGammaColorEdit);
    // The arguments are the lowest and highest accepted value and the first one shown: 40 to 90
    // starting at 80, and 50 to 500 starting at 200 below. The starting values stand until
    // LoadAcquisitionOptions puts the stored ones in their place.
    fAutoExposeTargetEdit = PercentEdit("AutoExposeTargetEdit", 40, 90, 80);
    fAutoExposeLowLightEdit = PercentEdit("AutoExposeLowLightEdit", 50, 500, 200);
    fMovieTimeLapseSkipFramesRadio = ResourceBound(new QRadioButton(), STimeLapseSkipFrames);
    fMovieTimeLapseSkipFramesRadio->setObjectName(QStringLiteral("MovieTimeLapseSkipFramesRadio"));
    fMovieTimeLapseStopMovieRadio = ResourceBound(new QRadioButton(), STimeLapseStopMovie);
    fMovieTimeLapseStopMovieRadio->setObjectName(QStringLiteral("MovieTimeLapseStopMovieRadio"));
    fTimeLapseGroup = new QButtonGroup(Page);
    fTimeLapseGroup->addButton(fMovieTimeLapseSkipFramesRadio);
    fTimeLapseGroup->addButton(fMovieTimeLapseStopMovieRadio);
    fMovieTimeLapseNotifyCheck = ResourceBound(new QCheckBox(), STimeLapseNotify);
    fMovieTimeLapseNotifyCheck->setObjectName(QStringLiteral("MovieTimeLapseNotifyCheck"));
    // Hidden explicitly, so Qt does not show it along with its page. It is still laid out, loaded
    // and connected like the other controls.
    fMovieTimeLapseNotifyCheck->setVisible(false);

    auto* layout = new QVBoxLayout(Page);
    layout->addWidget(TitleLabel(SAcquisitionDisplayTitle));
    layout->addWidget(TextLabel(SAcquisitionGammaInstruction));
    auto* gamma = new QGridLayout();
    gamma->setContentsMargins(12, 0, 0, 0);
    gamma->addWidget(fGammaMonoCheck, 0, 0);
    gamma->addWidget(fGammaMonoLabel, 0, 1, Qt::AlignRight);
    gamma->addWidget(fGammaMonoEdit, 0, 2);
    gamma->addWidget(fGammaColorCheck, 1, 0);
    gamma->addWidget(fGammaColorLabel, 1, 1, Qt::AlignRight);
    gamma->addWidget(fGammaColorEdit, 1, 2);
    gamma->setColumnStretch(3, 1);
    layout->addLayout(gamma);
    layout->addSpacing(8);

    layout->addWidget(TitleLabel(SAutoExposeTitle));
    // Builds one block of instruction, captioned edit and note. It sets the buddy itself, so an
    // edit added through it gets a proper name in refusal messages.
    auto percentRow = [&](const TResourceString& Instruction, const TResourceString& Caption, QSpinBox* Edit,
                          const TResourceString& Note) {
        layout->addWidget(TextLabel(Instruction));
        auto* row = new QHBoxLayout();
        row->setContentsMargins(12, 0, 0, 0);
        QLabel* label = ResourceBound(new QLabel(), Caption);
        label->setBuddy(Edit);
        row->addWidget(label);
        row->addWidget(Edit);
        row->addStretch(1);
        layout->addLayout(row);
        layout->addWidget(NoteLabel(Note));
    };
    percentRow(SAutoExposeTargetInstruction, SAutoExposeTarget, fAutoExposeTargetEdit, SAutoExposeTargetNote);
    percentRow(SAutoExposeLowLightInstruction, SAutoExposeLowLight, fAutoExposeLowLightEdit,
               SAutoExposeLowLightNote);
    layout->addSpacing(8);

    layout->addWidget(TitleLabel(SMoviesTitle));
    layout->addWidget(TextLabel(SMoviesInstruction));
    for (QWidget* w : {static_cast<QWidget*>(fMovieTimeLapseSkipFramesRadio),
                       static_cast<QWidget*>(fMovieTimeLapseStopMovieRadio),
                       static_cast<QWidget*>(fMovieTimeLapseNotifyCheck)}) {
        auto* row = new QHBoxLayout();
        row->setContentsMargins(12, 0, 0, 0);
        row->addWidget(w);
        layout->addLayout(row);
    }
    layout->addWidget(NoteLabel(STimeLapseNote));
    layout->addStretch(1);

    connect(fGammaMonoCheck, &QAbstractButton::clicked, this,
            [this](bool Checked) { CallGuarded([&] { GammaCheckClick(goMonochrome, Checked); }); });
    connect(fGammaColorCheck, &QAbstractButton::clicked, this,
            [this](bool Checked) { CallGuarded([&] { GammaCheckClick(goColor, Checked); }); });
    using TSetter = void (TZorvikSystemInterface::*)(std::int32_t);
    // Each edit is listed with the system setter that stores its value; all four setters share one
    // signature, which lets a single loop connect them.
    const std::pair<QSpinBox*, TSetter> edits[] = {
        {fGammaMonoEdit, &TZorvikSystemInterface::SetGammaMono},
        {fGammaColorEdit, &TZorvikSystemInterface::SetGammaColor},
        {fAutoExposeTargetEdit, &TZorvikSystemInterface::SetAutoExposeTarget},
        {fAutoExposeLowLightEdit, &TZorvikSystemInterface::SetAutoExposeLowLightThreshold},
    };
    // The edits report through OnTaken and not through valueChanged. That signal is also sent for
    // entries that are then refused, and those must not reach the system.
    for (const auto& [edit, setter] : edits)
        if (auto* percent = dynamic_cast<TPercentEdit*>(edit))
            percent->OnTaken = [setter = setter](int Value) {
                CallGuarded([&] {
                    if (TheZorvikSystem) (TheZorvikSystem->*setter)(Value);
                });
            };
    connect(fMovieTimeLapseSkipFramesRadio, &QAbstractButton::clicked, this,
            [this] { CallGuarded([&] { TimeLapseRadioClick(tiSkipFrames); }); });
    connect(fMovieTimeLapseStopMovieRadio, &QAbstractButton::clicked, this,
            [this] { CallGuarded([&] { TimeLapseRadioClick(tiStopMovie); }); });
    connect(fMovieTimeLapseNotifyCheck, &QAbstractButton::clicked, this, [](bool Checked) {
        CallGuarded([&] {
            if (TheZorvikSystem) TheZorvikSystem->SetTimeLapseNotifyCollision(Checked);
        });
    });
}

// ---- pages and showing ---------------------------------------------------------

QWidget* TZorvikExplorerForm::Page(TExplorerPage Page) const { return fPages[static_cast<int>(Page)]; }

TExplorerPage TZorvikExplorerForm::CurrentPage() const {
    // QStackedWidget gives -1 while it holds no page; this is turned into 0 so that the result is
    // a valid array index. The cast depends on the stack order made in BuildPages.
    return static_cast<TExplorerPage>(std::max(fDetailPages->currentIndex(), 0));
}

void TZorvikExplorerForm::ShowPage(TExplorerPage Page) { fDetailPages->setCurrentIndex(static_cast<int>(Page)); }

void TZorvikExplorerForm::ShowWindow() { ShowOnScreen(this); }

void TZorvikExplorerForm::showEvent(QShowEvent* Event) {
    // each opening: centred on the main window inside its screen (not on the
    // window that was active: a notice at the screen's corner), wherever it
    // was left the last time, off the screen maybe
    if (!Event->spontaneous()) CentreOnMainWindow(this);
    QWidget::showEvent(Event);
}

// Opens the window on one profile of the active camera. Without a camera, or with a profile number
// it does not have, the page and the tree selection stay as they are; the window is brought up in
// either case.
void TZorvikExplorerForm::ShowProfile(std::int32_t AProfile) {
    TZorvikCameraInterface* camera = TheZorvikSystem ? TheZorvikSystem->ActiveCamera() : nullptr;
    TZorvikParamsInterface* params = camera ? camera->Params() : nullptr;
    // a profile the camera does not have changes nothing
    if (params && (AProfile < 0 || AProfile >= params->ProfileCount())) camera = nullptr;
    if (camera) {
        // The page and grid are set directly and do not wait for the tree, so they are right even
        // when SelectProfileNode finds no node. The title is then the one thing left unchanged.
        ShowPage(TExplorerPage::ParamList);
        BindParamGrid(camera, AProfile);
        if (TTreeNodeSystem* node = fAssistTreeView->SelectProfileNode(camera, AProfile))
            SetProfileTitle(camera, node->Profile());
    }
    ShowWindow();
}

void TZorvikExplorerForm::ShowLiveLinksPage() {
    // Loaded explicitly, so the page shows the stored options even when its node is already the
    // current one and selecting it would signal nothing.
    LoadLiveLinkOptions();
    ShowPage(TExplorerPage::OptionsLiveLinks);
    fAssistTreeView->SelectOptionsLiveLinksNode();
    ShowWindow();
}

// A node can outlast its camera, so its pointer is not used until it is found in the list of the
// node's system. A null result covers a missing node, camera or system as well as a camera that
// has left the list.
TZorvikCameraInterface* TZorvikExplorerForm::LiveCamera(const TTreeNodeSystem* Node) {
    TZorvikCameraInterface* camera = Node ? Node->Camera() : nullptr;
    TZorvikSystemInterface* system = Node ? Node->System() : nullptr;
    return camera && system && ListHasCamera(system->Cameras(), camera) ? camera : nullptr;
}

void TZorvikExplorerForm::BindParamGrid(TZorvikCameraInterface* Camera, std::int32_t Profile) {
    // Unchanged values are not set again, which matters because one click on a new node runs
    // SelectNode twice. The camera is set before the profile, since the profile number is an index
    // within that camera.
    if (fAssistParamGrid->Camera() != Camera) fAssistParamGrid->SetCamera(Camera);
    if (fAssistParamGrid->Profile() != Profile) fAssistParamGrid->SetProfile(Profile);
}

void TZorvikExplorerForm::SetProfileTitle(TZorvikCameraInterface* Camera, std::int32_t Profile) {
    TZorvikParamsInterface* params = Camera->Params();
    // With three profiles the valid numbers are 0 to 2; for any other the old title is kept.
    if (!params || Profile < 0 || Profile >= params->ProfileCount()) return;
    fParamListTitle->setText(Q(Format(LoadResString(SExplorerProfileTitle), {params->GetProfileName(Profile)})));
}

// The binding step comes first and ShowPage last, so a page appears with its data already in
// place. Every early return leaves the previous page and its contents on view.
void TZorvikExplorerForm::SelectNode(QTreeWidgetItem* Item) {
    TTreeNodeSystem* node = TTreeNodeSystem::From(Item);
    if (!node) return;
    const TExplorerNodeAction action = ExplorerNodeAction(node->Kind());
    if (!action.Shows) return;
    // Looked up for all kinds, though only the camera bindings need it; the options and heading
    // pages go on with a null camera.
    TZorvikCameraInterface* camera = LiveCamera(node);
    switch (action.Binding) {
        case TExplorerBinding::None:
            break;
        case TExplorerBinding::Camera:
            if (!camera) return;
            fAssistCameraIdentity->SetCamera(camera);
            fAssistCameraDisplayName->SetCamera(camera);
            break;
        case TExplorerBinding::CurrentSettings:
            if (!camera) return;
            // The current settings use the same grid as the profiles, with the profile number the
            // node carries, so only the title differs between the two cases.
            BindParamGrid(camera, node->Profile());
            fParamListTitle->setText(ResourceText(SExplorerCurrentSettings));
            break;
        case TExplorerBinding::Profile:
            if (!camera) return;
            BindParamGrid(camera, node->Profile());
            SetProfileTitle(camera, node->Profile());
            break;
        case TExplorerBinding::PostProcessing:
            if (!camera) return;
            fAssistPostProcessing->SetCamera(camera);
            break;
        case TExplorerBinding::ProfileList:
            if (!camera) return;
            fAssistListViewProfiles->SetCamera(camera);
            break;
        case TExplorerBinding::LiveLinkOptions:
            // Read anew at each selection, so the page picks up options that were changed
            // elsewhere since it was last shown.
            LoadLiveLinkOptions();
            break;
        case TExplorerBinding::AcquisitionOptions:
            LoadAcquisitionOptions();
            break;
    }
    ShowPage(action.Page);
}

void TZorvikExplorerForm::SystemTreeContextMenu(const QPoint& Pos) {
    // the menu acts on the node under the mouse, which becomes the selected one
    if (QTreeWidgetItem* item = fSystemTree->itemAt(Pos)) {
        // If another item was current, this also sends currentItemChanged, so the detail page
        // follows the right click.
        fSystemTree->setCurrentItem(item);
    } else {
        // Clearing the selection leaves the current item alone, so the detail page does not change
        // when the menu is opened over an empty area.
        fSystemTree->clearSelection();
    }
    // The position comes in viewport coordinates, so it is the viewport, not the tree, that
    // converts it to the screen.
    fTreeViewMenu->popup(fSystemTree->viewport()->mapToGlobal(Pos));
}

// ---- renaming ---------------------------------------------------------------------

bool TZorvikExplorerForm::SystemTreeEditing(QTreeWidgetItem* Item, QString& Text) const {
    // Answers three callers: the tree before it opens an editor, the delegate when it fills one,
    // and SystemTreeEdited before it stores the result. Text is set only when the answer is true.
    TTreeNodeSystem* node = TTreeNodeSystem::From(Item);
    if (!node || !ExplorerNodeEditable(node->Kind(), node->Profile())) return false;
    TZorvikCameraInterface* camera = LiveCamera(node);
    if (!camera) return false;
    if (node->Kind() == skCameraNode) {
        Text = Q(camera->DisplayName());
    } else {
        TZorvikParamsInterface* params = camera->Params();
        // No test for a negative number is needed, because ExplorerNodeEditable has already
        // required a profile above 1.
        if (!params || node->Profile() >= params->ProfileCount()) return false;
        Text = Q(params->GetProfileName(node->Profile()));
    }
    return true;
}

void TZorvikExplorerForm::SystemTreeEdited(QTreeWidgetItem* Item, const QString& Text) {
    QString current;
    // a node that may no longer be renamed (its camera went meanwhile) keeps its caption
    if (!SystemTreeEditing(Item, current)) return;
    // The check above has just confirmed the node, its live camera and, for a profile, its
    // parameters and index. That is why the pointers below are used without further tests.
    TTreeNodeSystem* node = TTreeNodeSystem::From(Item);
    TZorvikCameraInterface* camera = node->Camera();
    // An entry that is empty after this step is not stored, and the caption is set back to the
    // existing name.
    const std::string name = AnsiTrimEx(Text.toStdString());
    if (node->Kind() == skCameraNode) {
        if (!name.empty()) camera->SetDisplayName(name);
        // the tree shows cameras by their long names
        node->setText(0, Q(camera->LongName()));
    } else {
        TZorvikParamsInterface* params = camera->Params();
        // The caption is read back from the parameters and not taken from the typed text, so the
        // tree shows the name that is really in effect.
        if (!name.empty()) params->SetProfileName(node->Profile(), name);
        node->setText(0, Q(params->GetProfileName(node->Profile())));
    }
}

// ---- the option pages -----------------------------------------------------------------

void TZorvikExplorerForm::LoadLiveLinkOptions() {
    TZorvikSystemInterface* system = TheZorvikSystem;
    if (!system) return;
    const TLiveLinkAction action = system->LiveLinkAction();
    // A stored value that matches none of the three choices leaves all radio buttons unchecked, so
    // the page does not claim a setting that is not there.
    CheckOnly(fLiveLinkGroup, action == llaTwoWayEdit      ? fLiveLinkTwoWayRadio
                              : action == llaUnlinkOnWrite ? fLiveLinkUnlinkOnWriteRadio
                              : action == llaDisable       ? fLiveLinkDisableRadio
                                                           : nullptr);
    UpdateLiveLinkNotify();
}

// Notification applies to automatic unlinking, so the check is enabled only with that choice. Its
// stored state is shown even while it is disabled. This reads the radio buttons, so they have to
// be set before the call.
void TZorvikExplorerForm::UpdateLiveLinkNotify() {
    if (!TheZorvikSystem) return;
    QSignalBlocker block(fLiveLinkNotifyCheck);
    fLiveLinkNotifyCheck->setEnabled(fLiveLinkUnlinkOnWriteRadio->isChecked());
    fLiveLinkNotifyCheck->setChecked(TheZorvikSystem->LiveLinkNotifyAutoUnlink());
}

void TZorvikExplorerForm::LiveLinkRadioClick(QAbstractButton* Radio, TLiveLinkAction Value) {
    if (!TheZorvikSystem) return;
    // Nothing is stored unless the clicked button has ended up checked. The notify check is
    // refreshed afterwards in any case, since the choice decides whether it is enabled.
    if (Radio->isChecked()) TheZorvikSystem->SetLiveLinkAction(Value);
    UpdateLiveLinkNotify();
}

void TZorvikExplorerForm::LoadAcquisitionOptions() {
    TZorvikSystemInterface* system = TheZorvikSystem;
    if (!system) return;
    // Setting the controls sends no signal, so loading writes nothing back
    // (a value outside an edit's range stays as stored until the user edits it).
    const TGammaOptions gamma = system->GammaOptions();
    // One row for monochrome and one for color, each with its controls, whether gamma is switched
    // on, and the stored percentage.
    const std::tuple<QCheckBox*, QLabel*, QSpinBox*, bool, std::int32_t> rows[] = {
        {fGammaMonoCheck, fGammaMonoLabel, fGammaMonoEdit, gamma.Contains(goMonochrome), system->GammaMono()},
        {fGammaColorCheck, fGammaColorLabel, fGammaColorEdit, gamma.Contains(goColor), system->GammaColor()},
    };
    for (const auto& [check, label, edit, on, value] : rows) {
        QSignalBlocker blockCheck(check);
        QSignalBlocker blockEdit(edit);
        check->setChecked(on);
        // The percentage is shown even when its gamma option is off; the edit is then merely
        // disabled, and the number is there again when the option is switched on.
        ShowStored(edit, value);
        label->setEnabled(on);
        edit->setEnabled(on);
    }
    {
        QSignalBlocker blockTarget(fAutoExposeTargetEdit);
        QSignalBlocker blockLowLight(fAutoExposeLowLightEdit);
        // ShowStored accepts values outside the edit's limits: a stored target of 95 appears as 95
        // although only 40 to 90 can be entered.
        ShowStored(fAutoExposeTargetEdit, system->AutoExposeTarget());
        ShowStored(fAutoExposeLowLightEdit, system->AutoExposeLowLightThreshold());
    }
    const TTriggerIntegrity integrity = system->TimeLapseIntegrity();
    // As with the live links, an unknown stored value leaves both radio buttons unchecked.
    CheckOnly(fTimeLapseGroup, integrity == tiSkipFrames  ? fMovieTimeLapseSkipFramesRadio
                               : integrity == tiStopMovie ? fMovieTimeLapseStopMovieRadio
                                                          : nullptr);
    QSignalBlocker blockNotify(fMovieTimeLapseNotifyCheck);
    fMovieTimeLapseNotifyCheck->setEnabled(integrity == tiSkipFrames);
    fMovieTimeLapseNotifyCheck->setChecked(system->TimeLapseNotifyCollision());
}

// Anything other than goMonochrome is treated as color. The label and edit follow the check box at
// once, before the test for a system, so the page stays consistent when there is nowhere to store
// the option.
void TZorvikExplorerForm::GammaCheckClick(TGammaOption Member, bool Checked) {
    QLabel* label = Member == goMonochrome ? fGammaMonoLabel : fGammaColorLabel;
    QSpinBox* edit = Member == goMonochrome ? fGammaMonoEdit : fGammaColorEdit;
    label->setEnabled(Checked);
    edit->setEnabled(Checked);
    if (!TheZorvikSystem) return;
    // The whole set is read, changed and written back, so the other member survives: with color
    // already on, checking monochrome stores both.
    TGammaOptions options = TheZorvikSystem->GammaOptions();
    if (Checked)
        options.Include(Member);
    else
        options.Exclude(Member);
    TheZorvikSystem->SetGammaOptions(options);
}

void TZorvikExplorerForm::TimeLapseRadioClick(TTriggerIntegrity Value) {
    if (!TheZorvikSystem) return;
    TheZorvikSystem->SetTimeLapseIntegrity(Value);
    // Decided by the value read back from the system, not by the one passed in, so the check
    // follows the setting that was actually accepted.
    fMovieTimeLapseNotifyCheck->setEnabled(TheZorvikSystem->TimeLapseIntegrity() == tiSkipFrames);
}

// Gives null without a system or its forms holder, and also when the holder's explorer window is
// missing or of another type, so callers have to test the result.
TZorvikExplorerForm* ZorvikExplorerForm() {
    TZorvikFormsInterface* forms = TheZorvikSystem ? TheZorvikSystem->Forms() : nullptr;
    return forms ? qobject_cast<TZorvikExplorerForm*>(forms->Explorer()) : nullptr;
}
