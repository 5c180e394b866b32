/*
 * Fills two tree widgets with cameras and profiles, a third with a camera's identity values, and
 * ties a line edit to a camera's display name. The camera list stores each camera's pointer in its
 * row; driver events find the row by that pointer, while clicks and edits read it back to reach
 * the camera. Programmatic writes to the lists run with signals blocked, so that they are not
 * mistaken for user edits. Handlers for user input run through CallGuarded. Connections capture
 * the binder itself, which is why the release methods cut them.
 */
#include "ui/camera/widgets/ListViews.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <algorithm>
#include <utility>

#include "camera/params/ZorvikParamsColor.h"
#include "camera/params/ZorvikParamsSynthetic.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/LanguageEvents.h"
#include "platform/widgets/QtText.h"

namespace {

RESOURCE_STRING(SCameraListName, "Name");
RESOURCE_STRING(SCameraListFactoryName, "Factory Name");
RESOURCE_STRING(SCameraListStatus, "Status");
RESOURCE_STRING(SProfileListProfile, "Profile");
RESOURCE_STRING(SProfileListDescription, "Description");

// Loads the texts at the moment of the call, so the result is in the language then current and
// does not follow a later change; FollowHeaderTexts does that.
QStringList HeaderTexts(std::initializer_list<const TResourceString*> Texts) {
    QStringList out;
    for (const TResourceString* text : Texts) out << Q(LoadResString(*text));
    return out;
}
// The order here is the column order. AddCameraItem and the update methods write by number: 0 is
// the display name, 1 the factory name, 2 the status, so a reordering must be made there too.
const auto CameraListHeader = {&SCameraListName, &SCameraListFactoryName, &SCameraListStatus};
const auto ProfileListHeader = {&SProfileListProfile, &SProfileListDescription};

// The header texts of the list's columns shown, again at every language change
// (the handler belongs to the list, not to the binder, which may go first).
void FollowHeaderTexts(QTreeWidget* List, std::initializer_list<const TResourceString*> Texts) {
    // The pointers are copied into a vector because an initializer_list only refers to its array.
    // The loop stops at the smaller of column count and text count, so a list with one column and
    // three texts gets just the first.
    LanguageTexts(List)->Add([List, texts = std::vector<const TResourceString*>(Texts)] {
        for (int i = 0; i < List->columnCount() && i < int(texts.size()); ++i)
            List->headerItem()->setText(i, Q(LoadResString(*texts[std::size_t(i)])));
    });
}

const TCameraIdentityRow IdentityRows[] = {
    {"Camera Firmware Version", TZorvikParamCameraFirmwareVersion::Identity},
    {"Chip Name", GuidConstant("{A7D2B0FC-E397-45E4-A09C-9C2B14B62F54}")},
    {"Device Driver Version", TZorvikParamDeviceDriverVersion::Identity},
    {"Full Well Capacity", GuidConstant("{46A64A9C-79A9-410B-8058-3C63832916FC}")},
    {"Camera Head Serial Number", GuidConstant("{B8E62301-537B-4C2E-B204-3881ED4D4145}")},
    {"PCI Firmware Version", GuidConstant("{49781E0C-98AE-4F8C-9D52-BD075D2233C0}")},
    {"Sensor Size", TZorvikParamCCDSizes::Identity},
    {"Product Name", GuidConstant("{879479F0-15E9-4169-874A-3DEEAB376FAB}")},
    {"Vendor Name", GuidConstant("{1700821A-9F4F-49D4-859F-4DDB7511785A}")},
    {"Color Capable", TZorvikParamColorCapable::Identity},
};

// Strips blanks, tabs and line ends from both ends; text made of nothing else gives an empty
// string. For "  Cam 1 " first is 2 and last is 6, so five characters from index 2 are kept: "Cam
// 1".
std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

}  // namespace

// The span refers to the static table, so callers may keep it for as long as the program runs.
std::span<const TCameraIdentityRow> CameraIdentityRows() { return IdentityRows; }

// The order of the tests decides when several states hold at once: a camera that is both open and
// closing reads "Closing", not "Open".
std::string CameraStatusText(TCameraStates States, const std::string& Current) {
    if (States.Contains(csClosed)) return "Closed";
    if (States.Contains(csClosing)) return "Closing";
    if (States.Contains(csOpen)) return "Open";
    return Current;
}

