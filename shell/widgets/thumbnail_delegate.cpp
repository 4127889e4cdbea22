#include "shell/widgets/thumbnail_delegate.h"

namespace quillmere::shell {

void TThumbnailDelegate::initStyleOption(QStyleOptionViewItem* option,
                                         const QModelIndex& index) const {
    // The view puts its icon size here; the base class replaces it by the picture's size.
    const QSize box = option->decorationSize;
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->decorationSize.width() > box.width() ||
        option->decorationSize.height() > box.height()) {
        option->decorationSize = option->decorationSize.scaled(box, Qt::KeepAspectRatio);
    }
}

}  // namespace quillmere::shell
