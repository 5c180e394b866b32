#pragma once
// The "Zorvik Metadata" window: the camera settings recorded with the active
// image, one column per camera-state record of its camera-metadata attachment
// (an image merged from several captures has one per capture). Each showing
// reads the active image anew; with no active image, or one without camera
// metadata, the list keeps what it showed. It does not follow the active image
// while it stays open.
//
// The rows hold the parameters' identifiers (IdRole) and texts, never the
// records themselves, so closing the image leaves the list intact.

#include <QWidget>

#include <vector>

#include "camera/driver/ZorvikInterfaces.h"

class QStatusBar;
class QTreeWidget;

class TZorvikMetadataForm : public QWidget {
    Q_OBJECT

public:
    // The parameter's identifier, as "{...}" text, on column 0 of each row.
    static constexpr int IdRole = Qt::UserRole + 1;

    explicit TZorvikMetadataForm(QWidget* Parent = nullptr);

    // Rebuilds the list from the records; null leaves it empty, without columns.
    void SetMetadata(const std::vector<TZorvikMetadataInterface*>* MetadataComponents);

    QTreeWidget* MetaList() const { return fMetaList; }
    QStatusBar* StatusBar() const { return fStatusBar; }

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void FormShow();

    QTreeWidget* fMetaList;
    QStatusBar* fStatusBar;
};
