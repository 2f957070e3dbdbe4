/*
 * Builds the text for a failed open, adding the contact sentence only when the address is not
 * empty.
 */
#include "app/openfailuretext.h"

QString OpenFailureText(const QString &supportAddress)
{
    QString text = QStringLiteral("ГЛЮК!\rПомилка відкриття.");
    if (!supportAddress.isEmpty())
        text += QStringLiteral(" Пишіть на ") + supportAddress + QLatin1Char('.');
    return text;
}

QString ConfiguredSupportAddress()
{
    return QStringLiteral(OSTREL_SUPPORT_EMAIL);
}
