#pragma once

#include <QByteArrayView>
#include <QString>

// The name shown for a playlist line: the text after its last '/', or the
// whole line when it has none.
QByteArrayView RowName(QByteArrayView line);

// The text of row `index` (0-based): its number from 1, ". ", and the name,
// decoded for display only.
QString RowText(qsizetype index, QByteArrayView name);
