/*
 * Lays out a tool window with a read-only list above a status bar and fills the list from the
 * metadata attached to the active image. A show event leads through FormShow to SetMetadata, which
 * lets BuildMetadataTable turn the records into text and then replaces columns and rows together.
 * Nothing is merged with the earlier content.
 */
#include "ui/camera/widgets/MetadataForm.h"

#include <QHeaderView>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "core/AgentInterfaces.h"
#include "core/AttachmentInterfaces.h"
#include "core/ServerDefs.h"
#include "core/ServerInterfaces.h"
#include "documents/ZorvikAttachment.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/LanguageEvents.h"
#include "platform/widgets/QtText.h"
#include "ui/camera/MetadataTable.h"

namespace {

RESOURCE_STRING(SMetadataCaption, "Zorvik Metadata");

}  // namespace

TZorvikMetadataForm::TZorvikMetadataForm(QWidget* Parent) : QWidget(Parent, Qt::Tool) {
    BindResourceText(this, SMetadataCaption);
    fMetaList = new QTreeWidget(this);
    fMetaList->setObjectName(QStringLiteral("MetaList"));
    fMetaList->setRootIsDecorated(false);
    fMetaList->setUniformRowHeights(true);
    fMetaList->setSelectionBehavior(QAbstractItemView::SelectRows);
    fMetaList->setSelectionMode(QAbstractItemView::SingleSelection);
    fMetaList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fMetaList->setColumnCount(0);
    fMetaList->setHeaderLabels({});
    // Without columns there is no heading to translate, so the handler does nothing then. Only
    // column 0 is retitled; the other headings keep their text until the next SetMetadata.
    LanguageTexts(this)->Add([this] {
        if (fMetaList->columnCount() > 0) fMetaList->headerItem()->setText(0, Q(MetadataParameterCaption()));
    });
    fStatusBar = new QStatusBar(this);
    fStatusBar->setObjectName(QStringLiteral("StatusBar"));
    fStatusBar->setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* margin = new QVBoxLayout();
    margin->setContentsMargins(4, 4, 4, 4);
    margin->addWidget(fMetaList);
    layout->addLayout(margin, 1);
    layout->addWidget(fStatusBar);
    resize(550, 533);
}

void TZorvikMetadataForm::SetMetadata(const std::vector<TZorvikMetadataInterface*>* MetadataComponents) {
    const TMetadataTable table = BuildMetadataTable(MetadataComponents);
    // Painting stays off while the list is emptied and refilled, so no half-built table shows; it
    // must be turned on again at the end.
    fMetaList->setUpdatesEnabled(false);
    fMetaList->clear();
    // clear() drops the rows but keeps the header, and setHeaderLabels can add columns but not
    // remove them. Without this line a narrower table would keep columns of the one before.
    fMetaList->setColumnCount(static_cast<int>(table.Columns.size()));
    QStringList labels;
    for (const std::string& c : table.Columns) labels << Q(c);
    fMetaList->setHeaderLabels(labels);
    // the rows come sorted; the list does not re-sort them by its own collation
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(table.Rows.size()));
    for (const TMetadataRow& row : table.Rows) {
        auto* item = new QTreeWidgetItem();
        item->setText(0, Q(row.Name));
        item->setData(0, IdRole, Q(GUIDToString(row.ID)));
        // Column 0 holds the name, so Cells[0] goes to column 1, Cells[1] to column 2 and so on.
        for (std::size_t i = 0; i < row.Cells.size(); ++i) item->setText(static_cast<int>(i) + 1, Q(row.Cells[i]));
        items.push_back(item);
    }
    fMetaList->addTopLevelItems(items);
    // The test also keeps the division from running with zero columns. With a viewport of 540 and
    // three columns the share is 180; a column whose texts need 240 gets 240.
    if (const int n = fMetaList->columnCount(); n > 0) {
        const int share = fMetaList->viewport()->width() / n;
        for (int i = 0; i < n; ++i) {
            // an equal share of the width, or what the column's texts need
            fMetaList->resizeColumnToContents(i);
            fMetaList->setColumnWidth(i, std::max(share, fMetaList->columnWidth(i)));
        }
    }
    fMetaList->setUpdatesEnabled(true);
}

void TZorvikMetadataForm::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    FormShow();
}

void TZorvikMetadataForm::FormShow() {
    TApplicationServerInterface* server = TheApplicationServer;
    TAgentInterface* image = server && server->Agents() ? server->Agents()->ActiveImage() : nullptr;
    if (!image || !image->Attachments()) return;
    // dynamic_cast gives null for a null reference as well as for an object of another type, so
    // the single test below covers both.
    auto* metadata = dynamic_cast<TZorvikAttachment*>(image->Attachments()->GetReference(TZorvikAttachment::ClassGuid()));
    if (metadata) SetMetadata(&metadata->MetadataComponents());
}
