#pragma once

#include <QStyledItemDelegate>

namespace quillmere::shell {

/// Draws each thumbnail fitted into the view's icon box, keeping its proportions, so that
/// portrait and landscape pictures share one row height.
class TThumbnailDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace quillmere::shell
