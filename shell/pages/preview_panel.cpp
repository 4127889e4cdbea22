/*
 * Shows the image list model as one row of thumbnails at a fixed height, with a "Liste leeren"
 * label that an event filter makes act as a link. The panel holds the model by reference, so the
 * model must outlive it. Drop-zone requests go to the strip, which decides whether the picture is
 * actually shown.
 */
#include "shell/pages/preview_panel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "shell/models/image_list_model.h"
#include "shell/widgets/thumbnail_strip.h"

namespace quillmere::shell {

TPreviewPanel::TPreviewPanel(TImageListModel& model, QWidget* parent)
    : QWidget(parent), fModel(model) {
    setObjectName(QStringLiteral("RzPanelPreview"));
    setFixedHeight(PanelHeight);
    // A plain QWidget subclass paints no style-sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 8, 32, 8);
    layout->setSpacing(4);

    auto* top = new QHBoxLayout();
    top->addStretch();
    fClear = new QLabel(QStringLiteral("Liste leeren"), this);
    fClear->setObjectName(QStringLiteral("LabelClearList"));
    fClear->setProperty("role", QStringLiteral("link"));
    fClear->setCursor(Qt::PointingHandCursor);
    // TabFocus makes the label reachable by Tab only, so clicking it does not take the focus.
    fClear->setFocusPolicy(Qt::TabFocus);
    // The label has no click signal of its own; eventFilter turns its mouse and key events into
    // ClearRequested.
    fClear->installEventFilter(this);
    top->addWidget(fClear);
    layout->addLayout(top);

    fList = new TThumbnailStrip(this);
    fList->setObjectName(QStringLiteral("MViewPreview"));
    fList->setAccessibleName(QStringLiteral("Vorschauliste"));
    fList->setModel(&model);
    fList->SetCellSize(QSize(128, 96));
    layout->addWidget(fList, 1);
    // The picture depends on the count.
    for (const auto signal :
         {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(&model, signal, fList->viewport(), qOverload<>(&QWidget::update));
    }
}

void TPreviewPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Set again on each show, from the screen the panel is on at that moment.
    fModel.SetScale(devicePixelRatioF());
}

// This is only a wish; DropZoneShown reports whether the strip actually shows the picture.
void TPreviewPanel::SetDropZone(bool dropZone) {
    fList->SetDropZoneWanted(dropZone);
}

bool TPreviewPanel::DropZoneShown() const {
    return fList->DropZoneShown();
}

bool TPreviewPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fClear) {
        // A left-button release, or a Space or Return press, activates the link, and the event is
        // then consumed. Other events, and events for other watched objects, go to the base
        // filter.
        const bool activate =
            (event->type() == QEvent::MouseButtonRelease &&
             static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) ||
            (event->type() == QEvent::KeyPress &&
             (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space ||
              static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return));
        if (activate) {
            emit ClearRequested();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace quillmere::shell
