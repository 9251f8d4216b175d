#include "gui/help/SelectedText.h"

#include <QStringList>
#include <QTextCursor>
#include <QTextTable>

namespace {

constexpr char16_t kFrameStart = 0xfdd0;  // where a table or one of its cells begins
constexpr char16_t kFrameEnd = 0xfdd1;    // where a table ends

// A cursor's raw text marks paragraph ends, line breaks and tables with characters of its own,
// and an image with an object character.
QString shownText(QString raw)
{
    raw.remove(QChar::ObjectReplacementCharacter);
    for (QChar& character : raw) {
        switch (character.unicode()) {
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
        case kFrameStart:
        case kFrameEnd:
            character = u'\n';
            break;
        case QChar::Nbsp:
            character = u' ';
            break;
        default:
            break;
        }
    }
    return raw;
}

// Cells selected as cells: the cursor's raw text would run them together.
QString selectedCells(const QTextCursor& cursor)
{
    int firstRow = 0;
    int rows = 0;
    int firstColumn = 0;
    int columns = 0;
    cursor.selectedTableCells(&firstRow, &rows, &firstColumn, &columns);
    const QTextTable* table = cursor.currentTable();
    QStringList cells;
    for (int row = firstRow; row < firstRow + rows; ++row) {
        for (int column = firstColumn; column < firstColumn + columns; ++column) {
            const QTextTableCell cell = table->cellAt(row, column);
            if (cell.row() != row || cell.column() != column)
                continue;  // the rest of a merged cell, already taken
            QTextCursor text = cell.firstCursorPosition();
            text.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            cells.append(shownText(text.selectedText()));
        }
    }
    return cells.join(u'\n');
}

} // namespace

// The cursor's own text, not the selection copied as a document fragment: a fragment that begins
// inside a list item or a table starts with an empty block, and its plain text with a line break.
QString selectedTextAsShown(const QTextCursor& cursor)
{
    if (cursor.hasComplexSelection())
        return selectedCells(cursor);
    QString raw = cursor.selectedText();
    // A selection from inside a table to beyond it takes the table in from its start, which is
    // no line end that the user selected.
    while (raw.startsWith(QChar(kFrameStart)))
        raw.remove(0, 1);
    return shownText(raw);
}
