#pragma once

#include <QListView>
#include <QPixmap>

namespace quillmere::shell {

/// One row of thumbnails in processing order: the preview list. Its entries are reordered by
/// dragging them (a line shows where they will go) or with Ctrl+Left/Right, removed with
/// Delete; image files dropped on it from the explorer or the desktop are offered to be added.
/// Behind a short list it can show the drop-zone picture that invites dropping.
class TThumbnailStrip : public QListView {
    Q_OBJECT
  public:
    explicit TThumbnailStrip(QWidget* parent = nullptr);

    /// Every entry gets a cell of this thumbnail size, its picture fitted into it.
    void SetCellSize(QSize thumbnail);
    /// Whether the drop-zone picture may show: it does while the list holds at most 3 entries.
    void SetDropZoneWanted(bool wanted);
    bool DropZoneShown() const;
    /// Where entries dropped at this point of the viewport go: before the first entry whose
    /// middle lies right of it, else at the end.
    int InsertionIndexAt(QPoint point) const;
    /// The insertion index shown while entries are dragged within the list, -1 when none.
    int DragInsertPos() const { return fDragInsertPos; }
    /// The selected rows in ascending order.
    QList<int> SelectedRows() const;

    /// The largest number of entries that still leaves room for the drop-zone picture.
    static constexpr int DropZoneMaxItems = 3;

  signals:
    /// The selected rows are to move before the entry at `before`.
    void MoveRequested(const QList<int>& rows, int before);
    /// Files were dropped before the entry at `before`, in the order the drag carried them.
    void FilesDropped(const QStringList& paths, int before);
    void DeleteRequested(const QList<int>& rows);

  protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    bool AcceptsDrag(const QDropEvent& event) const;
    void MoveSelectionBy(int step);
    void PaintDropZone(QPainter& painter);
    void PaintInsertionLine(QPainter& painter);

    bool fDropZoneWanted = false;
    /// A drag that started in this list is in progress: a reordering, not an adding.
    bool fInsideDrag = false;
    int fDragInsertPos = -1;
    QPixmap fDropZone;
};

/// The local files a drag carries, in its order; folders and other URLs are left out.
QStringList DroppedFiles(const QMimeData& data);

}  // namespace quillmere::shell
