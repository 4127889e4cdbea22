/*
 * Keeps the on/off state of the all-formats switch and of each format listed in Formats. The
 * positions in that table are the indices used by Format and SetFormat. Every setter emits
 * Changed, even when nothing changed. Extensions then turns the state into the list the folder
 * listing filters by.
 */
#include "shell/presenters/format_switches.h"

namespace quillmere::shell {

namespace {

/// An extension list as the format switches give it, "jpg,jpeg, jpe", as lower-case
/// extensions without blanks.
QStringList SplitExtensions(const QString& list) {
    QStringList extensions;
    for (const QString& part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString extension = part.trimmed().toLower();
        if (!extension.isEmpty()) {
            extensions << extension;
        }
    }
    return extensions;
}

}  // namespace

const std::array<TFormatSwitches::TFormat, TFormatSwitches::Count>& TFormatSwitches::Formats() {
    // The table is built once, on the first call. Its order fixes each format's index, from 0 for
    // BMP to 11 for WMF.
    static const std::array<TFormat, Count> formats = {{
        {"BMP", "bmp,dib, rle"},
        {"GIF", "gif"},
        {"ICO", "ico"},
        {"JPEG", "jpg,jpeg,jpe,jif,jfif"},
        {"PCX", "pcx"},
        {"PNG", "png"},
        {"PS/EPS", "ps,eps"},
        {"PSD", "psd,psb"},
        {"RAW", "dng,cr2,cr3,crw,dcr,mrw,nef,orf,pef,raf,raw,srf,x3f"},
        {"TIFF", "tif,tiff,fax,g3n,g3f,xif"},
        {"WEBP", "webp"},
        {"WMF", "wmf"},
    }};
    return formats;
}

void TFormatSwitches::SetAll(bool on) {
    // Switching the all switch off leaves the format switches as they are. With all twelve still
    // on, Extensions then gives the union of all twelve lists instead of readable.
    if (on) {
        fFormats.fill(true);
    }
    fAll = on;
    emit Changed();
}

void TFormatSwitches::SetFormat(int index, bool on) {
    // index must lie between 0 and Count - 1; it is not checked.
    fFormats[static_cast<std::size_t>(index)] = on;
    if (!on) {
        fAll = false;
    }
    emit Changed();
}

void TFormatSwitches::Restore(bool all, const std::array<bool, Count>& formats) {
    // The values are taken as given, so a stored all-on with some formats off stays that way.
    fAll = all;
    fFormats = formats;
    emit Changed();
}

QStringList TFormatSwitches::Extensions(const QStringList& readable) const {
    // While the all switch is on, the per-format switches are not looked at.
    if (fAll) {
        return readable;
    }
    QStringList extensions;
    for (int i = 0; i < Count; ++i) {
        if (Format(i)) {
            extensions << SplitExtensions(
                QLatin1String(Formats()[static_cast<std::size_t>(i)].Extensions));
        }
    }
    return extensions;
}

}  // namespace quillmere::shell