// ---------------------------------------------------------------------------
// TAssistCameraList

TAssistCameraList::TAssistCameraList(QTreeWidget* AListView, QMenu* AMenu) : fListView(AListView), fMenu(AMenu) {
    FollowHeaderTexts(fListView, CameraListHeader);
}

// Reads back the pointer that AddCameraItem stored as an integer in column 0. A null item or a row
// without that data gives null. The pointer is not checked against the system's cameras, so a row
// must go before its camera does; HandleCameraDeleting sees to that.
TZorvikCameraInterface* TAssistCameraList::CameraOf(const QTreeWidgetItem* Item) {
    return Item ? reinterpret_cast<TZorvikCameraInterface*>(Item->data(0, CameraRole).value<quintptr>()) : nullptr;
}

// Searches the rows by pointer, not by name, as two cameras could show the same name. Null is
// turned away first, since it would otherwise match a row that carries no camera.
QTreeWidgetItem* TAssistCameraList::FindCameraItem(TZorvikCameraInterface* Camera) const {
    if (!Camera) return nullptr;
    for (int i = 0; i < fListView->topLevelItemCount(); ++i)
        if (CameraOf(fListView->topLevelItem(i)) == Camera) return fListView->topLevelItem(i);
    return nullptr;
}

// The vector is emptied along with the connections, so a second call does nothing and
// UpdateControl can start from none.
void TAssistCameraList::Disconnect() {
    for (const auto& c : fConnections) QObject::disconnect(c);
    fConnections.clear();
}

// Builds the whole list anew and may run many times, as loading and unloading the driver both lead
// here. Without a loaded driver the list is disabled and emptied instead.
void TAssistCameraList::UpdateControl() {
    TZorvikSystemInterface* system = System();
    fEnabled = system && system->Loaded();
    fListView->setEnabled(fEnabled);
    if (!fEnabled) {
        ReleaseControl();
        return;
    }
    // The old connections go before new ones are made below; otherwise each further run would add
    // a set and one double click would be handled several times.
    Disconnect();
    {
        // Filling the rows must not raise itemChanged for other listeners. The blocker ends with
        // this scope, and the ones inside AddCameraItem restore the blocked state they found, so
        // signals stay off until the last camera is in.
        QSignalBlocker block(fListView);
        fListView->clear();
        fListView->setColumnCount(3);
        fListView->setHeaderLabels(HeaderTexts(CameraListHeader));
        fListView->header()->setSectionsClickable(false);
        fListView->setRootIsDecorated(false);
        fListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
        fListView->setSelectionBehavior(QAbstractItemView::SelectRows);
        fListView->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
        fListView->setContextMenuPolicy(Qt::CustomContextMenu);
        // each column as wide as its contents, also after a rename
        fListView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        fListView->header()->setStretchLastSection(false);
        for (TZorvikCameraInterface* camera : system->Cameras()) AddCameraItem(camera);
    }
    // The list is the context object, so Qt drops these connections when the list is destroyed.
    // They capture the binder, hence Disconnect must cut them when the binder lets go of the list.
    fConnections.push_back(QObject::connect(fListView, &QTreeWidget::itemDoubleClicked, fListView,
                                            [this](QTreeWidgetItem* Item, int) { HandleDoubleClick(Item); }));
    fConnections.push_back(QObject::connect(fListView, &QTreeWidget::itemChanged, fListView,
                                            [this](QTreeWidgetItem* Item, int Column) { HandleEdited(Item, Column); }));
    fConnections.push_back(QObject::connect(fListView, &QWidget::customContextMenuRequested, fListView,
                                            [this](const QPoint& At) {
                                                // The menu is filled before the test, because an
                                                // empty menu is not to be shown. The point comes in
                                                // viewport coordinates, so the viewport maps it and
                                                // not the list, whose header would shift the result.
                                                CallGuarded([&] {
                                                    MenuPopup();
                                                    if (fMenu && !fMenu->isEmpty()) fMenu->popup(fListView->viewport()->mapToGlobal(At));
                                                });
                                            }));
    // Covers a menu opened by some other route than the list's own request. After popup above it
    // fills the menu a second time, which does no harm since MenuPopup starts by clearing it.
    if (fMenu)
        fConnections.push_back(
            QObject::connect(fMenu, &QMenu::aboutToShow, fMenu, [this] { CallGuarded([this] { MenuPopup(); }); }));
}

