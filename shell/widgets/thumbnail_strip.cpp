/*
 * Shows the list as one left-to-right row of icon cells and turns the user's gestures into signals
 * instead of changing the model itself. A drag that starts here, Ctrl+Left/Right and Delete emit
 * MoveRequested or DeleteRequested with the sorted selected rows. Local files dropped from
 * elsewhere emit FilesDropped. Both kinds of drop take their target from InsertionIndexAt. During
 * an inner drag, startDrag holds fInsideDrag and the drag-move events store fDragInsertPos, which
 * paintEvent reads to draw the insertion line above the items. The drop-zone picture is painted
 * beneath the items; it is rendered from SVG and cached in fDropZone per device pixel ratio.
 */
#include "shell/widgets/thumbnail_strip.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QSvgRenderer>
#include <QUrl>

#include "shell/widgets/thumbnail_delegate.h"

namespace quillmere::shell {

namespace {

/// The rows of a drag within the list travel under this type; the rows themselves are the
/// list's selection.
const QString ReorderMimeType = QStringLiteral("application/x-quillmere-preview-rows");
const QColor InsertionLineColour(0xC0, 0xC0, 0xC0);
// Logical pixels; the cached pixmap has this size times the screen's device pixel ratio, 640 x 192
// at ratio 2.
constexpr QSize DropZoneSize(320, 96);

// Renders into a transparent pixmap marked with the ratio, so painters treat it as DropZoneSize
// logical pixels and it stays sharp on dense screens.
QPixmap DropZonePicture(qreal scale) {
    QSvgRenderer renderer(QStringLiteral(":/quillmere/drop_zone.svg"));
    QPixmap picture(DropZoneSize * scale);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter, QRectF(QPointF(0, 0), DropZoneSize));
    return picture;
}

}  // namespace

// Keeps the drag's order and any duplicates. A path that does not exist is not a folder to
// QFileInfo, so it is kept. The result is empty when nothing qualifies.
QStringList DroppedFiles(const QMimeData& data) {
    QStringList files;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile() && !QFileInfo(url.toLocalFile()).isDir()) {
            files << url.toLocalFile();
        }
    }
    return files;
}

TThumbnailStrip::TThumbnailStrip(QWidget* parent) : QListView(parent) {
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    // Static movement turns off the view's own moving of items, so entries change places only
    // through MoveRequested.
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setDragEnabled(true);
    // Drags arrive at the viewport, which does not take the view's setting.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // The view's indicator is off because PaintInsertionLine draws its own.
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setUniformItemSizes(true);
    // The delegate is a child of the view and goes with it.
    setItemDelegate(new TThumbnailDelegate(this));
}

void TThumbnailStrip::SetCellSize(QSize thumbnail) {
    setIconSize(thumbnail);
    // Leaves a margin of 12 x 8 around each picture: 160 x 120 thumbnails give 172 x 128 cells.
    setGridSize(thumbnail + QSize(12, 8));
}

void TThumbnailStrip::SetDropZoneWanted(bool wanted) {
    fDropZoneWanted = wanted;
    // Repaints at once so the picture appears or vanishes without waiting for other changes.
    viewport()->update();
}

bool TThumbnailStrip::DropZoneShown() const {
    // False without a model; with one, shown for 0 to DropZoneMaxItems rows.
    return fDropZoneWanted && model() != nullptr && model()->rowCount() <= DropZoneMaxItems;
}

// Scans the cells left to right, which matches the single row the constructor sets up. With cell
// middles at x 86, 258 and 430, a point at 200 gives 1 and a point at 500 gives 3, the end.
// visualRect already includes the scroll offset. With no model the answer is 0.
int TThumbnailStrip::InsertionIndexAt(QPoint point) const {
    const int count = model() ? model()->rowCount() : 0;
    for (int row = 0; row < count; ++row) {
        if (point.x() < visualRect(model()->index(row, 0)).center().x()) {
            return row;
        }
    }
    return count;
}

QList<int> TThumbnailStrip::SelectedRows() const {
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        rows << index.row();
    }
    // The selection model lists indexes in the order they were selected, so they are sorted here;
    // there is one index per row because the list has a single column.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Replaces Qt's drag, which would serialise the items. The payload here is only an empty marker
