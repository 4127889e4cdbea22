#include "shell/pages/preview_panel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "shell/models/image_list_model.h"

namespace quillmere::shell {

namespace {

QPixmap DropZonePicture(qreal scale) {
    QSvgRenderer renderer(QStringLiteral(":/quillmere/drop_zone.svg"));
    QPixmap picture(QSize(320, 96) * scale);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter, QRectF(0, 0, 320, 96));
    return picture;
}

}  // namespace

TPreviewPanel::TPreviewPanel(TImageListModel& model, QWidget* parent)
    : QWidget(parent), fModel(model) {
    setObjectName(QStringLiteral("RzPanelPreview"));
    setFixedHeight(PanelHeight);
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
    fClear->setFocusPolicy(Qt::TabFocus);
    fClear->installEventFilter(this);
    top->addWidget(fClear);
    layout->addLayout(top);

    fList = new QListView(this);
    fList->setObjectName(QStringLiteral("MViewPreview"));
    fList->setAccessibleName(QStringLiteral("Vorschauliste"));
    fList->setModel(&fModel);
    fList->setViewMode(QListView::IconMode);
    fList->setFlow(QListView::LeftToRight);
    fList->setWrapping(false);
    fList->setIconSize(QSize(128, 96));
    fList->setSpacing(6);
    fList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    fList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(fList, 1);

    fDropZone = new QLabel(fList->viewport());
    fDropZone->setAttribute(Qt::WA_TransparentForMouseEvents);
    fDropZone->setPixmap(DropZonePicture(devicePixelRatioF() > 1 ? devicePixelRatioF() : 2));
    fDropZone->setAlignment(Qt::AlignCenter);
    fList->viewport()->installEventFilter(this);

    connect(&fModel, &QAbstractItemModel::rowsInserted, this, &TPreviewPanel::UpdateBackground);
    connect(&fModel, &QAbstractItemModel::rowsRemoved, this, &TPreviewPanel::UpdateBackground);
    connect(&fModel, &QAbstractItemModel::modelReset, this, &TPreviewPanel::UpdateBackground);
    UpdateBackground();
}

void TPreviewPanel::SetDropZone(bool dropZone) {
    fDropZoneWanted = dropZone;
    UpdateBackground();
}

bool TPreviewPanel::DropZoneShown() const {
    return !fDropZone->isHidden();
}

void TPreviewPanel::UpdateBackground() {
    fDropZone->setVisible(fDropZoneWanted && fModel.rowCount() == 0);
}

bool TPreviewPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fList->viewport() && event->type() == QEvent::Resize) {
        fDropZone->setGeometry(fList->viewport()->rect());
    }
    if (watched == fClear) {
        const bool activate = (event->type() == QEvent::MouseButtonRelease &&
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