// Also runs from UpdateControl when the driver is not loaded. The menu is emptied with the rows
// because its rename action refers to one of them.
void TAssistCameraList::ReleaseControl() {
    fListView->setEnabled(false);
    Disconnect();
    // no row keeps a camera the list no longer follows
    QSignalBlocker block(fListView);
    fListView->clear();
    if (fMenu) fMenu->clear();
}

void TAssistCameraList::HandleShutdown(TZorvikSystemInterface* Sender) {
    // The rows and connections are dropped before the base class handles the shutdown, so no row
    // still holds a camera pointer by then.
    ReleaseControl();
    TAssistControlSystem::HandleShutdown(Sender);
}

void TAssistCameraList::AddCameraItem(TZorvikCameraInterface* Camera) {
    // A camera that already has a row is left alone, so being reported twice does not give two
    // rows.
    if (!Camera || FindCameraItem(Camera)) return;
    QSignalBlocker block(fListView);
    auto* item = new QTreeWidgetItem(fListView);
    item->setData(0, CameraRole, QVariant::fromValue(reinterpret_cast<quintptr>(Camera)));
    // Tree items are not editable by default; without this flag neither the edit key nor the
    // rename action could open an editor.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setText(0, Q(Camera->DisplayName()));
    item->setText(1, Q(Camera->FactoryName()));
    // The status starts empty because UpdateCameraStatus passes the present text on as the
    // fallback for a camera in none of the named states.
    item->setText(2, QString());
    UpdateCameraStatus(Camera, item);
}

// A caller that holds the row passes it and saves the search; the event handlers pass none. A
// camera without a row is ignored. The old text is the fallback, so a row reading "Closed" keeps
// that while its camera opens and changes once csOpen is set.
void TAssistCameraList::UpdateCameraStatus(TZorvikCameraInterface* Camera, QTreeWidgetItem* Item) {
    if (!Item) Item = FindCameraItem(Camera);
    if (!Item) return;
    QSignalBlocker block(fListView);
    Item->setText(2, Q(CameraStatusText(Camera->States(), Item->text(2).toStdString())));
}

// Signals are blocked because the new text would raise itemChanged, and HandleEdited would send
// the name to the camera as if the user had typed it.
void TAssistCameraList::UpdateCameraName(TZorvikCameraInterface* Camera, QTreeWidgetItem* Item) {
    if (!Item) Item = FindCameraItem(Camera);
    if (!Item) return;
    QSignalBlocker block(fListView);
    Item->setText(0, Q(Camera->DisplayName()));
}

void TAssistCameraList::HandleCameraAdd(TZorvikCameraInterface* Sender) {
    // While the list is disabled no row is added; the next UpdateControl with a loaded driver
    // takes in all the system's cameras.
    if (fEnabled) AddCameraItem(Sender);
}

void TAssistCameraList::HandleCameraDeleting(TZorvikCameraInterface* Sender) {
    QSignalBlocker block(fListView);
    // Deleting a tree item also takes it out of its tree, and deleting null does nothing when the
    // camera has no row.
    delete FindCameraItem(Sender);
}

void TAssistCameraList::HandleCameraDisplayNameChange(TZorvikCameraInterface* Sender) { UpdateCameraName(Sender); }

void TAssistCameraList::HandleDoubleClick(QTreeWidgetItem* Item) {
    CallGuarded([&] {
        if (TZorvikCameraInterface* camera = CameraOf(Item)) camera->SetActiveCamera(true);
    });
}

// Receives changes to any column, but only column 0 reaches the camera. Methods here that write to
// rows block signals, so what arrives comes from an editor or from code elsewhere.
void TAssistCameraList::HandleEdited(QTreeWidgetItem* Item, int Column) {
    CallGuarded([&] {
        TZorvikCameraInterface* camera = CameraOf(Item);
        if (!camera || Column != 0) return;
        const std::string name = Trimmed(Item->text(0).toStdString());
        if (!name.empty()) camera->SetDisplayName(name);
        // the row shows the name the camera kept, also when the entry was blank
        UpdateCameraName(camera, Item);
    });
}