// format, because dropEvent takes the rows from the selection. The offered actions are ignored and
// the drag is always a move.
void TThumbnailStrip::startDrag(Qt::DropActions) {
    if (SelectedRows().isEmpty()) {
        return;
    }
    auto* carried = new QMimeData;
    carried->setData(ReorderMimeType, QByteArray());
    auto* drag = new QDrag(this);
    drag->setMimeData(carried);
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        // A decoration that is not a QImage converts to a null image, and the drag then has no
        // picture.
        const QImage picture = current.data(Qt::DecorationRole).value<QImage>();
        if (!picture.isNull()) {
            drag->setPixmap(QPixmap::fromImage(
                picture.scaled(iconSize() / 2, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        }
    }
    fInsideDrag = true;
    // exec runs a nested event loop until the drop or cancel. The flag is set only for that time
    // so the line is drawn only during it. Clearing the position and repainting afterwards erases
    // the line.
    drag->exec(Qt::MoveAction);
    fInsideDrag = false;
    fDragInsertPos = -1;
    viewport()->update();
}

bool TThumbnailStrip::AcceptsDrag(const QDropEvent& event) const {
    // Drags from other applications have no source widget and fall through to the file check.
    if (event.source() == this) {
        return event.mimeData()->hasFormat(ReorderMimeType);
    }
    return !DroppedFiles(*event.mimeData()).isEmpty();
}

void TThumbnailStrip::dragEnterEvent(QDragEnterEvent* event) {
    if (!AcceptsDrag(*event)) {
        event->ignore();
        return;
    }
    // Copy for outside drags, so the source application is not told to delete its files.
    event->setDropAction(event->source() == this ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
}

void TThumbnailStrip::dragMoveEvent(QDragMoveEvent* event) {
    if (!AcceptsDrag(*event)) {
        event->ignore();
        return;
    }
    // Only inner drags track a position; outside drops show no line.
    if (event->source() == this) {
        fDragInsertPos = InsertionIndexAt(event->position().toPoint());
        viewport()->update();
        event->setDropAction(Qt::MoveAction);
    } else {
        event->setDropAction(Qt::CopyAction);
    }
    event->accept();
}

void TThumbnailStrip::dragLeaveEvent(QDragLeaveEvent* event) {
    fDragInsertPos = -1;
    viewport()->update();
    QListView::dragLeaveEvent(event);
}

void TThumbnailStrip::dropEvent(QDropEvent* event) {
    if (!AcceptsDrag(*event)) {
        event->ignore();
        return;
    }
    // Computed from the drop point, not fDragInsertPos, because outside drops never stored one.
    const int before = InsertionIndexAt(event->position().toPoint());
    fDragInsertPos = -1;
    if (event->source() == this) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        // before counts positions in the list as it is before the move: rows {0, 1} dropped at 3
        // go before the entry that was at row 3.
        emit MoveRequested(SelectedRows(), before);
    } else {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        emit FilesDropped(DroppedFiles(*event->mimeData()), before);
    }
    viewport()->update();
}

void TThumbnailStrip::keyPressEvent(QKeyEvent* event) {
    // Delete with nothing selected falls through to the base class.
    if (event->key() == Qt::Key_Delete && !SelectedRows().isEmpty()) {
        emit DeleteRequested(SelectedRows());
        return;
    }
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    if (control && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        // Ctrl+Left/Right is consumed even when the move is refused at an edge.
        MoveSelectionBy(event->key() == Qt::Key_Left ? -1 : 1);
        return;
    }
    QListView::keyPressEvent(event);
}

/// Ctrl+Left and Ctrl+Right: the keyboard's way to reorder, one place at a time.
void TThumbnailStrip::MoveSelectionBy(int step) {
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty()) {
        return;
    }
    const int count = model()->rowCount();
    // The insertion index counts positions before the selected rows are removed. Moving {2, 3}
    // right gives before = 5, which puts them after old row 4; moving them left gives 1. A gapped
    // selection moves as a block relative to its first or last row. At the edges the result is -1
    // or count + 1, and the move is refused.
    const int before = step < 0 ? rows.first() - 1 : rows.last() + 2;
    if (before < 0 || before > count) {
        return;
    }
    emit MoveRequested(rows, before);
}

void TThumbnailStrip::paintEvent(QPaintEvent* event) {
    // The drop zone is drawn before the base class so the items cover it, and the line is drawn
    // after so it lies on top. Each painter is scoped because the base class opens its own painter
    // on the viewport.
    if (DropZoneShown()) {
        QPainter painter(viewport());
        PaintDropZone(painter);
    }
    QListView::paintEvent(event);
    if (fInsideDrag && fDragInsertPos >= 0) {
        QPainter painter(viewport());
        PaintInsertionLine(painter);
    }
}

/// Centred in the room right of the last entry, when the picture fits there.
void TThumbnailStrip::PaintDropZone(QPainter& painter) {
    const qreal scale = devicePixelRatioF();
    // The picture is rendered again when the window's screen has a different ratio.
    if (fDropZone.isNull() || fDropZone.devicePixelRatio() != scale) {
        fDropZone = DropZonePicture(scale);
    }
    QRect room = viewport()->rect();
    const int count = model()->rowCount();
    if (count > 0) {
        // The room starts after the last cell's right edge plus the spacing. For example, with the
        // last cell ending at 520 in a 900-wide viewport and spacing 0, the room is 379 pixels and
        // the picture fits.
        room.setLeft(visualRect(model()->index(count - 1, 0)).right() + spacing());
    }
    if (room.width() < DropZoneSize.width() || room.height() < DropZoneSize.height()) {
        return;
    }
    QRect place(QPoint(0, 0), DropZoneSize);
    place.moveCenter(room.center());
    painter.drawPixmap(place, fDropZone);
}

/// A 2-pixel line across the cell, 10 pixels in from its sides: at the top of the entry the
/// dragged ones go before, or at the bottom of the last entry when they go to the end.
void TThumbnailStrip::PaintInsertionLine(QPainter& painter) {
    const int count = model()->rowCount();
    // An empty list has no cell to draw on.
    if (count == 0) {
        return;
    }
    const bool atEnd = fDragInsertPos >= count;
    // A position at or past the end uses the last cell; the y offsets keep the 2-pixel pen inside
    // the cell.
    const QRect cell = visualRect(model()->index(atEnd ? count - 1 : fDragInsertPos, 0));
    const int y = atEnd ? cell.bottom() - 2 : cell.top() + 1;
    painter.setPen(QPen(InsertionLineColour, 2));
    painter.drawLine(cell.left() + 10, y, cell.right() - 10, y);
}

}  // namespace quillmere::shell
