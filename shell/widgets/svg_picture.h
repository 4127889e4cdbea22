#pragma once

#include <QIcon>
#include <QString>

namespace quillmere::shell {

/// One of the program's SVG pictures as an icon, drawn at 1x and 2x so that it stays sharp at
/// high display scales without depending on an icon-engine plug-in.
QIcon SvgIcon(const QString& resource, int size);

}  // namespace quillmere::shell