void TAssistCameraList::MenuPopup() {
    if (!fMenu) return;
    // Clearing deletes the action the menu owned from the previous opening, and its connection
    // goes with it.
    fMenu->clear();
    const QList<QTreeWidgetItem*> selected = fListView->selectedItems();
    // No row or several rows leave the menu empty, and the context menu request then shows
    // nothing.
    if (selected.size() != 1) return;
    QTreeWidgetItem* item = selected.front();
    TZorvikCameraInterface* camera = CameraOf(item);
    if (!camera) return;
    QAction* rename = fMenu->addAction(Q(Format("Rename %s", {camera->DisplayName()})));
    QTreeWidget* list = fListView;
    // The stored item pointer is only compared with the rows present now and is used only once
    // found among them, so it is never followed after the row was deleted.
    QObject::connect(rename, &QAction::triggered, list, [list, item] {
        // the row may have gone since the menu opened
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i) == item) list->editItem(item, 0);
    });
}

// ---------------------------------------------------------------------------
// TListViewProfiles

TListViewProfiles::TListViewProfiles(QTreeWidget* AListView) : fListView(AListView), fSystem(TheZorvikSystem) {
    // The system is taken once, at construction. If there was none, the list still works but
    // follows no shutdown and no camera deletion.
    fListView->clear();
    fListView->setColumnCount(2);
    fListView->setHeaderLabels(HeaderTexts(ProfileListHeader));
    FollowHeaderTexts(fListView, ProfileListHeader);
    fListView->setRootIsDecorated(false);
    fListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    fListView->setColumnWidth(0, 100);
    fListView->header()->setStretchLastSection(true);
    if (fSystem) {
        fSystem->OnShutdown()->Add(this, &TListViewProfiles::HandleShutdown);
        fSystem->OnCameraDeleting()->Add(this, &TListViewProfiles::HandleCameraDeleting);
    }
}

TListViewProfiles::~TListViewProfiles() { RemoveSystemEvents(); }

void TListViewProfiles::RemoveSystemEvents() {
    // Clearing fSystem marks the handlers as removed, so the destructor does nothing more after a
    // shutdown has already come through here.
    if (!fSystem) return;
    fSystem->OnShutdown()->Remove(this, &TListViewProfiles::HandleShutdown);
    fSystem->OnCameraDeleting()->Remove(this, &TListViewProfiles::HandleCameraDeleting);
    fSystem = nullptr;
}

void TListViewProfiles::SetCamera(TZorvikCameraInterface* Value) {
    if (Value == fCamera) return;
    fCamera = Value;
    Rebuild();
}

void TListViewProfiles::Rebuild() {
    QSignalBlocker block(fListView);
    fListView->clear();
    TZorvikParamsInterface* params = fCamera ? fCamera->Params() : nullptr;
    if (!params) return;
    // Profile 0 is left out, so row 0 stands for profile 1; a count of 4 gives rows for 1, 2 and
    // 3. ProfileRole keeps the real number, which spares readers the shift.
    for (std::int32_t i = 1; i < params->ProfileCount(); ++i) {
        auto* item = new QTreeWidgetItem(fListView);
        item->setData(0, ProfileRole, i);
        item->setText(0, Q(params->GetProfileName(i)));
        item->setText(1, Q(params->GetProfileDescription(i)));
    }
}

void TListViewProfiles::HandleShutdown(TZorvikSystemInterface*) {
    fCamera = nullptr;
    RemoveSystemEvents();
}

void TListViewProfiles::HandleCameraDeleting(TZorvikCameraInterface* Sender) {
    if (Sender == fCamera) fCamera = nullptr;
}

// ---------------------------------------------------------------------------
// TAssistExplorerCameraIdentity

TAssistExplorerCameraIdentity::TAssistExplorerCameraIdentity(QTreeWidget* AListView) : fListView(AListView) {
    SetTrackActiveCamera(false);
}

