/*
 * Registers a factory with Qt that gives TForm1 objects an accessible interface with the Window
 * role.
 */
#include "app/mainwindowaccessible.h"

#include "app/tform1.h"

namespace {

QAccessibleInterface *mainWindowFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("TForm1"))
        if (auto *window = qobject_cast<TForm1 *>(object))
            return new MainWindowAccessible(window);
    return nullptr;
}

} // namespace

MainWindowAccessible::MainWindowAccessible(TForm1 *window)
    : QAccessibleWidget(window, QAccessible::Window)
{}

void MainWindowAccessible::install()
{
    // The static's initializer runs on the first call only, so later calls register nothing.
    static const bool installed = [] {
        QAccessible::installFactory(mainWindowFactory);
        return true;
    }();
    Q_UNUSED(installed);
}
