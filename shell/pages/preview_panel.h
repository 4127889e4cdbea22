#pragma once

#include <QWidget>

class QLabel;
class QListView;

namespace quillmere::shell {

class TImageListModel;

/// The preview list under the source pages: one row of thumbnails in processing order, the
/// "Liste leeren" label, and a drop-zone picture on the manual page while the list is empty.
class TPreviewPanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr int PanelHeight = 170;

    TPreviewPanel(TImageListModel& model, QWidget* parent = nullptr);

    void SetDropZone(bool dropZone);
    bool DropZoneShown() const;
    QListView* List() const { return fList; }

  signals:
    void ClearRequested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void UpdateBackground();

    TImageListModel& fModel;
    QListView* fList;
    QLabel* fDropZone;
    QLabel* fClear;
    bool fDropZoneWanted = false;
};

}  // namespace quillmere::shell
