// quillmere-make-manual: prints the user manual, written as Markdown, to an A4 PDF at build time,
// so that the help files beside the program always match the text in the repository.
//
//   quillmere-make-manual MANUAL.md OUTPUT.pdf "TITLE LINE"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <cstdio>
#include <optional>

namespace {

// The program's accent colour, so the printed manual carries the window's look.
const QColor AccentGreen(0x33, 0xC7, 0x40);

std::optional<QString> ReadText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

/// Puts the title line (program name and version) in a block of its own above the manual.
void InsertTitleLine(QTextDocument& document, const QString& title) {
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::Start);
    cursor.insertBlock();
    cursor.movePosition(QTextCursor::Start);
    QTextBlockFormat blockFormat;
    blockFormat.setBottomMargin(12);
    cursor.setBlockFormat(blockFormat);
    QTextCharFormat titleFormat;
    titleFormat.setFontPointSize(document.defaultFont().pointSizeF() * 2.4);
    titleFormat.setFontWeight(QFont::Bold);
    titleFormat.setForeground(AccentGreen);
    cursor.setBlockCharFormat(titleFormat);
    cursor.insertText(title, titleFormat);
}

void ShadeHeaderRow(QTextTable& table) {
    for (int column = 0; column < table.columns(); ++column) {
        QTextTableCell cell = table.cellAt(0, column);
        QTextCharFormat format = cell.format();
        format.setBackground(QColor(0xEE, 0xEE, 0xEE));
        cell.setFormat(format);
    }
}

/// Thin single rules instead of the importer's double-lined cells.
void StyleTables(QTextDocument& document) {
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            QTextTableFormat format = table->format();
            format.setBorderCollapse(true);
            format.setBorder(1);
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setBorderBrush(QColor(0x99, 0x99, 0x99));
            format.setCellSpacing(0);
            format.setCellPadding(3);
            table->setFormat(format);
            ShadeHeaderRow(*table);
        }
    }
}

bool PrintToPdf(const QTextDocument& document, const QString& path, const QString& title) {
    // An old manual must not pass for a new one when printing fails.
    QFile::remove(path);
    QPdfWriter writer(path);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("quillmere-make-manual"));
    // QTextDocument::print sets 2 cm margins around the text and puts the page numbers in the
    // bottom one; the writer's own margins come on top of those, so they stay small.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(2, 2, 2, 2), QPageLayout::Millimeter));
    document.print(&writer);
    return QFile(path).size() > 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Made during the build, where there is no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: quillmere-make-manual MANUAL.md OUTPUT.pdf \"TITLE LINE\"\n");
        return 2;
    }
    const QString& source = arguments[1];
    const QString& output = arguments[2];
    const QString& title = arguments[3];

    const std::optional<QString> markdown = ReadText(source);
    if (!markdown) {
        std::fprintf(stderr, "quillmere-make-manual: cannot read %s\n", qPrintable(source));
        return 1;
    }
    QTextDocument document;
    document.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    document.setMarkdown(*markdown, QTextDocument::MarkdownDialectGitHub);
    StyleTables(document);
    InsertTitleLine(document, title);
    if (!PrintToPdf(document, output, title)) {
        std::fprintf(stderr, "quillmere-make-manual: cannot write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
