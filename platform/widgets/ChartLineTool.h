#pragma once
// A vertical line on a chart at a position of the bottom axis, which the user
// may drag: a limit line of a histogram, for instance. The line is drawn with
// its pen over the plot area and follows the plot area when the chart is
// resized or zoomed. While the user drags it, it reports the beginning, each
// move (with the new position) and the end; with RepaintWhileDragged off the
// line is redrawn only when the drag ends. A value label may stand beside the
// line's top, on its left or its right.

#include <QObject>
#include <QPen>
#include <QPointer>

class QChart;
class QChartView;
class QGraphicsLineItem;
class QGraphicsSimpleTextItem;

class TChartLineTool : public QObject {
    Q_OBJECT
public:
    // Draws on the chart shown by View (not owned).
    explicit TChartLineTool(QChartView* View, QObject* Parent = nullptr);
    ~TChartLineTool() override;

    QPen Pen() const { return fPen; }
    void SetPen(const QPen& Value);
    // The line's position in values of the bottom axis; the program's writes
    // report nothing.
    double Position() const { return fPosition; }
    void SetPosition(double Value);
    bool RepaintWhileDragged() const { return fRepaintWhileDragged; }
    void SetRepaintWhileDragged(bool Value) { fRepaintWhileDragged = Value; }
    // A flat line has no shadow; the line is always drawn flat here, the
    // setting is kept for the windows that read it.
    bool Draw3D() const { return fDraw3D; }
    void SetDraw3D(bool Value) { fDraw3D = Value; }
    bool Dragging() const { return fDragging; }
    // The line's x coordinate in the view, where the user grabs it.
    int ViewX() const;
    QGraphicsLineItem* Item() const { return fItem; }

    // The label: hidden at first; Alignment Qt::AlignLeft puts it left of the
    // line, Qt::AlignRight right of it.
    QString LabelText() const;
    void SetLabelText(const QString& Value);
    bool LabelVisible() const;
    void SetLabelVisible(bool Value);
    void SetLabelAlignment(Qt::Alignment Value);
    QGraphicsSimpleTextItem* Label() const { return fLabel; }

signals:
    void BeginDrag();
    void DragMove(double Position);
    void EndDrag();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Place();
    double ValueAt(int ViewXPos) const;

    QChartView* fView;
    QPointer<QObject> fViewAlive;  // no downcast while the view is being destroyed
    QPointer<QObject> fChartAlive;
    QObject* fViewport;
    QGraphicsLineItem* fItem;
    QGraphicsSimpleTextItem* fLabel;
    bool fLabelShown = false;
    Qt::Alignment fLabelAlignment = Qt::AlignRight;
    QPen fPen;
    double fPosition = 0;
    bool fRepaintWhileDragged = true;
    bool fDraw3D = false;
    bool fDragging = false;
};
