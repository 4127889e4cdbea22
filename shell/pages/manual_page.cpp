/*
 * Builds the manual-selection page: a folder tree on the left chooses the folder whose images the
 * explorer shows on the right, below a size slider. "Abbrechen" and "Weiter" are forwarded as
 * signals. The slider and the explorer keep each other in step: slider moves set the explorer's
 * size, and the explorer's own size changes move the slider through SetThumbnailSize.
 */
#include "shell/pages/manual_page.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "shell/widgets/explorer_view.h"
#include "shell/widgets/folder_tree.h"

namespace quillmere::shell {

TManualPage::TManualPage(TThumbnailSource& thumbnails, const QStringList& nameFilters,
                         QWidget* parent)
    : TWizardPage("RzPanelManual", "LabelManualTop", QStringLiteral("Bilder von Hand auswählen"),
                  parent) {
    Body()->addWidget(MakeRichLabel(
        "LabelManualHint",
        QStringLiteral("Ziehen Sie Bilder in die Liste unten (oder wählen Sie sie aus und "
                       "drücken Sie Einfg). Die Reihenfolge der Liste ist die Reihenfolge der "
                       "Verarbeitung."),
        this));

    auto* split = new QHBoxLayout();
    split->setSpacing(16);
    fTree = new TFolderTree(this);
    fTree->setObjectName(QStringLiteral("ShellTreeViewManual"));
    fTree->setAccessibleName(QStringLiteral("Ordner"));
    fTree->setFixedWidth(256);
    split->addWidget(fTree);

    auto* right = new QVBoxLayout();
    right->setSpacing(8);
    auto* sizeRow = new QHBoxLayout();
    sizeRow->addStretch();
    auto* sizeLabel = new QLabel(QStringLiteral("Größe"), this);
    sizeLabel->setObjectName(QStringLiteral("LabelManualSize"));
    sizeRow->addWidget(sizeLabel);
    fSize = new QSlider(Qt::Horizontal, this);
    fSize->setObjectName(QStringLiteral("TrackBarManualSize"));
    fSize->setAccessibleName(QStringLiteral("Größe der Vorschaubilder"));
    // Steps 2 to 8 give thumbnails of 64 to 256 pixels. A page step of 1 moves one size at a time.
    fSize->setRange(2, 8);  // in steps of 32 pixels
    fSize->setPageStep(1);
    fSize->setFixedWidth(160);
    sizeLabel->setBuddy(fSize);
    sizeRow->addWidget(fSize);
    right->addLayout(sizeRow);
    fExplorer = new TExplorerView(thumbnails, nameFilters, this);
    fExplorer->setObjectName(QStringLiteral("MViewManual"));
    fExplorer->setAccessibleName(QStringLiteral("Bilder des Ordners"));
    right->addWidget(fExplorer, 1);
    split->addLayout(right, 1);
    Body()->addLayout(split, 1);

    QPushButton* cancel = AddButton("ButtonManualCancel", QStringLiteral("Abbrechen"));
    QPushButton* next = AddButton("ButtonManualNext", QStringLiteral("Weiter"));
    SetDefaultButton(next);
    SetEscapeButton(cancel);
    setTabOrder(fTree, fSize);
    setTabOrder(fSize, fExplorer);
    connect(next, &QPushButton::clicked, this, &TManualPage::Next);
    connect(cancel, &QPushButton::clicked, this, &TManualPage::Cancel);
    connect(fTree, &TFolderTree::FolderChosen, fExplorer, &TExplorerView::ShowFolder);
    // The signal carries the size the explorer ended up with, not steps * 32.
    connect(fSize, &QSlider::valueChanged, this, [this](int steps) {
        fExplorer->SetThumbnailSize(steps * 32);
        emit ThumbnailSizeChanged(fExplorer->ThumbnailSize());
    });
    connect(fExplorer, &TExplorerView::ThumbnailSizeChanged, this, &TManualPage::SetThumbnailSize);
    // Brings the slider to the explorer's starting size.
    SetThumbnailSize(fExplorer->ThumbnailSize());
}

// Sets the explorer first, then moves the slider to the explorer's size divided by 32, rounded
// down, within 2 to 8: 200 gives step 6, and 300 gives 8. If that step differs from the slider's
// current one, the slider's handler sets the explorer again to step * 32 (192) and emits
// ThumbnailSizeChanged. An unchanged step raises no valueChanged, which ends the round trip.
void TManualPage::SetThumbnailSize(int size) {
    fExplorer->SetThumbnailSize(size);
    fSize->setValue(fExplorer->ThumbnailSize() / 32);
}

}  // namespace quillmere::shell
