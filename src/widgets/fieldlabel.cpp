#include "fieldlabel.h"

FieldLabel::FieldLabel(const QString &text, QWidget *field, QWidget *parent) : QLabel(text, parent)
{
    setBuddy(field);
    field->setAccessibleName(nameOf(text));
}

QString FieldLabel::nameOf(const QString &text)
{
    QString name;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "&&" is a literal ampersand; a single one marks the mnemonic letter.
        if (text.at(i) == QLatin1Char('&') && ++i == text.size())
            break;
        name += text.at(i);
    }
    name = name.trimmed();
    // Some languages set the colon apart with a space ("Largeur :"), others use a wide one.
    while (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xFF1A)))
        name = name.chopped(1).trimmed();
    return name;
}