// Empties the list before the check for an open camera, so values of a camera since closed do not
// stay on view.
void TAssistExplorerCameraIdentity::UpdateControl() {
    TZorvikCameraInterface* camera = Camera();
    fEnabled = camera && camera->IsOpen();
    QSignalBlocker block(fListView);
    fListView->setEnabled(fEnabled);
    fListView->clear();
    fListView->setHeaderHidden(true);
    fListView->setRootIsDecorated(false);
    fListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    fListView->setFrameShape(QFrame::NoFrame);
    if (!fEnabled) return;
    fListView->setColumnCount(2);
    fListView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    TZorvikParamsInterface* params = camera->Params();
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& [label, id] : CameraIdentityRows()) {
        // A camera without parameters, or without this one, still gets the row with an empty
        // value, so the number of rows does not depend on the camera.
        TZorvikParamInterface* param = params ? params->FindParam(id) : nullptr;
        rows.emplace_back(label, param ? param->DefaultAsString() : std::string());
    }
    // Pairs compare by label first. "Camera Head Serial Number", fifth in the table, thus moves up
    // to second, ahead of "Chip Name".
    std::sort(rows.begin(), rows.end());
    for (const auto& [label, value] : rows) new QTreeWidgetItem(fListView, {Q(label), Q(value)});
}

// ---------------------------------------------------------------------------
// TAssistExplorerCameraDisplayName

// Commits on Enter and keeps the key from the window (no default button, no beep).
class TAssistExplorerCameraDisplayName::TEnterFilter : public QObject {
public:
    // The edit is the parent and deletes the filter if it goes first; otherwise ReleaseControl
    // deletes it.
    TEnterFilter(QLineEdit* Edit, TAssistExplorerCameraDisplayName* Owner) : QObject(Edit), fOwner(Owner) {}

protected:
    bool eventFilter(QObject* Object, QEvent* Event) override {
        if (Event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(Event)->key();
            // Return is the main key and Enter the one on the keypad. As the event stops here, the
            // line edit never sees the key and does not raise editingFinished for it, so the name
            // is committed once.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                CallGuarded([this] { fOwner->CommitDisplayName(); });
                return true;
            }
        }
        return QObject::eventFilter(Object, Event);
    }

private:
    TAssistExplorerCameraDisplayName* fOwner;
};

TAssistExplorerCameraDisplayName::TAssistExplorerCameraDisplayName(QLineEdit* AEdit) : fEdit(AEdit) {
    SetTrackActiveCamera(false);
}

void TAssistExplorerCameraDisplayName::UpdateControl() {
    if (!Camera()) {
        ReleaseControl();
        return;
    }
    fEdit->setVisible(true);
    // This may run again while a camera is bound; the checks on fFilter and fFinished keep it to
    // one filter and one connection, and so to one commit per entry.
    if (!fFilter) {
        auto* filter = new TEnterFilter(fEdit, this);
        fEdit->installEventFilter(filter);
        fFilter = filter;
    }
    if (!fFinished)
        fFinished = QObject::connect(fEdit, &QLineEdit::editingFinished, fEdit,
                                     [this] { CallGuarded([this] { CommitDisplayName(); }); });
    UpdateState();
}

void TAssistExplorerCameraDisplayName::ReleaseControl() {
    fEdit->setVisible(!AutoHide());
    QObject::disconnect(fFinished);
    // An empty connection tests false, so the next UpdateControl connects again. Deleting the
    // filter below uninstalls it and clears the QPointer, which has the same effect there.
    fFinished = {};
    delete fFilter.data();
    fEdit->setEnabled(false);
}

void TAssistExplorerCameraDisplayName::UpdateState() {
    TZorvikCameraInterface* camera = Camera();
    fEdit->setEnabled(camera != nullptr);
    QSignalBlocker block(fEdit);
    fEdit->setText(camera ? Q(camera->DisplayName()) : QString());
}

void TAssistExplorerCameraDisplayName::CommitDisplayName() {
    TZorvikCameraInterface* camera = Camera();
    if (!camera) return;
    // The text goes on as typed, untrimmed and even when blank, unlike a rename in the camera
    // list.
    camera->SetDisplayName(fEdit->text().toStdString());
    UpdateState();
}
