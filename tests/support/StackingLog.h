#pragma once
// Records, by object name, the windows raised or lowered among those it
// watches (install it as an event filter on each).

#include <QEvent>
#include <QObject>

#include <string>
#include <vector>

class TStackingLog final : public QObject {
public:
    std::vector<std::string> Names;
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::ZOrderChange) Names.push_back(Watched->objectName().toStdString());
        return false;
    }
};
