#pragma once

#include <QWidget>

class QLabel;

namespace quillmere::shell {

class TImageListModel;
class TThumbnailStrip;

/// The preview list under the source pages: one row of thumbnails in processing order, the
/// "Liste leeren" label, and on the manual page the drop-zone picture behind a short list.
class TPreviewPanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr int PanelHeight = 170;

    TPreviewPanel(TImageListModel& model, QWidget* parent = nullptr);

    void SetDropZone(bool dropZone);
    bool DropZoneShown() const;
    TThumbnailStrip* List() const { return fList; }

  signals:
    void ClearRequested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// Thumbnails as sharp as the screen it is shown on.
    void showEvent(QShowEvent* event) override;

  private:
    TImageListModel& fModel;
    TThumbnailStrip* fList;
    QLabel* fClear;
};

}  // namespace quillmere::shell
